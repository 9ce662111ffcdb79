#include "app/VLStatusBar.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/slider.h>
#include <wx/time.h>

#include "document/CommandIds.h"
#include "view/ViewMapping.h"

CVLStatusBar::CVLStatusBar(wxWindow* parent) : wxStatusBar(parent, wxID_ANY, wxSTB_DEFAULT_STYLE) {
    SetName("StatusBar");
    // Panes sized to their longest texts: "Plane: 1000/1000", "10000x10000", "1000%".
    const int plane = GetTextExtent(" Plane: 1000/1000 ").x + 12;
    const int size = GetTextExtent("   10000x10000   ").x + 12;
    const int zoom = GetTextExtent(" 1000% ").x + 12;
    const int pixel = GetTextExtent(" x 10000, y 10000: R 65535 G 65535 B 65535 ").x + 12;
    const int cancel = GetTextExtent(" Cancel ").x + 24;
    const int widths[FIELD_COUNT] = {-1, pixel, plane, size, 160 + cancel, zoom, 140};
    SetFieldsCount(FIELD_COUNT, widths);
    // Window ids stop at 32767, so the slider reports through its event, not its id.
    slider = new wxSlider(this, wxID_ANY, 100, 0, 400, wxDefaultPosition, wxDefaultSize, wxSL_HORIZONTAL);
    slider->SetName("ZoomSlider");
    slider->SetToolTip("Zoom Slider");
    // Room for the slider at its natural height, and for the progress bar.
    SetMinHeight(std::max(FromDIP(30), slider->GetBestSize().y));
    gauge = new wxGauge(this, wxID_ANY, 100);
    gauge->SetName("ProgressBar");
    gauge->Hide();
    cancelButton = new wxButton(this, wxID_ANY, "Cancel", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    cancelButton->SetName("CancelProgress");
    cancelButton->Hide();
    SetFieldText(FIELD_ZOOM, "100%");
    Bind(wxEVT_SIZE, &CVLStatusBar::OnSize, this);
    PlaceControls();
}

void CVLStatusBar::ShowZoom(float zoom) {
    if (!slider)
        return;
    const int percent = CViewMapping::ZoomPercent(zoom);
    slider->SetValue(std::max(0, std::min(400, percent)));
    // No forced paint: on this toolkit it paints every waiting part of the window, the image
    // included, and a resize or an open shows the zoom several times in a row.
    SetFieldText(FIELD_ZOOM, CViewMapping::ZoomPaneText(zoom));
}

void CVLStatusBar::SetPlaneText(const std::wstring& text) {
    SetFieldText(FIELD_PLANE, text);
}
void CVLStatusBar::SetImageSizeText(const std::wstring& text) {
    SetFieldText(FIELD_SIZE, text);
}

void CVLStatusBar::SetPixelText(const std::wstring& text) {
    SetFieldText(FIELD_PIXEL, text);
}

bool CVLStatusBar::IsProgressShown() const {
    return gauge && gauge->IsShown();
}

void CVLStatusBar::SetFieldText(Field field, const wxString& text) {
    if (GetStatusText(field) != text)
        SetStatusText(text, field);
}

void CVLStatusBar::StartProgress(int minimum, int maximum) {
    progressMinimum = minimum;
    gauge->SetRange(std::max(1, maximum - minimum));
    gauge->SetValue(0);
    // Showing or hiding a control queues layout events and another idle pass: only on a change.
    if (!gauge->IsShown()) {
        gauge->Show();
        PlaceControls();
    }
    RepaintNow();
}

void CVLStatusBar::SetProgressPos(int position) {
    const int value = std::max(0, std::min(gauge->GetRange(), position - progressMinimum));
    if (value == gauge->GetValue())
        return;
    gauge->SetValue(value);
    // A scan steps once per file: paint at most every 40 ms, so ten thousand steps cost no time.
    const wxLongLong now = wxGetLocalTimeMillis();
    if (now - lastRepaint >= 40 || value == gauge->GetRange())
        RepaintNow();
}

void CVLStatusBar::SetProgressRange(int minimum, int maximum) {
    progressMinimum = minimum;
    gauge->SetRange(std::max(1, maximum - minimum));
    RepaintNow();
}

void CVLStatusBar::EndProgress() {
    if (!gauge->IsShown())
        return;
    gauge->Hide();
    cancelButton->Hide();
    RepaintNow();
}

void CVLStatusBar::ShowCancel(bool show) {
    cancelButton->Enable(show);
    if (cancelButton->IsShown() == show)
        return;
    cancelButton->Show(show);
    PlaceControls();
    RepaintNow();
}

void CVLStatusBar::RepaintNow() {
    lastRepaint = wxGetLocalTimeMillis();
    // The work runs on this thread: paint now, not when the loop gets back.
    Refresh();
    Update();
    gauge->Update();
}

void CVLStatusBar::OnSize(wxSizeEvent& event) {
    PlaceControls();
    event.Skip();
}

void CVLStatusBar::PlaceControls() {
    // A control is placed only once its pane has room for it: one squeezed below its least size
    // (as before the bar's first layout, when every pane is empty) makes the toolkit complain.
    const int height = GetClientSize().y;
    wxRect rect;
    if (slider && GetFieldRect(FIELD_SLIDER, rect)) {
        // Its natural height, and at least as wide as that.
        const int least = slider->GetBestSize().y;
        if (rect.width - 4 >= least && height >= least)
            slider->SetSize(rect.x + 2, 0, rect.width - 4, height);
    }
    if (gauge && GetFieldRect(FIELD_PROGRESS, rect)) {
        const int width = std::min(rect.width - 4, 150);
        const int barHeight = std::min(rect.height - 2, 22);
        if (width >= 8 && barHeight >= 4)
            gauge->SetSize(rect.x + 2, rect.y + (rect.height - barHeight) / 2, width, barHeight);
        if (cancelButton) {
            // Beside the bar, in the rest of its pane (shown only while background work runs).
            const int left = rect.x + 4 + std::max(width, 1);
            const int buttonWidth = rect.x + rect.width - left - 2;
            if (buttonWidth >= 8 && rect.height >= 4)
                cancelButton->SetSize(left, rect.y, buttonWidth, rect.height);
        }
    }
}
