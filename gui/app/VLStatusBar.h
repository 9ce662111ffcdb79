#pragma once

#include <string>

#include <wx/longlong.h>
#include <wx/statusbr.h>

#include "model/Progress.h"

class wxButton;
class wxGauge;
class wxSlider;

// The main frame's status bar: the pixel-value, plane and image-size panes, the zoom pane and slider, and the
// progress bar that long operations add while they run.
class CVLStatusBar : public wxStatusBar, public IProgressHost {
public:
    enum Field {
        FIELD_MESSAGE,
        FIELD_PIXEL,
        FIELD_PLANE,
        FIELD_SIZE,
        FIELD_PROGRESS,
        FIELD_ZOOM,
        FIELD_SLIDER,
        FIELD_COUNT
    };

    explicit CVLStatusBar(wxWindow* parent);

    // The zoom pane ("156%") and slider position for a zoom factor.
    void ShowZoom(float zoom);
    void SetPlaneText(const std::wstring& text);
    void SetImageSizeText(const std::wstring& text);
    // The pane that shows the column, row and value under the cursor; empty off the image.
    void SetPixelText(const std::wstring& text);
    wxSlider* GetZoomSlider() const { return slider; }
    // The buttons at the slider's ends: one step of 10% out or in, as a move of the slider.
    wxWindow* GetZoomOutButton() const { return zoomOut; }
    wxWindow* GetZoomInButton() const { return zoomIn; }
    // The zoom pane's rectangle; a click there asks for the Custom Zoom dialog.
    wxRect GetZoomPaneRect() const;
    wxGauge* GetProgressBar() const { return gauge; }
    // The button beside the progress bar that stops work running in the background.
    wxButton* GetCancelButton() const { return cancelButton; }
    // Shows the Cancel button (enabled) or hides it.
    void ShowCancel(bool show);
    // Whether a progress bar is shown.
    bool IsProgressShown() const;

    // IProgressHost: the gauge appears on Start and goes on End; each change repaints at once,
    // since the work runs on this thread.
    void StartProgress(int minimum, int maximum) override;
    void SetProgressPos(int position) override;
    void SetProgressRange(int minimum, int maximum) override;
    void EndProgress() override;

private:
    void OnSize(wxSizeEvent& event);
    // A click on the zoom pane sends "&Custom Zoom..." to the frame; the pointer over it shows the
    // pane's prompt in the message pane.
    void OnLeftDown(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeave(wxMouseEvent& event);
    void StepZoom(int step);
    void PlaceControls();
    void SetFieldText(Field field, const wxString& text);
    void RepaintNow();

    wxSlider* slider = nullptr;
    wxWindow* zoomOut = nullptr;
    wxWindow* zoomIn = nullptr;
    // The message pane's text before the zoom pane's prompt replaced it.
    bool promptShown = false;
    wxString textBeforePrompt;
    wxGauge* gauge = nullptr;
    wxButton* cancelButton = nullptr;
    int progressMinimum = 0;
    wxLongLong lastRepaint = 0;
};
