#include "app/QuietAuiToolBar.h"

CQuietAuiToolBar::CQuietAuiToolBar(wxWindow* parent, wxWindowID id, const wxPoint& position,
                                   const wxSize& size, long style)
    : wxAuiToolBar(parent, id, position, size, style) {
    // Bound handlers come before the class's own table, which therefore does not see the event again.
    Bind(wxEVT_SIZE, &CQuietAuiToolBar::OnResized, this);
}

void CQuietAuiToolBar::Update() {
    if (!resizing)
        wxAuiToolBar::Update();
}

void CQuietAuiToolBar::OnResized(wxSizeEvent& event) {
    resizing = true;
    wxAuiToolBar::OnSize(event);
    resizing = false;
}
