/*
 * Edits a new image size either in pixels or in percent of the size at opening. widthValue and
 * heightValue hold the numbers as shown in the current unit, and initialWidth and initialHeight
 * hold the opening size. Typing reads the fields into the values and, when proportions are
 * constrained, rewrites the other field with ChangeValue, which raises no event and so starts no
 * loop. Switching unit converts both values. On OK, TransferDataFromWindow validates, and
 * GetNewWidth and GetNewHeight convert to pixels.
 */
#include "dialogs/ImageSizeDlg.h"

#include <climits>
#include <cmath>
#include <cstdint>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/gbsizer.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "dialogs/DialogFields.h"
#include "dialogs/VLNumberEdit.h"
#include "util/MessageService.h"

namespace {

// Saturates at the int bounds instead of wrapping.
int ClampToInt(long long value) {
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

int ClampToInt(double value) {
    // A NaN fails this test and becomes INT_MIN; e.g. 3e9 becomes INT_MAX, and in-range values
    // truncate toward zero.
    if (!(value > INT_MIN))
        return INT_MIN;
    if (!(value < INT_MAX))
        return INT_MAX;
    return static_cast<int>(value);
}

} // namespace

CImageSizeDlg::CImageSizeDlg(int width, int height, wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Image Size"), widthValue(width), heightValue(height), initialWidth(width),
      initialHeight(height) {
    SetName("ImageSizeDlg");
    auto* group = new wxStaticBoxSizer(wxVERTICAL, this, "Pixel Dimension:");
    wxWindow* box = group->GetStaticBox();
    auto* grid = new wxGridBagSizer(6, 8);
    grid->Add(new wxStaticText(box, wxID_ANY, "&Width:"), wxGBPosition(0, 0), wxDefaultSpan,
              wxALIGN_CENTER_VERTICAL);
    widthEdit = new CVLNumberEdit(box, wxID_ANY, wxString::Format("%d", width));
    widthEdit->SetName("width");
    grid->Add(widthEdit, wxGBPosition(0, 1), wxDefaultSpan, wxEXPAND);
    grid->Add(new wxStaticText(box, wxID_ANY, "&Height:"), wxGBPosition(1, 0), wxDefaultSpan,
              wxALIGN_CENTER_VERTICAL);
    heightEdit = new CVLNumberEdit(box, wxID_ANY, wxString::Format("%d", height));
    heightEdit->SetName("height");
    grid->Add(heightEdit, wxGBPosition(1, 1), wxDefaultSpan, wxEXPAND);
    // wxCB_SORT orders items by text, so the position says nothing about the unit; each item
    // carries its unit as client data, which OnUnit reads.
    unitChoice = new wxChoice(box, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxCB_SORT);
    unitChoice->SetName("unit");
    unitChoice->Append("Percent", reinterpret_cast<void*>(static_cast<intptr_t>(UNIT_PERCENT)));
    const int pixelItem =
        unitChoice->Append("Pixel", reinterpret_cast<void*>(static_cast<intptr_t>(UNIT_PIXELS)));
    unitChoice->SetSelection(pixelItem);
    grid->Add(unitChoice, wxGBPosition(0, 2), wxGBSpan(2, 1), wxALIGN_CENTER_VERTICAL);
    grid->AddGrowableCol(1, 1);
    group->Add(grid, wxSizerFlags().Expand().Border(wxALL, 6));

    constrainBox = new wxCheckBox(this, wxID_ANY, "&Constrain Proportions");
    constrainBox->SetName("constrain");
    // constrain starts true, so the box opens checked.
    constrainBox->SetValue(constrain);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(group, wxSizerFlags().Expand().Border(wxALL, 10));
    top->Add(constrainBox, wxSizerFlags().Border(wxLEFT | wxRIGHT | wxBOTTOM, 10));
    // The OK button runs TransferDataFromWindow; false from it keeps the dialog open.
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), wxSizerFlags().Expand().Border(wxALL & ~wxTOP, 10));
    SetSizerAndFit(top);
    CentreOnParent();

    // ChangeValue writes without change events, so these fire only for the user's typing.
    widthEdit->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnSideText(true); });
    heightEdit->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnSideText(false); });
    unitChoice->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnUnit(); });
    constrainBox->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnConstrain(); });
    widthEdit->SetFocus();
    widthEdit->SelectAll();
}

bool CImageSizeDlg::Run(wxWindow* parent, int& width, int& height) {
    CImageSizeDlg dialog(width, height, parent);
    // On Cancel the caller's width and height are left untouched.
    if (dialog.ShowModal() != wxID_OK)
        return false;
    width = dialog.GetNewWidth();
    height = dialog.GetNewHeight();
    return true;
}

bool CImageSizeDlg::TransferDataFromWindow() {
    int width = 0;
    int height = 0;
    // Any int passes here; pixel bounds are checked after conversion. The height is not read when
    // the width fails.
    if (!ReadIntegerField(widthEdit, "Width", width) || !ReadIntegerField(heightEdit, "Height", height))
        return false;
    // The members are set for a moment because GetNewWidth and GetNewHeight read them, and are
    // restored on refusal.
    const int previousWidth = widthValue;
    const int previousHeight = heightValue;
    widthValue = width;
    heightValue = height;
    // A picture needs at least one pixel each way, and a DICOM image holds at most 65535.
    const int newWidth = GetNewWidth();
    const int newHeight = GetNewHeight();
    // E.g. 50 percent of a 1-pixel width truncates to 0 and is refused.
    if (newWidth >= 1 && newHeight >= 1 && newWidth <= 65535 && newHeight <= 65535)
        return true;
    widthValue = previousWidth;
    heightValue = previousHeight;
    // A width in bounds blames the height; otherwise the width field gets the focus, even when
    // both are out.
    wxTextCtrl* bad = newWidth >= 1 && newWidth <= 65535 ? heightEdit : widthEdit;
    GetMessageService().ShowMessage(L"The new size must be from 1 to 65535 pixels in width and height.");
    bad->SetFocus();
    bad->SelectAll();
    return false;
}

int CImageSizeDlg::GetNewWidth() const {
    if (unit == UNIT_PIXELS)
        return widthValue;
    if (unit == UNIT_PERCENT)
        return PercentToPixels(initialWidth, widthValue);
    // Any other unit gives 0, which TransferDataFromWindow refuses.
    return 0;
}

int CImageSizeDlg::GetNewHeight() const {
    if (unit == UNIT_PIXELS)
        return heightValue;
    if (unit == UNIT_PERCENT)
        return PercentToPixels(initialHeight, heightValue);
    return 0;
}

int CImageSizeDlg::PercentToPixels(int initial, int percent) {
    // The double product avoids int overflow; e.g. 101 pixels at 50 percent is 50.5, truncated to
    // 50.
    return ClampToInt(std::trunc(static_cast<double>(initial) * percent / 100.0));
}

int CImageSizeDlg::PixelsToPercent(int initial, int pixels) {
    if (initial == 0)
        return 0;
    // Exact integer arithmetic: in floating point 3 of 10 pixels would round up to 31 percent.
    const long long numerator = static_cast<long long>(pixels) * 100;
    // Division truncates toward zero, so a positive remainder needs one more to round up: 1 pixel
    // of 3 gives 100 / 3 = 33 remainder 1, hence 34; with opposite signs truncation already is the
    // ceiling.
    long long quotient = numerator / initial;
    const bool sameSign = (numerator < 0) == (initial < 0);
    if (numerator % initial != 0 && sameSign)
        ++quotient;
    return ClampToInt(quotient);
}

int CImageSizeDlg::ProportionalValue(int value, int initialThis, int initialOther) {
    if (initialThis == 0)
        return 0;
    // The long long product avoids overflow; e.g. 200 with an initial 400 x 300 gives 200 x 300 /
    // 400 = 150.
    return ClampToInt(static_cast<long long>(value) * initialOther / initialThis);
}

int CImageSizeDlg::ConstrainedOther(int value, bool fromWidth) const {
    // In percent both sides share the same percentage.
    if (unit == UNIT_PERCENT)
        return value;
    return fromWidth ? ProportionalValue(value, initialWidth, initialHeight)
                     : ProportionalValue(value, initialHeight, initialWidth);
}

void CImageSizeDlg::ReadFields() {
    int value = 0;
    if (ParseInteger(widthEdit->GetValue(), value))
        widthValue = value;
    if (ParseInteger(heightEdit->GetValue(), value))
        heightValue = value;
}

void CImageSizeDlg::WriteField(CVLNumberEdit* edit, int value) {
    const wxString text = wxString::Format("%d", value);
    // Writing only on a difference leaves the caret and selection of an unchanged field alone.
    if (edit->GetValue() != text)
        edit->ChangeValue(text);
}

void CImageSizeDlg::OnSideText(bool widthChanged) {
    int value = 0;
    // A field being retyped (empty, or with a separator) is left alone until it holds a number.
    if (!ParseInteger((widthChanged ? widthEdit : heightEdit)->GetValue(), value))
        return;
    // Both fields are read, so the other side also picks up any number typed in it.
    ReadFields();
    if (!constrain)
        return;
    if (widthChanged) {
        heightValue = ConstrainedOther(widthValue, true);
        WriteField(heightEdit, heightValue);
    } else {
        widthValue = ConstrainedOther(heightValue, false);
        WriteField(widthEdit, widthValue);
    }
}

void CImageSizeDlg::OnUnit() {
    const int selection = unitChoice->GetSelection();
    if (selection == wxNOT_FOUND)
        return;
    const int newUnit = static_cast<int>(reinterpret_cast<intptr_t>(unitChoice->GetClientData(selection)));
    if (newUnit == unit)
        return;
    // Takes the latest text before converting it.
    ReadFields();
    if (newUnit == UNIT_PIXELS) {
        // E.g. 50 percent of 640 gives 320; going back, 320 of 640 gives 50 percent.
        widthValue = PercentToPixels(initialWidth, widthValue);
        heightValue = PercentToPixels(initialHeight, heightValue);
    } else {
        widthValue = PixelsToPercent(initialWidth, widthValue);
        heightValue = PixelsToPercent(initialHeight, heightValue);
    }
    unit = newUnit;
    WriteField(widthEdit, widthValue);
    WriteField(heightEdit, heightValue);
}

void CImageSizeDlg::OnConstrain() {
    // Checking the box re-derives the height from the width; unchecking leaves both fields as they
    // are.
    ReadFields();
    constrain = constrainBox->GetValue();
    if (constrain) {
        heightValue = ConstrainedOther(widthValue, true);
        WriteField(heightEdit, heightValue);
    }
}
