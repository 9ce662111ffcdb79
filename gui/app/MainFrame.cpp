/*
 * The application's main window: a wxAuiManager docks a notebook of document child frames in the
 * centre and the tool bars built from the tool bar resources around it, with a status bar below.
 * Menu commands, tool bar presses, accelerator keys and update-UI queries all go through a command
 * router built anew each time from the active child frame's routing chain, then the frame's own
 * command table, then the application. Idle time rebuilds the menu bar when it is marked dirty or
 * when having a document has changed, and refreshes the status panes, zoom slider and preset combo
 * from the update rules. Documents open as notebook pages, closing asks about unsaved changes, and
 * the pane layout and window size are kept in the application's config.
 */
#include "app/MainFrame.h"

#include <algorithm>
#include <memory>
#include <set>

#include <wx/artprov.h>
#include <wx/aui/auibar.h>
#include <wx/aui/auibook.h>
#include <wx/choicdlg.h>
#include <wx/combobox.h>
#include <wx/config.h>
#include <wx/dnd.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/slider.h>
#include <wx/textentry.h>
#include <wx/wupdlock.h>

#include "app/AcceleratorTable.h"
#include "app/ApplicationLook.h"
#include "app/ChildFrame.h"
#include "app/CommandCatalogue.h"
#include "app/CommandIdMap.h"
#include "app/MenuBuilder.h"
#include "app/QuietAuiToolBar.h"
#include "app/ToolbarResource.h"
#include "app/VLSetting.h"
#include "app/VLStatusBar.h"
#include "app/VelmoraApp.h"
#include "app/WindowLevelPresets.h"
#include "app/WindowsDlg.h"
#include "app/WxPaths.h"
#include "archive/QueryRetrieveDlg.h"
#include "document/CommandIds.h"
#include "document/VelmoraDoc.h"
#include "layout/ViewportLayout.h"
#include "resources/ArtProvider.h"
#include "view/Tool.h"
#include "view/VelmoraView.h"
#include "view/ViewMapping.h"

namespace {

// Files and folders dropped on the main window open as documents.
class CFileDropTarget : public wxFileDropTarget {
public:
    // True when at least one of the dropped names opened.
    bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& names) override {
        return OpenDroppedFiles(names);
    }
};

// Config key under which the AUI perspective of the panes is stored.
const wchar_t* const kLayoutKey = L"/Layout/MainFrame";

// Whether a command belongs to the menus or tool bars of the main frame.
bool IsResourceCommand(unsigned id) {
    // Built once, on the first call, from the commands of menu resources 128, 129 and 141 and from
    // the buttons of every tool bar resource.
    static const std::set<unsigned> commands = [] {
        std::set<unsigned> ids;
        for (unsigned menu : {128u, 129u, 141u})
            for (unsigned command : CollectMenuCommands(GetMenuResource(menu)))
                ids.insert(command);
        for (const auto& toolbar : GetToolbarResources())
            ids.insert(toolbar.buttons.begin(), toolbar.buttons.end());
        return ids;
    }();
    return commands.count(id) != 0;
}

// Turns the key event's Shift, Ctrl and Alt states into the accelerator modifier bits, combined
// with OR.
unsigned ModifiersOf(const wxKeyEvent& event) {
    unsigned modifiers = ACCEL_MOD_NONE;
    if (event.ShiftDown())
        modifiers |= ACCEL_MOD_SHIFT;
    if (event.ControlDown())
        modifiers |= ACCEL_MOD_CTRL;
    if (event.AltDown())
        modifiers |= ACCEL_MOD_ALT;
    return modifiers;
}

} // namespace

bool OpenDroppedFiles(const wxArrayString& names) {
    bool opened = false;
    // The call comes before `|| opened` so that every name is tried even after one has opened; the
    // other order would stop at the first success.
    for (const auto& name : names)
        opened = wxGetApp().OpenDocumentFile(PathFromWx(name)) || opened;
    return opened;
}

CMainFrame::CMainFrame()
    : wxFrame(nullptr, wxID_ANY, "Velmora", wxDefaultPosition, wxSize(1280, 860)),
      look(LoadApplicationLook()) {
    SetName("MainFrame");
#ifdef __WXGTK__
    // Shown at once rather than when the window manager has told the decoration sizes: a deferred
    // first show maps the frame at the 2x1 allocation wx realizes it with, and GTK lays out and draws
    // everything in it at that size first (allocation criticals, cairo and pixman failures).
    m_deferShow = false;
#endif
    SetIcons(GetApplicationIcons());
    manager.SetManagedWindow(this);
    manager.SetFlags(wxAUI_MGR_DEFAULT | wxAUI_MGR_ALLOW_ACTIVE_PANE | wxAUI_MGR_LIVE_RESIZE);

    // Pages of this notebook are the child frames; GetActiveChild and GetChildren read them back
    // from it.
    notebook =
        new wxAuiNotebook(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                          wxAUI_NB_DEFAULT_STYLE | wxAUI_NB_CLOSE_ON_ALL_TABS | wxAUI_NB_WINDOWLIST_BUTTON);
    notebook->SetName("Documents");
    manager.AddPane(notebook, wxAuiPaneInfo().Name("Documents").CenterPane().PaneBorder(false));

    // Must come before BuildFrameCommands, which sizes the tool bar toggle range from `toolbars`.
    CreateToolbars();
    statusBar = new CVLStatusBar(this);
    SetStatusBar(statusBar);
    BuildFrameCommands();
    // An unknown stored look falls back to the default; SetApplicationLook also stores the value
    // it applies.
    SetApplicationLook(IsKnownApplicationLook(look) ? look : kDefaultApplicationLook);
    // The stored perspective is loaded without an update; the Update on the next line applies it
    // together with the panes added above.
    RestoreLayout();
    manager.Update();
    RebuildMenuBar();
    SetDropTarget(new CFileDropTarget());

    Bind(wxEVT_MENU, &CMainFrame::OnMenuCommand, this);
    Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateUI, this);
    Bind(wxEVT_CHAR_HOOK, &CMainFrame::OnCharHook, this);
    Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnClose, this);
    Bind(wxEVT_IDLE, &CMainFrame::OnIdle, this);
    notebook->Bind(wxEVT_AUINOTEBOOK_PAGE_CHANGED, &CMainFrame::OnPageChanged, this);
    notebook->Bind(wxEVT_AUINOTEBOOK_PAGE_CLOSE, &CMainFrame::OnPageClose, this);
    statusBar->GetZoomSlider()->Bind(wxEVT_SLIDER, &CMainFrame::OnZoomSlider, this);
}

CMainFrame::~CMainFrame() {
    // Detaches the manager from the frame before the frame goes.
    manager.UnInit();
}

// Each tool bar resource becomes a docked tool bar: id 0 becomes a separator, ID_PRESET_COMBO
// becomes the preset combo box, and every other id a tool whose long help is the command's status
// text. Tools carry ToWxId of the command id, which OnMenuCommand and OnUpdateUI turn back with
// ToCommandId.
void CMainFrame::CreateToolbars() {
    int position = 0;
    for (const auto& resource : GetToolbarResources()) {
        auto* bar =
            new CQuietAuiToolBar(this, static_cast<int>(resource.resource), wxDefaultPosition, wxDefaultSize,
                                 wxAUI_TB_DEFAULT_STYLE | wxAUI_TB_GRIPPER | wxAUI_TB_OVERFLOW);
        bar->SetName(resource.name);
        bar->SetToolBitmapSize(FromDIP(wxSize(24, 24)));
        for (unsigned id : resource.buttons) {
            if (id == 0) {
                bar->AddSeparator();
                continue;
            }
            if (id == ID_PRESET_COMBO) {
                presetCombo = new wxComboBox(bar, wxID_ANY, "", wxDefaultPosition, FromDIP(wxSize(170, -1)),
                                             0, nullptr, wxCB_READONLY);
                presetCombo->SetName("PresetCombo");
                presetCombo->SetToolTip("Window/level presets");
                bar->AddControl(presetCombo, "Presets");
                continue;
            }
            wxBitmapBundle bitmap = GetCommandBitmap(id);
            // A command without a bitmap still gets a button, with the stock missing-image
            // picture.
            if (!bitmap.IsOk())
                bitmap = wxArtProvider::GetBitmapBundle(wxART_MISSING_IMAGE, wxART_TOOLBAR, wxSize(24, 24));
            const std::wstring label = GetCommandLabel(id);
            const CCommandInfo* command = FindCommand(id);
            bar->AddTool(ToWxId(id), label, bitmap, wxBitmapBundle(),
                         IsCheckCommand(id) ? wxITEM_CHECK : wxITEM_NORMAL, label,
                         command ? wxString(command->statusText) : wxString(), nullptr);
            if (id == ID_LAYOUT_MENU) {
                bar->SetToolDropDown(ToWxId(id), true);
                // The arrow opens the menu here; the button's own press arrives as the command.
                bar->Bind(
                    wxEVT_AUITOOLBAR_TOOL_DROPDOWN,
                    [this](wxAuiToolBarEvent& event) {
                        if (event.IsDropDownClicked())
                            ShowLayoutMenu();
                        else
                            event.Skip();
                    },
                    ToWxId(id));
            }
        }
        // The bar's customise button: "Customize..." at the end of its overflow menu.
        wxAuiToolBarItem customize;
        customize.SetKind(wxITEM_NORMAL);
        customize.SetId(ToWxId(ID_CUSTOMIZE));
        customize.SetLabel("Customize...");
        wxAuiToolBarItemArray append;
        append.Add(customize);
        // The empty first array adds nothing before the overflow menu's own items.
        bar->SetCustomOverflowItems(wxAuiToolBarItemArray(), append);
        // The prompt of the button under the pointer in the status bar, as for menu items.
        bar->Bind(wxEVT_MOTION, [this, bar](wxMouseEvent& event) {
            const wxAuiToolBarItem* item = bar->FindToolByPosition(event.GetX(), event.GetY());
            ShowToolPrompt(item ? item->GetLongHelp() : wxString());
            event.Skip();
        });
        bar->Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& event) {
            ShowToolPrompt(wxString());
            event.Skip();
        });
        // Right-click: the bars to show or hide, and Customize...
        bar->Bind(wxEVT_RIGHT_UP, [this, bar](wxMouseEvent& event) {
            // BuildToolbarMenu hands ownership to the caller; the unique_ptr deletes the menu
            // after the popup closes.
            std::unique_ptr<wxMenu> menu(BuildToolbarMenu());
            bar->PopupMenu(menu.get(), event.GetPosition());
        });
        bar->Realize();
        // Row 0: Standard ... Full Screen; row 1: Animation, Frame.
        const bool secondRow = resource.name == L"Animation" || resource.name == L"Frame";
        manager.AddPane(bar, wxAuiPaneInfo()
                                 .Name(resource.name)
                                 .Caption(resource.name)
                                 .ToolbarPane()
                                 .Top()
                                 .Row(secondRow ? 1 : 0)
                                 .Position(position++)
                                 .LeftDockable(true)
                                 .RightDockable(true));
        toolbars.emplace_back(resource.name, bar);
    }
    // Fills the combo with Default, Auto and the stored presets, then selects Default.
    RefillPresetCombo();
    presetCombo->SetSelection(0);
    presetCombo->Bind(wxEVT_COMBOBOX_DROPDOWN, &CMainFrame::OnPresetComboDropDown, this);
    presetCombo->Bind(wxEVT_COMBOBOX, &CMainFrame::OnPresetComboSelect, this);
}

// Item i carries kToolbarToggleFirst + i, the same numbering as the toggle range in
// BuildFrameCommands, so choosing an item runs that toggle; checks show which bars are visible
// now.
wxMenu* CMainFrame::BuildToolbarMenu() {
    auto* menu = new wxMenu();
    for (size_t i = 0; i < toolbars.size(); ++i) {
        wxMenuItem* item =
            menu->AppendCheckItem(ToWxId(kToolbarToggleFirst + static_cast<unsigned>(i)), toolbars[i].first);
        item->Check(manager.GetPane(toolbars[i].second).IsShown());
    }
    menu->AppendSeparator();
    menu->Append(ToWxId(ID_CUSTOMIZE), "Customize...");
    return menu;
}

// Saves the message field's text when a prompt first appears and puts it back when the prompt
// empties. For example, with "Ready" shown, pointing at a button saves "Ready" and shows its help,
// moving to another button shows that one's help, and leaving the bar shows "Ready" again.
void CMainFrame::ShowToolPrompt(const wxString& prompt) {
    // The same prompt again, as on each mouse move over one button, writes nothing.
    if (prompt == shownToolPrompt)
        return;
    if (shownToolPrompt.empty())
        textBeforeToolPrompt = statusBar->GetStatusText(CVLStatusBar::FIELD_MESSAGE);
    statusBar->SetStatusText(prompt.empty() ? textBeforeToolPrompt : prompt, CVLStatusBar::FIELD_MESSAGE);
    shownToolPrompt = prompt;
}

// Linear search by the resource name; null when no bar has that name.
wxAuiToolBar* CMainFrame::GetToolbar(const std::wstring& name) const {
    for (const auto& [barName, bar] : toolbars)
        if (barName == name)
            return bar;
    return nullptr;
}

CQueryRetrieveDlg* CMainFrame::ShowQueryRetrieve() {
    // The dialog is created once and kept; later calls reload its server list and bring it to the
    // front.
    if (!queryRetrieve) {
        queryRetrieve = new CQueryRetrieveDlg(this, this);
        ApplyApplicationLookToControls(look, *queryRetrieve);
    } else
        queryRetrieve->ReloadServers();
    queryRetrieve->Show();
    queryRetrieve->Raise();
    return queryRetrieve;
}

// The frame's own commands, each with an execute action and, where given, an update rule; OnCmdMsg
// serves them to the router.
void CMainFrame::BuildFrameCommands() {
    frameCommands.AddRange(
        ID_LOOK_FIRST, ID_LOOK_LAST, [this](unsigned id) { SetApplicationLook(static_cast<int>(id)); },
        [this](CCmdUI& update) { update.SetCheck(static_cast<int>(update.GetId()) == look); });
    frameCommands.Add(
        ID_FULL_SCREEN, [this](unsigned) { ToggleFullScreen(); },
        [this](CCmdUI& update) { update.SetCheck(IsFullScreen()); });
    frameCommands.Add(
        ID_VIEW_STATUS_BAR,
        [this](unsigned) {
            statusBar->Show(!statusBar->IsShown());
            SendSizeEvent();
        },
        [this](CCmdUI& update) { update.SetCheck(statusBar->IsShown()); });
    // Ids run from kToolbarToggleFirst to one before kToolbarToggleFirst + the number of bars, and
    // `id - kToolbarToggleFirst` indexes `toolbars`.
    frameCommands.AddRange(
        kToolbarToggleFirst, kToolbarToggleFirst + static_cast<unsigned>(toolbars.size()) - 1,
        [this](unsigned id) {
            wxAuiPaneInfo& pane = manager.GetPane(toolbars[id - kToolbarToggleFirst].second);
            pane.Show(!pane.IsShown());
            manager.Update();
        },
        [this](CCmdUI& update) {
            update.SetCheck(manager.GetPane(toolbars[update.GetId() - kToolbarToggleFirst].second).IsShown());
        });
    // The dialog starts with the visible bars ticked; on OK exactly the chosen bars are shown and
    // all others hidden, while Cancel changes nothing.
    frameCommands.Add(ID_CUSTOMIZE, [this](unsigned) {
        wxArrayString names;
        wxArrayInt shown;
        for (size_t i = 0; i < toolbars.size(); ++i) {
            names.Add(toolbars[i].first);
            if (manager.GetPane(toolbars[i].second).IsShown())
                shown.Add(static_cast<int>(i));
        }
        wxMultiChoiceDialog dialog(this, "Tool bars to show:", "Customize", names);
        dialog.SetSelections(shown);
        if (dialog.ShowModal() != wxID_OK)
            return;
        const wxArrayInt chosen = dialog.GetSelections();
        for (size_t i = 0; i < toolbars.size(); ++i)
            manager.GetPane(toolbars[i].second).Show(chosen.Index(static_cast<int>(i)) != wxNOT_FOUND);
        manager.Update();
    });
    frameCommands.Add(ID_QUERY_RETRIEVE, [this](unsigned) { ShowQueryRetrieve(); });
    frameCommands.Add(
        ID_WINDOW_MANAGER,
        [this](unsigned) {
            CWindowsDlg dialog(this);
            ApplyApplicationLookToControls(look, dialog);
            dialog.ShowModal();
        },
        [this](CCmdUI& update) { update.Enable(notebook->GetPageCount() > 0); });
    frameCommands.Add(
        ID_LAYOUT_MENU, [this](unsigned) { ShowLayoutMenu(); },
        [this](CCmdUI& update) { update.Enable(GetActiveChild() != nullptr); });
    frameCommands.Add(
        ID_FILE_CLOSE, [this](unsigned) { CloseDocument(GetActiveChild()); },
        [this](CCmdUI& update) { update.Enable(GetActiveChild() != nullptr); });
    // Arranging needs at least two tabs, the same limit ArrangeTabs checks.
    for (unsigned id : {ID_WINDOW_CASCADE, ID_WINDOW_TILE_HORIZONTAL, ID_WINDOW_TILE_VERTICAL})
        frameCommands.Add(
            id, [this](unsigned command) { ArrangeTabs(command); },
            [this](CCmdUI& update) { update.Enable(notebook->GetPageCount() > 1); });
    // English is the only language entry: it runs nothing and is always checked.
    frameCommands.Add(
        ID_LANGUAGE_ENGLISH, [](unsigned) {}, [](CCmdUI& update) { update.SetCheck(true); });
    for (unsigned id : {ID_HELP_INDEX, ID_HELP, ID_HELP_CONTEXT, ID_DEFAULT_HELP})
        frameCommands.Add(id, [this](unsigned) { ShowHelp(); });
    // Keys that move the focus between the document tabs.
    frameCommands.Add(
        ID_NEXT_PANE, [this](unsigned) { notebook->AdvanceSelection(true); },
        [this](CCmdUI& update) { update.Enable(notebook->GetPageCount() > 1); });
    frameCommands.Add(
        ID_PREVIOUS_PANE, [this](unsigned) { notebook->AdvanceSelection(false); },
        [this](CCmdUI& update) { update.Enable(notebook->GetPageCount() > 1); });
    // The status panes are cleared when no document is active.
    for (unsigned id : {ID_PANE_IMAGE_SIZE, ID_PANE_PLANE})
        frameCommands.AddUpdate(id, [](CCmdUI& update) { update.SetText(L""); });
}

// The active child's targets are appended first, then the frame, then the application; with no
// active document only the last two are present.
CCommandRouter CMainFrame::BuildRouter() const {
    CCommandRouter router;
    if (CChildFrame* child = GetActiveChild())
        for (ICommandTarget* target : child->GetRoutingChain())
            router.Append(target);
    // The const_cast is needed because this is a const method and the router holds non-const
    // targets.
    router.Append(const_cast<CMainFrame*>(this));
    router.Append(&wxGetApp());
    return router;
}

bool CMainFrame::OnCmdMsg(unsigned id, CCmdUI* update) {
    return frameCommands.OnCmdMsg(id, update);
}

void CMainFrame::OnMenuCommand(wxCommandEvent& event) {
    const unsigned id = ToCommandId(event.GetId());
    // Zero and ids above 65535 are not router commands; skipping lets wx handle them elsewhere.
    if (id == 0 || id > 65535) {
        event.Skip();
        return;
    }
    // A menu item or button can only be pressed while enabled; accelerators of menu texts reach
    // here too, so the update rule decides in every case.
    if (!BuildRouter().ExecuteIfEnabled(id))
        event.Skip();
}

void CMainFrame::OnUpdateUI(wxUpdateUIEvent& event) {
    const unsigned id = ToCommandId(event.GetId());
    // The preset combo's state is set in UpdateStatusPanes, so its update events are left alone
    // here.
    if (id == 0 || id > 65535 || event.GetEventObject() == presetCombo) {
        event.Skip();
        return;
    }
    CCmdUI update(id);
    // Controls of other windows (the browser pane's tool bar) keep their own rules.
    if (!BuildRouter().Update(update) && !IsResourceCommand(id)) {
        event.Skip();
        return;
    }
    event.Enable(update.IsEnabled());
    // Check commands are always given a check state, even when their rule left it unset.
    if (update.IsCheckSet() || IsCheckCommand(id))
        event.Check(update.IsChecked());
    if (update.IsTextSet())
        event.SetText(update.GetText());
}

void CMainFrame::OnCharHook(wxKeyEvent& event) {
    // Keys typed into a text field are the field's.
    wxWindow* focus = FindFocus();
    // Keys typed while a text entry or the preset combo has focus are left to that control.
    if (focus && (dynamic_cast<wxTextEntry*>(focus) || focus == presetCombo)) {
        event.Skip();
        return;
    }
    // Zero means no accelerator is bound to this key and modifier combination.
    const unsigned command = FindAccelerator(event.GetKeyCode(), ModifiersOf(event));
    if (command == 0) {
        event.Skip();
        return;
    }
    // While the mouse drags on the picture, Escape belongs to the tool (it abandons the drag).
    CChildFrame* child = GetActiveChild();
    // Only ID_TOOL_SELECT is held back, and only while the view's tool has the mouse captured.
    if (command == ID_TOOL_SELECT && child && child->GetView() && child->GetView()->GetTool().HasCapture()) {
        event.Skip();
        return;
    }
    if (!BuildRouter().ExecuteIfEnabled(command))
        event.Skip();
}

void CMainFrame::OnIdle(wxIdleEvent& event) {
    // Skipped first so that other idle handlers still run.
    event.Skip();
    // Rebuilds when the menu was marked dirty or when a document has appeared or gone since the
    // last rebuild, since the two menu resources differ.
    if (menuDirty || menuHasDocument != (GetActiveChild() != nullptr))
        RebuildMenuBar();
    UpdateStatusPanes();
}

// Runs at every idle: clears stale pixel text, fills the plane and image size panes from their
// update rules, shows new save results and sync notes, and sets the zoom slider's enabled state
// and the preset combo's enabled state and selection.
void CMainFrame::UpdateStatusPanes() {
    // The value under the cursor belongs to one document's viewport: another one clears it until
    // the cursor moves there.
    const CChildFrame* active = GetActiveChild();
    const size_t viewport = active ? active->GetDocument()->GetLayout().GetActive() : 0;
    // For example, after switching from one tab to another, or moving from viewport 0 to viewport
    // 2 of the same document, the pixel text is emptied.
    if (!active || active != probedChild || viewport != probedViewport)
        statusBar->SetPixelText(L"");
    probedChild = active;
    probedViewport = viewport;
    const CCommandRouter router = BuildRouter();
    CCmdUI plane(ID_PANE_PLANE);
    router.Update(plane);
    statusBar->SetPlaneText(plane.GetText());
    CCmdUI size(ID_PANE_IMAGE_SIZE);
    router.Update(size);
    statusBar->SetImageSizeText(size.GetText());

    // How the viewports follow each other, when they go by image number for want of positions.
    CChildFrame* child = GetActiveChild();
    ShowSaveResult(child);
    const std::wstring syncNote = child ? child->GetDocument()->GetLayout().GetSyncNote() : std::wstring();
    // The note is written only when it changes, so other messages in the field stay until the next
    // change.
    if (syncNote != shownSyncNote) {
        statusBar->SetStatusText(syncNote, CVLStatusBar::FIELD_MESSAGE);
        shownSyncNote = syncNote;
    }

    CCmdUI slider(ID_VIEW_ZOOM_SLIDER);
    router.Update(slider);
    statusBar->GetZoomSlider()->Enable(slider.IsEnabled());

    CCmdUI combo(ID_PRESET_COMBO);
    combo.SetDroppedDown(false);
    router.Update(combo);
    presetCombo->Enable(combo.IsEnabled());
    const int selection = combo.GetComboSelection();
    // With no preset in force the combo shows nothing.
    if (selection == CCmdUI::kComboNone) {
        presetCombo->SetSelection(wxNOT_FOUND);
        // On GTK a read-only combo keeps its entry's text without a selection, and its own
        // SetValue only selects listed texts: the entry is emptied directly.
        if (!presetCombo->GetValue().empty())
            presetCombo->wxTextEntry::ChangeValue(wxString());
    } else if (selection >= 0 && selection < static_cast<int>(presetCombo->GetCount()) &&
               presetCombo->GetSelection() != selection)
        presetCombo->SetSelection(selection);
}

// A per-child count of saves already reported: when the document's save count moves on, shows
// where it was saved, renames the tab and its tooltip when the title changed, and retitles the
// frame. A child seen for the first time starts at 0, so a document never saved reports nothing.
void CMainFrame::ShowSaveResult(CChildFrame* child) {
    if (!child || !child->GetDocument())
        return;
    const CVelmoraDoc& document = *child->GetDocument();
    unsigned& shown = shownSaves[child];
    if (document.GetSaveCount() == shown)
        return;
    shown = document.GetSaveCount();
    // Where the file went, and the tab named for the document as it is now.
    statusBar->SetStatusText(L"Saved to " + document.GetLastSavedPath(), CVLStatusBar::FIELD_MESSAGE);
    const int index = notebook->GetPageIndex(child);
    if (index != wxNOT_FOUND && notebook->GetPageText(static_cast<size_t>(index)) != child->GetTitle()) {
        notebook->SetPageText(static_cast<size_t>(index), child->GetTitle());
        notebook->SetPageToolTip(static_cast<size_t>(index), wxString(document.GetPathName()));
    }
    SetTitle(child->GetTitle() + " - Velmora");
}

// Radio items for the layout ids from ID_LAYOUT_1X1 to ID_LAYOUT_3X3 in id order, each enabled and
// checked from the router's state.
void CMainFrame::ShowLayoutMenu() {
    wxMenu menu;
    const CCommandRouter router = BuildRouter();
    for (unsigned id = ID_LAYOUT_1X1; id <= ID_LAYOUT_3X3; ++id) {
        const CCommandInfo* command = FindCommand(id);
        wxMenuItem* item =
            menu.AppendRadioItem(ToWxId(id), command ? wxString(command->menuText) : wxString());
        const CCmdUI state = router.QueryState(id);
        item->Enable(state.IsEnabled());
        if (state.IsChecked())
            item->Check(true);
    }
    // Pops up under the first tool bar that holds the layout button; otherwise falls back to a
    // popup on the frame at the pointer.
    for (const auto& [name, bar] : toolbars)
        if (bar->FindTool(ToWxId(ID_LAYOUT_MENU))) {
            bar->PopupMenu(&menu, bar->GetToolRect(ToWxId(ID_LAYOUT_MENU)).GetBottomLeft());
            return;
        }
    PopupMenu(&menu);
}

// Default and Auto always take items 0 and 1, so preset n is item n + 2; the previous selection
// index is kept when it is still in range.
void CMainFrame::RefillPresetCombo() {
    if (!presetCombo)
        return;
    const int selection = presetCombo->GetSelection();
    presetCombo->Clear();
    presetCombo->Append("Default");
    presetCombo->Append("Auto");
    if (auto settings = GetSettings()) {
        const auto& presets = settings->GetPresets();
        for (size_t n = 0; n < presets.GetPresetCount(); ++n)
            presetCombo->Append(presets.GetPreset(n).name);
    }
    if (selection >= 0 && selection < static_cast<int>(presetCombo->GetCount()))
        presetCombo->SetSelection(selection);
}

// Refilled on each drop-down so presets changed in the settings appear; Skip lets the list open.
void CMainFrame::OnPresetComboDropDown(wxCommandEvent& event) {
    RefillPresetCombo();
    event.Skip();
}

// Item 0 runs ID_WINDOW_DEFAULT, item 1 ID_WINDOW_AUTO, and items from 2 run preset commands while
// they fit the command range. For example, with ten preset ids item 5 runs ID_PRESET_FIRST + 3,
// while item 14 lies past the range and applies preset 12 on the active document directly.
void CMainFrame::OnPresetComboSelect(wxCommandEvent&) {
    const int item = presetCombo->GetSelection();
    if (item < 0)
        return;
    const CCommandRouter router = BuildRouter();
    if (item == 0)
        router.ExecuteIfEnabled(ID_WINDOW_DEFAULT);
    else if (item == 1)
        router.ExecuteIfEnabled(ID_WINDOW_AUTO);
    else if (item - 2 < static_cast<int>(ID_PRESET_LAST - ID_PRESET_FIRST + 1))
        router.ExecuteIfEnabled(ID_PRESET_FIRST + static_cast<unsigned>(item - 2));
    else if (CChildFrame* child = GetActiveChild())
        child->GetDocument()->ApplyPreset(static_cast<size_t>(item - 2));
    // Back to the picture, so the arrow keys step through images again.
    if (CChildFrame* child = GetActiveChild())
        if (child->GetView())
            child->GetView()->SetFocus();
}

void CMainFrame::OnZoomSlider(wxCommandEvent& event) {
    CChildFrame* child = GetActiveChild();
    if (child && child->GetView()) {
        // The view takes the slider position first, so the command run next works with the new
        // value.
        child->GetView()->SetZoomSliderPosition(event.GetInt());
        BuildRouter().ExecuteIfEnabled(ID_VIEW_ZOOM_SLIDER);
    }
}

// Menu resource 129 is used with an active document and 128 without; recording `menuHasDocument`
// here lets OnIdle notice the next change.
void CMainFrame::RebuildMenuBar() {
    menuDirty = false;
    menuHasDocument = GetActiveChild() != nullptr;
    CMenuContext context;
    context.recentFiles = wxGetApp().GetRecentFiles();
    for (const auto& entry : toolbars)
        context.toolbarNames.push_back(entry.first);
    // The old bar is fetched before SetMenuBar replaces it and deleted after.
    wxMenuBar* old = GetMenuBar();
    SetMenuBar(BuildMenuBar(GetMenuResource(menuHasDocument ? 129 : 128), context));
    delete old;
    ApplyApplicationLookToControls(look, *GetMenuBar());
}

// The page is added and selected with a placeholder title before the file is read; on failure it
// is deleted and null returned, and on success the tab gets the document's title, path tooltip and
// look, and the view takes the focus.
CChildFrame* CMainFrame::OpenDocument(const std::wstring& path) {
    auto* child = new CChildFrame(notebook, this);
    notebook->Freeze();
    notebook->AddPage(child, "Opening...", true);
    notebook->Thaw();
    if (!child->OpenDocument(path)) {
        notebook->DeletePage(notebook->GetPageIndex(child));
        menuDirty = true;
        return nullptr;
    }
    {
        // Each of these forces a paint of the whole window, image included: paint once, after.
        wxWindowUpdateLocker paintOnce(notebook);
        notebook->SetPageText(notebook->GetPageIndex(child), child->GetTitle());
        notebook->SetPageToolTip(notebook->GetPageIndex(child), path);
        ApplyApplicationLookToWindow(look, *child);
        child->ApplyLook(look);
    }
    menuDirty = true;
    SetTitle(child->GetTitle() + " - Velmora");
    if (child->GetView())
        child->GetView()->SetFocus();
    return child;
}

// Matches the document's path name exactly; null when no open document has it.
CChildFrame* CMainFrame::FindDocument(const std::wstring& path) const {
    for (CChildFrame* child : GetChildren())
        if (child->GetDocument() && child->GetDocument()->GetPathName() == path)
            return child;
    return nullptr;
}

void CMainFrame::ActivateDocument(CChildFrame* child) {
    const int index = notebook->GetPageIndex(child);
    if (index != wxNOT_FOUND)
        notebook->SetSelection(static_cast<size_t>(index));
}

// Does nothing for a null child or one not in the notebook; the frame title changes only when the
// child is the active one.
void CMainFrame::SetDocumentTitle(CChildFrame* child, const std::wstring& title) {
    const int index = child ? notebook->GetPageIndex(child) : wxNOT_FOUND;
    if (index == wxNOT_FOUND)
        return;
    child->GetDocument()->SetTitle(title);
    notebook->SetPageText(static_cast<size_t>(index), child->GetTitle());
    if (child == GetActiveChild())
        SetTitle(child->GetTitle() + " - Velmora");
}

// False when the user cancels or the save fails, leaving the document open; No closes without
// saving.
bool CMainFrame::CloseDocument(CChildFrame* child) {
    if (!child)
        return false;
    CVelmoraDoc* document = child->GetDocument();
    if (document && document->IsModified()) {
        const int answer = wxMessageBox("Save changes to " + child->GetTitle() + "?", "Velmora",
                                        wxYES_NO | wxCANCEL | wxICON_QUESTION, this);
        if (answer == wxCANCEL)
            return false;
        // Yes saves as Save does: never over what the document was opened from; cancelling the
        // name cancels the close.
        if (answer == wxYES && !document->Save())
            return false;
    }
    const int index = notebook->GetPageIndex(child);
    if (index != wxNOT_FOUND)
        notebook->DeletePage(static_cast<size_t>(index));
    // Drops the save counter, so a later child created at the same address starts from zero.
    shownSaves.erase(child);
    menuDirty = true;
    // With no tab left, the title and zoom display go back to their starting values.
    if (!GetActiveChild()) {
        SetTitle("Velmora");
        statusBar->ShowZoom(1.0f);
    }
    return true;
}

// Stops at the first document that refuses; those closed before it stay closed. It walks a copy of
// the child list, so pages deleted during the loop do not disturb it.
bool CMainFrame::CloseAllDocuments() {
    for (CChildFrame* child : GetChildren())
        if (!CloseDocument(child))
            return false;
    return true;
}

CChildFrame* CMainFrame::GetActiveChild() const {
    // Null while the notebook does not exist yet, when no page is selected, or when the selected
    // page is not a child frame.
    const int selection = notebook ? notebook->GetSelection() : wxNOT_FOUND;
    if (selection == wxNOT_FOUND)
        return nullptr;
    return dynamic_cast<CChildFrame*>(notebook->GetPage(static_cast<size_t>(selection)));
}

std::vector<CChildFrame*> CMainFrame::GetChildren() const {
    std::vector<CChildFrame*> children;
    for (size_t i = 0; i < notebook->GetPageCount(); ++i)
        if (auto* child = dynamic_cast<CChildFrame*>(notebook->GetPage(i)))
            children.push_back(child);
    return children;
}

void CMainFrame::OnPageChanged(wxAuiNotebookEvent& event) {
    // The menu is rebuilt at the next idle; the pixel value belonged to the previous tab.
    menuDirty = true;
    statusBar->SetPixelText(L"");
    if (CChildFrame* child = GetActiveChild()) {
        SetTitle(child->GetTitle() + " - Velmora");
        if (child->GetView())
            statusBar->ShowZoom(child->GetView()->GetMapping().GetZoom());
    }
    event.Skip();
}

void CMainFrame::OnPageClose(wxAuiNotebookEvent& event) {
    // The tab's close button: ask about unsaved changes ourselves.
    event.Veto();
    auto* child = dynamic_cast<CChildFrame*>(notebook->GetPage(static_cast<size_t>(event.GetSelection())));
    CallAfter([this, child] {
        // The child may have been closed meanwhile, so it is closed only if still among the open
        // pages.
        for (CChildFrame* open : GetChildren())
            if (open == child)
                CloseDocument(child);
    });
}

// Entering hides every visible tool bar except Full Screen, remembering their names, and shows the
// Full Screen bar; leaving shows the remembered bars again.
void CMainFrame::ToggleFullScreen() {
    const bool entering = !IsFullScreen();
    if (entering) {
        shownBeforeFullScreen.clear();
        for (auto& [name, bar] : toolbars) {
            wxAuiPaneInfo& pane = manager.GetPane(bar);
            if (pane.IsShown() && name != L"Full Screen") {
                shownBeforeFullScreen.push_back(name);
                pane.Hide();
            }
            if (name == L"Full Screen")
                pane.Show();
        }
    } else {
        for (const auto& name : shownBeforeFullScreen)
            if (wxAuiToolBar* bar = GetToolbar(name))
                manager.GetPane(bar).Show();
    }
    manager.Update();
    ShowFullScreen(entering, wxFULLSCREEN_NOBORDER | wxFULLSCREEN_NOCAPTION | wxFULLSCREEN_NOSTATUSBAR);
}

// Applies the look to the frame, the AUI manager and notebook, each tool bar and each open child,
// then stores it; the busy cursor stays for the whole call.
void CMainFrame::SetApplicationLook(int value) {
    wxBusyCursor busy;
    look = value;
    ApplyApplicationLookToFrame(look, *this);
    ApplyApplicationLook(look, manager, notebook);
    for (auto& entry : toolbars)
        ApplyApplicationLookToToolBar(look, *entry.second);
    for (CChildFrame* child : GetChildren()) {
        ApplyApplicationLookToWindow(look, *child);
        child->ApplyLook(look);
    }
    StoreApplicationLook(look);
    manager.Update();
    Refresh();
}

// Puts every page back into one tab strip; Cascade leaves them there, while the tile commands
// split each page after the first into its own pane below or to the right. The previous selection
// index is selected again at the end.
void CMainFrame::ArrangeTabs(unsigned command) {
    const size_t count = notebook->GetPageCount();
    if (count < 2)
        return;
    const int selection = notebook->GetSelection();
    // Gather every page back into one tab strip first.
    std::vector<std::pair<wxWindow*, wxString>> pages;
    for (size_t i = 0; i < count; ++i)
        pages.emplace_back(notebook->GetPage(i), notebook->GetPageText(i));
    notebook->Freeze();
    // Back to front, so the indices still to be removed stay valid.
    for (size_t i = count; i-- > 0;)
        notebook->RemovePage(i);
    for (const auto& [page, text] : pages)
        notebook->AddPage(page, text, false);
    if (command != ID_WINDOW_CASCADE) {
        const int direction = command == ID_WINDOW_TILE_HORIZONTAL ? wxBOTTOM : wxRIGHT;
        for (size_t i = 1; i < count; ++i)
            notebook->Split(i, direction);
    }
    notebook->Thaw();
    if (selection != wxNOT_FOUND)
        notebook->SetSelection(static_cast<size_t>(selection));
}

void CMainFrame::ShowHelp() {
    wxMessageBox(
        "Velmora shows DICOM images, DICOMDIR indexes, pictures and whole folders.\n\n"
        "Mouse: the tool chosen on the tool bars (pan, zoom, window/level, measurements) works with the "
        "left button; the right button opens the context menu; the wheel steps through images and frames, "
        "Ctrl+wheel zooms; a double-click switches full-screen mode.\n\n"
        "Keys: Up/Down previous/next image, Left/Right (F2/F3) previous/next frame, Delete removes the "
        "selected measurements, Esc returns to the select tool, Ctrl+O opens a file, Ctrl+S saves, "
        "Ctrl+P prints.",
        "Velmora Help", wxOK | wxICON_INFORMATION, this);
}

// The perspective and maximized flag are always written, the size only for a normal window, so the
// maximized or full-screen size is never stored.
void CMainFrame::SaveLayout() {
    wxConfigBase* config = wxGetApp().GetConfig();
    if (!config)
        return;
    config->Write(kLayoutKey, manager.SavePerspective());
    config->Write("/Layout/Maximized", IsMaximized());
    if (!IsMaximized() && !IsFullScreen()) {
        const wxRect rect = GetRect();
        config->Write("/Layout/Width", rect.width);
        config->Write("/Layout/Height", rect.height);
    }
}

void CMainFrame::RestoreLayout() {
    wxConfigBase* config = wxGetApp().GetConfig();
    if (!config)
        return;
    int width = 0;
    int height = 0;
    // The stored size is used only when both values were read and exceed 200 by 150; anything
    // smaller keeps the default size.
    if (config->Read("/Layout/Width", &width) && config->Read("/Layout/Height", &height) && width > 200 &&
        height > 150)
        SetSize(width, height);
    wxString perspective;
    if (config->Read(kLayoutKey, &perspective) && !perspective.empty())
        manager.LoadPerspective(perspective, false);
}

void CMainFrame::OnClose(wxCloseEvent& event) {
    // When the close cannot be vetoed the documents are not asked; otherwise any document that
    // refuses to close cancels it.
    if (event.CanVeto() && !CloseAllDocuments()) {
        event.Veto();
        return;
    }
    SaveLayout();
    Destroy();
}
