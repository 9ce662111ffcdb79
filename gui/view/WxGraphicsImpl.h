#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/Graphics.h"

class wxDC;
class wxImage;
class wxRect;
class CPicture;

// Which two source pixels a window pixel of an enlarged picture lies between, and the weight (of 256)
// of the second.
struct CSampleTap {
    int first;
    int second;
    int weight;
};

// The source pixels [first, last) a window pixel of a reduced picture covers: at least one.
struct CBoxSpan {
    int first;
    int last;
};

// The drawing back-end on a wxDC (the view's back buffer, a printed page): images with a
// high-quality stretch, measurements as unfilled one-pixel outlines, handles as small circles and
// labels in the overlay font at 8 points. Colours and font are read from the settings at every
// call, so a changed option shows at the next paint. Without a device context nothing is drawn.
class CWxGraphicsImpl : public CGraphicsImpl {
public:
    CWxGraphicsImpl() = default;
    explicit CWxGraphicsImpl(wxDC& target) : dc(&target) {}
    ~CWxGraphicsImpl() override;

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
    // 8-bit samples, grey (one channel) or RGB (three), `stride` bytes a row.
    struct CSamples {
        const unsigned char* data;
        int width;
        int height;
        int channels;
        size_t stride;
    };
    // Stretches the samples into the target (window coordinates): averaged when reduced,
    // interpolated when enlarged.
    void DrawSamples(const CSamples& source, const RectF& target);
    // The part `shown` of the samples stretched over `box` into `picture`.
    void StretchSamples(const CSamples& source, const wxRect& box, const wxRect& shown);
    // A segment in the line colour; the end point is not drawn, as with any wxDC line.
    void DrawSegment(int x1, int y1, int x2, int y2);

    wxDC* dc = nullptr;
    // Kept from paint to paint, so stepping through images allocates nothing per picture.
    std::vector<unsigned char> frameSamples;
    std::vector<uint32_t> picture;
    std::vector<CSampleTap> columnTaps;
    std::vector<CSampleTap> rowTaps;
    std::vector<CBoxSpan> columnSpans;
    std::vector<CBoxSpan> rowSpans;
};
