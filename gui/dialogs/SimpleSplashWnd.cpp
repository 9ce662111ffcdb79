#include "dialogs/SimpleSplashWnd.h"

#include <wx/control.h>
#include <wx/dcbuffer.h>
#include <wx/display.h>

#include "resources/ArtProvider.h"

namespace {

constexpr int kSideMargin = 16;

void DrawBandText(wxDC& dc, const wxString& text, const wxRect& band, int alignment) {
    if (text.empty() || band.width <= 0)
        return;
    const wxString shown = wxControl::Ellipsize(text, dc, wxELLIPSIZE_END, band.width);
    dc.DrawLabel(shown, band, alignment | wxALIGN_CENTER_VERTICAL);
}

} // namespace

CSimpleSplashWnd::CSimpleSplashWnd() = default;

bool CSimpleSplashWnd::Create(wxWindow* parent, const wxBitmap& picture) {
    bitmap = picture.IsOk() ? picture : GetSplashBitmap();
    const wxSize size = bitmap.IsOk() ? bitmap.GetSize() : wxSize(1, 1);
    // The work area: the display without panels and task bars.
    const int parentDisplay = parent ? wxDisplay::GetFromWindow(parent) : wxNOT_FOUND;
    const unsigned displayIndex = parentDisplay != wxNOT_FOUND ? static_cast<unsigned>(parentDisplay) : 0;
    const wxRect area = wxDisplay(displayIndex).GetClientArea();
    const wxPoint position(area.x + (area.width - size.x) / 2, area.y + (area.height - size.y) / 2);

    SetBackgroundStyle(wxBG_STYLE_PAINT);
    if (!wxFrame::Create(parent, wxID_ANY, "Velmora Splash", position, size,
                         wxBORDER_NONE | wxFRAME_NO_TASKBAR))
        return false;
    SetName("SimpleSplashWnd");
    // No SetClientSize: on GTK it shrinks a borderless frame to nothing when it is shown; without
    // border, menu or status bar the window size is the client size.
    SetCursor(wxCursor(wxCURSOR_WAIT));
    Bind(wxEVT_PAINT, &CSimpleSplashWnd::OnPaint, this);
    Bind(wxEVT_CLOSE_WINDOW, &CSimpleSplashWnd::OnClose, this);
    Show();
    Raise();
    RepaintNow();
    return true;
}

wxRect CSimpleSplashWnd::GetStatusRect() const {
    const wxSize size = GetClientSize();
    return wxRect(kSideMargin, size.y - 54, size.x - 2 * kSideMargin, 48);
}

wxRect CSimpleSplashWnd::GetVersionRect() const {
    const wxSize size = GetClientSize();
    return wxRect(kSideMargin, size.y - 48, size.x - 2 * kSideMargin, 48);
}

void CSimpleSplashWnd::SetStatusText(const wxString& text, int number) {
    if (number != 0 || text == statusText)
        return;
    statusText = text;
    RepaintNow();
}

void CSimpleSplashWnd::SetVersionText(const wxString& text) {
    versionText = text;
    RepaintNow();
}

void CSimpleSplashWnd::RepaintNow() {
    if (!IsShown())
        return;
    // Start-up runs on this thread and GTK 3 defers every repaint to its frame clock, so draw
    // straight onto the window, through a buffer so the text does not flicker.
    wxClientDC window(this);
    wxBufferedDC dc(&window, GetClientSize());
    Draw(dc);
}

void CSimpleSplashWnd::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    Draw(dc);
}

void CSimpleSplashWnd::Draw(wxDC& dc) {
    if (bitmap.IsOk())
        dc.DrawBitmap(bitmap, 0, 0, false);
    else
        dc.Clear();
    dc.SetFont(wxFont(wxFontInfo(wxSize(0, 14)).FaceName("Arial").Family(wxFONTFAMILY_SWISS)));
    dc.SetTextForeground(*wxWHITE);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    DrawBandText(dc, statusText, GetStatusRect(), wxALIGN_LEFT);
    DrawBandText(dc, versionText, GetVersionRect(), wxALIGN_RIGHT);
}

void CSimpleSplashWnd::OnClose(wxCloseEvent& event) {
    if (event.CanVeto()) {
        event.Veto();
        return;
    }
    Destroy();
}
