#pragma once

#include <string>

class CBaseObject;
class CDCMImageObject;

// The four blocks of text the image view writes over a DICOM image: patient (top left), place and
// equipment (top right), series and acquisition (bottom left), window and zoom (bottom right).
// Lines are joined with "\n"; empty attributes leave empty lines. Anything but a DICOM image has
// no overlay.
class COverlayText {
public:
    COverlayText() = default;
    // The blocks of `image` shown at `zoom` window pixels per image pixel.
    COverlayText(CDCMImageObject& image, float zoom);
    // The blocks of the view's current object; empty unless it is a DICOM image that is shown.
    static COverlayText Of(CBaseObject* object, float zoom);
    // Why the view's current object cannot be shown, to be written centred in the view instead of it
    // ("No pixel data (Structured Report)", "Cannot decode: ...", "File is missing: ..."); empty when
    // it is shown. Never loads: the document loads the object when it becomes current.
    static std::wstring CannotShowReason(CBaseObject* object);

    // False for the empty overlay of a non-DICOM object.
    bool IsPresent() const { return present; }
    const std::wstring& GetTopLeft() const { return topLeft; }
    const std::wstring& GetTopRight() const { return topRight; }
    const std::wstring& GetBottomLeft() const { return bottomLeft; }
    const std::wstring& GetBottomRight() const { return bottomRight; }

    // A number with two decimals ("%0.2f"), and a zoom as truncated percent ("%d").
    static std::wstring FormatNumber(double value);
    static std::wstring FormatZoom(float zoom);

private:
    bool present = false;
    std::wstring topLeft;
    std::wstring topRight;
    std::wstring bottomLeft;
    std::wstring bottomRight;
};
