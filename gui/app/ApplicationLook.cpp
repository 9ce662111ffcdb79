/*
 * Turns a look number into a colour palette and applies it to wxAUI's dock art, notebook tab art,
 * tool bar art and window colours. It also reads and writes the chosen number in the settings
 * store. PaletteOf is the one source of colours, and each Apply function asks it for a fresh
 * palette, so nothing is cached between calls. ColourTree walks a window tree and colours ordinary
 * windows only for a palette with a valid text colour; for every other palette it resets surfaces
 * and labels to their defaults. On GTK, the toolkit's dark-theme preference is set and read
 * through symbols looked up at run time.
 */
#include "app/ApplicationLook.h"

#ifdef __WXGTK__
#include <dlfcn.h>
#endif

#include <wx/aui/aui.h>
#include <wx/aui/auibar.h>
#include <wx/aui/auibook.h>
#include <wx/checkbox.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/scrolwin.h>
#include <wx/settings.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/toplevel.h>
#include <wx/treectrl.h>

#include "app/SettingsStore.h"
#include "app/VLSetting.h"

namespace {

// The colours of one look. background feeds the dock background, the sashes, the managed frame and
// the active tab. The two caption pairs feed the pane title bars, border feeds borders and
// grippers, and simpleTabs picks the notebook's tab art.
struct CLookPalette {
    wxColour background;
    wxColour caption;
    wxColour captionText;
    wxColour activeCaption;
    wxColour activeCaptionText;
    wxColour border;
    bool simpleTabs;
    // The text on the look's background; only the dark look sets it, and only then are the
    // frame's surfaces, lists and labels coloured (the light looks leave them to the system).
    wxColour text = wxNullColour;
};

// Builds a palette by value on each call. System colours are read every time, so the plain look
// follows the current system theme. Every number without its own case, known or not, gets the
// default branch's palette; that is why IsKnownApplicationLook is a separate test.
CLookPalette PaletteOf(int look) {
    const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    const wxColour text = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT);
    switch (look) {
    // Made only from system colours. ChangeLightness(80) darkens the face colour for the border,
    // since values below 100 darken.
    case 169: // the plain platform look
        return {face,
                face,
                text,
                wxSystemSettings::GetColour(wxSYS_COLOUR_ACTIVECAPTION),
                wxSystemSettings::GetColour(wxSYS_COLOUR_CAPTIONTEXT),
                face.ChangeLightness(80),
                true};
    case 170:
        return {wxColour(246, 244, 240),
                wxColour(222, 218, 210),
                *wxBLACK,
                wxColour(182, 189, 210),
                *wxBLACK,
                wxColour(160, 160, 160),
                true};
    case 171:
        return {wxColour(236, 233, 216),
                wxColour(216, 228, 248),
                *wxBLACK,
                wxColour(49, 106, 197),
                *wxWHITE,
                wxColour(127, 157, 185),
                false};
    case 172:
        return {wxColour(221, 236, 254),
                wxColour(196, 218, 250),
                *wxBLACK,
                wxColour(255, 213, 140),
                *wxBLACK,
                wxColour(0, 45, 150),
                false};
    case 173:
        return {wxColour(240, 240, 234),
                wxColour(204, 199, 186),
                *wxBLACK,
                wxColour(59, 128, 174),
                *wxWHITE,
                wxColour(145, 145, 130),
                true};
    // The only case that fills the trailing text colour. That makes it the only look
    // IsDarkApplicationLook reports, and the only one ColourTree colours windows with.
    case 175: // black
        return {wxColour(45, 45, 48),
                wxColour(62, 62, 66),
                wxColour(220, 220, 220),
                wxColour(0, 122, 204),
                *wxWHITE,
                wxColour(28, 28, 30),
                false,
                wxColour(220, 220, 220)};
    case 176: // silver
        return {wxColour(233, 235, 238),
                wxColour(208, 212, 221),
                *wxBLACK,
                wxColour(157, 168, 188),
                *wxBLACK,
                wxColour(160, 166, 176),
                false};
    case 177: // aqua
        return {wxColour(225, 240, 245),
                wxColour(180, 215, 228),
                *wxBLACK,
                wxColour(40, 150, 190),
                *wxWHITE,
                wxColour(110, 160, 180),
                false};
    default: // 174, blue
        return {wxColour(214, 226, 242),
                wxColour(191, 210, 235),
                wxColour(21, 66, 139),
                wxColour(62, 110, 182),
                *wxWHITE,
                wxColour(101, 147, 207),
                false};
    }
}

// Tool bars in the look's colour; wx keeps the base colour to its own art classes.
class CLookToolBarArt : public wxAuiGenericToolBarArt {
public:
    // The colours go straight into the generic art's own members. Clone passes these same members
    // back, so every copy wx makes of the art keeps the look's colours.
    CLookToolBarArt(const wxColour& base, const wxColour& highlight) {
        m_baseColour = base;
        m_highlightColour = highlight;
    }
    wxAuiToolBarArt* Clone() override { return new CLookToolBarArt(m_baseColour, m_highlightColour); }
    // A change of the system theme keeps the look's colours.
    void UpdateColoursFromSystem() override {}
    // The usual greyed picture is light, which reads as enabled on a dark bar: dim it instead.
    void DrawButton(wxDC& dc, wxWindow* window, const wxAuiToolBarItem& item, const wxRect& rect) override {
        // A luminance of 0.5 separates light bases from dark ones. On a light bar, or for any
        // enabled button, the stock drawing is used unchanged. Only a disabled button on a dark
        // bar (the black look's base is 45,45,48) takes the dimmed path below.
        if (m_baseColour.GetLuminance() >= 0.5 || (item.GetState() & wxAUI_BUTTON_STATE_DISABLED) == 0) {
            wxAuiGenericToolBarArt::DrawButton(dc, window, item, rect);
            return;
        }
        // A copy of the item is altered, so the tool bar's own item keeps its disabled bitmap.
        // ConvertToDisabled(70) builds a darker greyed picture from the normal bitmap than the
        // default brightness would.
        wxAuiToolBarItem dimmed(item);
        const wxBitmap bitmap = item.GetBitmapFor(window);
        // Without a usable bitmap, the copy keeps whatever disabled picture the item already had.
        if (bitmap.IsOk())
            dimmed.SetDisabledBitmap(bitmap.ConvertToDisabled(70));
        wxAuiGenericToolBarArt::DrawButton(dc, window, dimmed, rect);
    }
};

// How the look colours a window: surfaces take both colours, labels only the text colour, the rest
// (buttons, entry fields, lists of choices, the image view) keeps the toolkit's own look.
enum class CLookRole { Surface, Label, Own };

// The surface classes are tested first, so a window deriving from one of them and from a label
// class counts as a surface. Any class in neither list, buttons and text entries among them, is
// Own.
CLookRole RoleOf(wxWindow& window) {
    if (dynamic_cast<wxTopLevelWindow*>(&window) || dynamic_cast<wxPanel*>(&window) ||
        dynamic_cast<wxStatusBar*>(&window) || dynamic_cast<wxTreeCtrl*>(&window) ||
        dynamic_cast<wxListCtrl*>(&window) || dynamic_cast<wxAuiNotebook*>(&window) ||
        dynamic_cast<wxAuiTabCtrl*>(&window) || dynamic_cast<wxMenuBar*>(&window) ||
        dynamic_cast<wxScrolledCanvas*>(&window))
        return CLookRole::Surface;
    if (dynamic_cast<wxStaticText*>(&window) || dynamic_cast<wxCheckBox*>(&window) ||
        dynamic_cast<wxRadioButton*>(&window) || dynamic_cast<wxStaticBox*>(&window))
        return CLookRole::Label;
    return CLookRole::Own;
}

// A null colour gives the window back its default, which undoes a dark look.
void ColourTree(wxWindow& window, const CLookPalette& palette) {
    // Only the dark palette has a valid text colour. Light palettes write null colours here
    // instead of their own background, so the light looks never tint panels, lists or labels.
    const bool dark = palette.text.IsOk();
    switch (RoleOf(window)) {
    case CLookRole::Surface:
        window.SetBackgroundColour(dark ? palette.background : wxNullColour);
        window.SetForegroundColour(dark ? palette.text : wxNullColour);
        break;
    case CLookRole::Label:
        window.SetForegroundColour(dark ? palette.text : wxNullColour);
        break;
    // Returning here also skips the children, so windows nested inside an Own control keep their
    // colours.
    case CLookRole::Own:
        return; // what such a control holds is its own
    }
    // Every child of a surface or a label is visited, and each child's own role decides what
    // happens to it.
    for (wxWindow* child : window.GetChildren())
        ColourTree(*child, palette);
    window.Refresh();
}

#ifdef __WXGTK__
// GTK's settings object, reached by name: the toolkit is loaded with wx, but its headers are not
// part of the build.
void* GtkSettings() {
    using GetDefault = void* (*)();
    // Looked up once and kept in a function-local static. When the symbol is not found, the
    // function returns null instead of calling through it.
    static const auto getDefault =
        reinterpret_cast<GetDefault>(dlsym(RTLD_DEFAULT, "gtk_settings_get_default"));
    return getDefault ? getDefault() : nullptr;
}
#endif

} // namespace

// Calls g_object_set, found at run time, with the property name, an int value and a null
// terminator. When either symbol or the settings object is missing, the call does nothing; on
// other toolkits it is always a no-op.
void PreferDarkToolkitTheme(bool dark) {
#ifdef __WXGTK__
    using SetProperty = void (*)(void*, const char*, ...);
    static const auto set = reinterpret_cast<SetProperty>(dlsym(RTLD_DEFAULT, "g_object_set"));
    if (void* settings = GtkSettings(); settings && set)
        set(settings, "gtk-application-prefer-dark-theme", dark ? 1 : 0, nullptr);
#else
    (void)dark;
#endif
}

bool IsDarkToolkitThemePreferred() {
#ifdef __WXGTK__
    using GetProperty = void (*)(void*, const char*, ...);
    // dark starts at 0, so a missing symbol or settings object reports the light variant.
    // g_object_get writes the boolean property through the pointer.
    static const auto get = reinterpret_cast<GetProperty>(dlsym(RTLD_DEFAULT, "g_object_get"));
    int dark = 0;
    if (void* settings = GtkSettings(); settings && get)
        get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
    return dark != 0;
#else
    return false;
#endif
}

// Taken from the palette rather than from a list of numbers. A look is dark exactly when PaletteOf
// gives it a text colour, which as written is 175 alone.
bool IsDarkApplicationLook(int look) {
    return PaletteOf(look).text.IsOk();
}

// The nine looks form one range. For example, 168 is rejected here, yet PaletteOf would still give
// it the default look's palette.
bool IsKnownApplicationLook(int look) {
    return look >= 169 && look <= 177;
}

void ApplyApplicationLook(int look, wxAuiManager& manager, wxAuiNotebook* notebook) {
    const CLookPalette palette = PaletteOf(look);
    wxAuiDockArt* art = manager.GetArtProvider();
    art->SetColour(wxAUI_DOCKART_BACKGROUND_COLOUR, palette.background);
    art->SetColour(wxAUI_DOCKART_SASH_COLOUR, palette.background);
    art->SetColour(wxAUI_DOCKART_BORDER_COLOUR, palette.border);
    art->SetColour(wxAUI_DOCKART_GRIPPER_COLOUR, palette.border);
    art->SetColour(wxAUI_DOCKART_INACTIVE_CAPTION_COLOUR, palette.caption);
    // The caption gradients are the caption colours lightened: 110 and 115 mean 10% and 15%
    // lighter.
    art->SetColour(wxAUI_DOCKART_INACTIVE_CAPTION_GRADIENT_COLOUR, palette.caption.ChangeLightness(110));
    art->SetColour(wxAUI_DOCKART_INACTIVE_CAPTION_TEXT_COLOUR, palette.captionText);
    art->SetColour(wxAUI_DOCKART_ACTIVE_CAPTION_COLOUR, palette.activeCaption);
    art->SetColour(wxAUI_DOCKART_ACTIVE_CAPTION_GRADIENT_COLOUR, palette.activeCaption.ChangeLightness(115));
    art->SetColour(wxAUI_DOCKART_ACTIVE_CAPTION_TEXT_COLOUR, palette.activeCaptionText);
    // Only the plain look, 169, has flat captions; every other number, unknown ones included, gets
    // vertical gradients.
    art->SetMetric(wxAUI_DOCKART_GRADIENT_TYPE, look == 169 ? wxAUI_GRADIENT_NONE : wxAUI_GRADIENT_VERTICAL);
    // The managed frame takes the palette background on every look. ColourTree, by contrast,
    // leaves light looks to the system.
    if (wxWindow* frame = manager.GetManagedWindow())
        frame->SetBackgroundColour(palette.background);
    if (notebook) {
        // The art is replaced before it is coloured, since a new art object starts with its own
        // default colours.
        if (palette.simpleTabs)
            notebook->SetArtProvider(new wxAuiSimpleTabArt());
        else
            notebook->SetArtProvider(new wxAuiGenericTabArt());
        notebook->GetArtProvider()->SetColour(palette.caption);
        notebook->GetArtProvider()->SetActiveColour(palette.background);
        notebook->SetBackgroundColour(palette.background);
    }
}

void ApplyApplicationLookToToolBar(int look, wxAuiToolBar& toolBar) {
    const CLookPalette palette = PaletteOf(look);
    // A new art object is made on each call so it carries the new colours. The active caption
    // colour serves as the tool bar's highlight colour.
    toolBar.SetArtProvider(new CLookToolBarArt(palette.background, palette.activeCaption));
    toolBar.Refresh();
}

// Colours the tree first, then sets this window's background unconditionally. On a light look,
// ColourTree may just have reset the window to its default; the second step overrides that, so the
// top window always shows the palette background.
void ApplyApplicationLookToWindow(int look, wxWindow& window) {
    const CLookPalette palette = PaletteOf(look);
    ColourTree(window, palette);
    window.SetBackgroundColour(palette.background);
}

// Unlike ApplyApplicationLookToWindow, nothing is set after the walk, so under a light look every
// surface ends on its default background.
void ApplyApplicationLookToControls(int look, wxWindow& window) {
    ColourTree(window, PaletteOf(look));
}

void ApplyApplicationLookToFrame(int look, wxFrame& frame) {
    const CLookPalette palette = PaletteOf(look);
    // Every GTK control (menus, scroll bars, entry fields, check boxes) follows the toolkit's own
    // dark variant; the palette colours only what wx draws itself.
    PreferDarkToolkitTheme(IsDarkApplicationLook(look));
    // The menu bar is no child window on every toolkit.
    if (wxMenuBar* menuBar = frame.GetMenuBar())
        ColourTree(*menuBar, palette);
    // Called last, so the frame's own background assignment is the final one.
    ApplyApplicationLookToWindow(look, frame);
}

// Falls back to the default look when there is no settings object or store. A stored number is
// returned unchecked and may lie outside 169 to 177; IsKnownApplicationLook tells such values
// apart.
int LoadApplicationLook() {
    auto settings = GetSettings();
    if (!settings || !settings->GetStore())
        return kDefaultApplicationLook;
    return settings->GetStore()->ReadInt(L"ApplicationLook", kDefaultApplicationLook);
}

// Without settings or a store, the choice is dropped without notice.
void StoreApplicationLook(int look) {
    auto settings = GetSettings();
    if (settings && settings->GetStore())
        settings->GetStore()->WriteInt(L"ApplicationLook", look);
}
