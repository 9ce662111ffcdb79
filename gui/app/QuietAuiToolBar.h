#pragma once

#include <wx/aui/auibar.h>

// An AUI tool bar that lays out its tools when resized without painting at once. wxAuiToolBar
// forces a paint on every size change, and on GTK 3 that paints every waiting part of the window, the
// image included: a new tab's first layout painted the whole window once per tool bar.
class CQuietAuiToolBar : public wxAuiToolBar {
public:
    CQuietAuiToolBar(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size,
                     long style);

    // Within a resize, the refresh asked for waits for the window's next paint.
    void Update() override;

private:
    void OnResized(wxSizeEvent& event);

    bool resizing = false;
};
