#pragma once

#include <wx/bitmap.h>
#include <wx/frame.h>

// The start-up splash: a borderless window exactly as large as the splash picture, centred on the
// display's work area, with a status line at the bottom left and the version at the bottom right.
// Start-up runs on the user-interface thread, so a text change repaints at once. The window refuses
// to be closed by the user; its owner destroys it.
class wxDC;

class CSimpleSplashWnd : public wxFrame {
public:
    CSimpleSplashWnd();

    // Creates and shows the window with `bitmap` (the splash picture when null is passed).
    bool Create(wxWindow* parent, const wxBitmap& bitmap = wxNullBitmap);

    // The status line ("Initializing ..." at first). Only `number` 0 exists.
    void SetStatusText(const wxString& text, int number = 0) override;
    void SetVersionText(const wxString& text);
    wxString GetStatusText() const { return statusText; }
    wxString GetVersionText() const { return versionText; }

    // The bands the two texts are drawn in, in client coordinates.
    wxRect GetStatusRect() const;
    wxRect GetVersionRect() const;

private:
    void OnPaint(wxPaintEvent& event);
    void OnClose(wxCloseEvent& event);
    void RepaintNow();
    void Draw(wxDC& dc);

    wxBitmap bitmap;
    wxString statusText = "Initializing ...";
    wxString versionText;
};
