#pragma once

#include <string>

#include "imaging/Graphics.h"

class wxDC;
class wxImage;
class CPicture;

// The drawing back-end on a wxDC (the view's back buffer, a printed page): images with a
// high-quality stretch, measurements as unfilled one-pixel outlines, handles as small circles and
// labels in the overlay font at 8 points. Colours and font are read from the settings at every
// call, so a changed option shows at the next paint. Without a device context nothing is drawn.
class CWxGraphicsImpl : public CGraphicsImpl {
public:
    CWxGraphicsImpl() = default;
    explicit CWxGraphicsImpl(wxDC& target) : dc(&target) {}

    // The device context to draw on; not owned, null to draw nowhere.
    void SetDC(wxDC* target) { dc = target; }
    wxDC* GetDC() const { return dc; }

    bool DrawDicomImage(const std::shared_ptr<DicomImage>& image, unsigned frame,
                        const RectF& target) override;
    bool DrawBitmap(const std::shared_ptr<CPicture>& bitmap, const RectF& target) override;
    bool DrawRectObject(const CMRectObject& object) override;
    bool DrawEllipseObject(const CMEllipseObject& object) override;
    bool DrawDistanceObject(const CMDistanceObject& object) override;
    bool DrawCalibrationObject(const CMCalibrateObject& object) override;
    bool DrawAngleObject(const CMAngleObject& object) override;
    bool DrawHandles(std::vector<Point> points) override;

    // Text at (x, y) in window pixels, left- and top-aligned, "\n" breaking lines, in the label
    // colour on a transparent background.
    void DrawLabel(int x, int y, const std::wstring& text);

private:
    // Stretches the picture into the target (window coordinates): averaged when reduced,
    // interpolated when enlarged.
    void DrawPicture(const wxImage& picture, const RectF& target);
    // A segment in the line colour; the end point is not drawn, as with any wxDC line.
    void DrawSegment(int x1, int y1, int x2, int y2);

    wxDC* dc = nullptr;
};
