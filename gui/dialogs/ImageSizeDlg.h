#pragma once

#include <wx/dialog.h>

class wxCheckBox;
class wxChoice;
class CVLNumberEdit;

// "Image Size": the new pixel size of the current image, entered in pixels or in percent of the
// current size, optionally keeping the proportions. The result is always read in pixels.
class CImageSizeDlg : public wxDialog {
public:
    enum Unit : int { UNIT_PERCENT = 0, UNIT_PIXELS = 1 };

    // `width`, `height`: the current size in pixels.
    CImageSizeDlg(int width, int height, wxWindow* parent);

    // Filled with the current size; on OK the new size in pixels.
    static bool Run(wxWindow* parent, int& width, int& height);

    // Reads both fields; a field that holds no integer is refused with a message naming it.
    bool TransferDataFromWindow() override;

    // The result in pixels: the value itself in pixels, the initial size x value / 100 (truncated)
    // in percent.
    int GetNewWidth() const;
    int GetNewHeight() const;

    int GetUnit() const { return unit; }
    bool IsConstrained() const { return constrain; }

    // Conversions of one value; a zero initial size gives 0.
    // Percent to pixels: initial x percent / 100, truncated.
    static int PercentToPixels(int initial, int percent);
    // Pixels to percent: the smallest integer not below pixels / initial x 100.
    static int PixelsToPercent(int initial, int pixels);
    // The other side that keeps the initial proportions: value x initialOther / initialThis, truncated.
    static int ProportionalValue(int value, int initialThis, int initialOther);

private:
    void OnSideText(bool widthChanged);
    void OnUnit();
    void OnConstrain();
    // Reads the fields into the values; a field without an integer keeps its value.
    void ReadFields();
    void WriteField(CVLNumberEdit* edit, int value);
    // The other side for `value` on this side under the current unit and constraint.
    int ConstrainedOther(int value, bool fromWidth) const;

    int widthValue;
    int heightValue;
    bool constrain = true;
    int initialWidth;
    int initialHeight;
    int unit = UNIT_PIXELS;

    CVLNumberEdit* widthEdit = nullptr;
    CVLNumberEdit* heightEdit = nullptr;
    wxChoice* unitChoice = nullptr;
    wxCheckBox* constrainBox = nullptr;
};
