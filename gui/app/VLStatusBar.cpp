#include "app/VLStatusBar.h"

#include <algorithm>
#include <functional>
#include <utility>

#include <wx/button.h>
#include <wx/dcbuffer.h>
#include <wx/gauge.h>
#include <wx/slider.h>
#include <wx/time.h>

#include "app/CommandCatalogue.h"
#include "app/CommandIdMap.h"
#include "document/CommandIds.h"
#include "view/ViewMapping.h"

namespace {

// A small drawn button at an end of the zoom slider. Drawn, not a toolkit button: those will not
// shrink to a status bar's height.
class CZoomStepButton : public wxWindow {
public:
    CZoomStepButton(wxWindow* parent, const wxString& label, std::function<void()> press)
        : wxWindow(parent, wxID_ANY), press(std::move(press)) {
        SetLabel(label);
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxAutoBufferedPaintDC dc(this);
            dc.SetBackground(wxBrush(GetParent()->GetBackgroundColour()));
            dc.Clear();
            dc.SetFont(GetParent()->GetFont().Bold());
            dc.SetTextForeground(GetParent()->GetForegroundColour());
            dc.DrawLabel(GetLabel(), GetClientRect(), wxALIGN_CENTRE);
        });
        Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent&) { this->press(); });
        Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent&) { this->press(); });
    }

protected:
    wxSize DoGetBestClientSize() const override {
        return wxSize(GetTextExtent(GetLabel()).x + 10, GetCharHeight());
    }

private:
    std::function<void()> press;
};

} // namespace

CVLStatusBar::CVLStatusBar(wxWindow* parent) : wxStatusBar(parent, wxID_ANY, wxSTB_DEFAULT_STYLE) {
    SetName("StatusBar");
    // Panes sized to their longest texts: "Plane: 1000/1000", "10000x10000", "1000%".
    const int plane = GetTextExtent(" Plane: 1000/1000 ").x + 12;
    const int size = GetTextExtent("   10000x10000   ").x + 12;
    const int zoom = GetTextExtent(" 1000% ").x + 12;
    const int pixel = GetTextExtent(" x 10000, y 10000: R 65535 G 65535 B 65535 ").x + 12;
    const int cancel = GetTextExtent(" Cancel ").x + 24;
    const int stepButton = GetTextExtent(" + ").x + 12;
    const int widths[FIELD_COUNT] = {-1, pixel, plane, size, 160 + cancel, zoom, 140 + 2 * stepButton};
    SetFieldsCount(FIELD_COUNT, widths);
    // Window ids stop at 32767, so the slider reports through its event, not its id.
    slider = new wxSlider(this, wxID_ANY, 100, 0, 400, wxDefaultPosition, wxDefaultSize, wxSL_HORIZONTAL);
    slider->SetName("ZoomSlider");
    slider->SetToolTip("Zoom Slider");
    zoomOut = new CZoomStepButton(this, wxString::FromUTF8("\xE2\x88\x92"), [this] { StepZoom(-10); });
    zoomOut->SetName("ZoomOut");
    zoomOut->SetToolTip("Zoom Out");
    zoomIn = new CZoomStepButton(this, "+", [this] { StepZoom(10); });
    zoomIn->SetName("ZoomIn");
    zoomIn->SetToolTip("Zoom In");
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
    Bind(wxEVT_LEFT_DOWN, &CVLStatusBar::OnLeftDown, this);
    Bind(wxEVT_MOTION, &CVLStatusBar::OnMotion, this);
    Bind(wxEVT_LEAVE_WINDOW, &CVLStatusBar::OnLeave, this);
    PlaceControls();
}

wxRect CVLStatusBar::GetZoomPaneRect() const {
    wxRect rect;
    GetFieldRect(FIELD_ZOOM, rect);
    return rect;
}

void CVLStatusBar::StepZoom(int step) {
    // As if the slider had been moved: the frame routes the slider's command.
    const int value = std::max(slider->GetMin(), std::min(slider->GetMax(), slider->GetValue() + step));
    if (value == slider->GetValue())
        return;
    slider->SetValue(value);
    wxCommandEvent moved(wxEVT_SLIDER, slider->GetId());
    moved.SetEventObject(slider);
    moved.SetInt(value);
    slider->ProcessWindowEvent(moved);
}

void CVLStatusBar::OnLeftDown(wxMouseEvent& event) {
    event.Skip();
    if (!GetZoomPaneRect().Contains(event.GetPosition()))
        return;
    wxCommandEvent command(wxEVT_MENU, ToWxId(ID_VIEW_CUSTOM_ZOOM));
    command.SetEventObject(this);
    // After the click, so that the dialog does not start inside the mouse press.
    if (wxWindow* frame = GetParent())
        frame->GetEventHandler()->AddPendingEvent(command);
}

void CVLStatusBar::OnMotion(wxMouseEvent& event) {
    event.Skip();
    const bool over = GetZoomPaneRect().Contains(event.GetPosition());
    if (over == promptShown)
        return;
    if (over) {
        const CCommandInfo* command = FindCommand(ID_VIEW_CUSTOM_ZOOM);
        textBeforePrompt = GetStatusText(FIELD_MESSAGE);
        SetStatusText(command ? wxString(command->statusText) : wxString(), FIELD_MESSAGE);
    } else {
        SetStatusText(textBeforePrompt, FIELD_MESSAGE);
    }
    promptShown = over;
}

void CVLStatusBar::OnLeave(wxMouseEvent& event) {
    event.Skip();
    if (promptShown) {
        SetStatusText(textBeforePrompt, FIELD_MESSAGE);
        promptShown = false;
    }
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
        // The zoom-out and zoom-in buttons at its ends, the slider between at its natural height,
        // and at least as wide as that.
        const int buttonWidth = std::max(zoomOut->GetBestSize().x, zoomIn->GetBestSize().x);
        const int buttonHeight = std::min(rect.height, zoomOut->GetBestSize().y);
        const int least = slider->GetBestSize().y;
        const int sliderWidth = rect.width - 4 - 2 * buttonWidth;
        if (sliderWidth >= least && height >= least && buttonHeight >= 4) {
            const int top = rect.y + (rect.height - buttonHeight) / 2;
            zoomOut->SetSize(rect.x, top, buttonWidth, buttonHeight);
            slider->SetSize(rect.x + buttonWidth + 2, 0, sliderWidth, height);
            zoomIn->SetSize(rect.GetRight() + 1 - buttonWidth, top, buttonWidth, buttonHeight);
        }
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
