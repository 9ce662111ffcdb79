#pragma once

#include <functional>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/Graphics.h"
#include "imaging/LabelPlacement.h"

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
// labels in the overlay font at 8 points with a dark outline, placed beside the end point, vertex
// or box, clear of the handles and the shape and inside the drawing area. Colours and font are
// read from the settings at every call, so a changed option shows at the next paint. Without a
// device context nothing is drawn.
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

    // A label whose box has its top-left corner at (x, y) in window pixels: the text left-aligned,
    // "\n" breaking lines, in the label colour with a one-pixel dark outline, on a transparent
    // background.
    void DrawLabel(int x, int y, const std::wstring& text);
    // The box a label takes: the text and its outline.
    LabelBox MeasureLabel(const std::wstring& text);

    // The area labels are kept inside (the viewport); empty for the whole device context.
    void SetLabelArea(const LabelBox& area) { labelArea = area; }
    // Boxes labels keep off where there is room (the overlay's text blocks).
    void SetLabelAvoid(std::vector<LabelBox> boxes) { labelAvoid = std::move(boxes); }
    // The screen's pixels per inch the 8-point labels are scaled for; 0 for the device context's.
    void SetPixelsPerInch(int value) { pixelsPerInch = value; }

    // Between these two calls labels wait, so that they come over every shape; EndLabels draws
    // them, those whose measurement `raised` names last, over the others.
    void BeginLabels();
    void EndLabels(const std::function<bool(const void*)>& raised = {});

    // What was drawn since ClearDrawn: each label's box and measurement, each handle's box.
    struct DrawnLabel {
        LabelBox box;
        const void* owner;
        std::wstring text;
    };
    const std::vector<DrawnLabel>& GetDrawnLabels() const { return drawnLabels; }
    const std::vector<LabelBox>& GetDrawnHandles() const { return drawnHandles; }
    void ClearDrawn();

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
    // Places the label of `owner` beside `anchor`, towards `away`, clear of `obstacles` (its
    // handles, and first the shape's own box when `firstIsShape`); drawn at once, or placed and
    // drawn at EndLabels while labels wait.
    void PlaceLabel(const void* owner, const std::wstring& text, const LabelBox& anchor, Point away,
                    const std::vector<LabelBox>& obstacles, bool firstIsShape = false);
    LabelBox LabelArea() const;
    int LabelPixelsPerInch() const;

    wxDC* dc = nullptr;
    LabelBox labelArea;
    std::vector<LabelBox> labelAvoid;
    int pixelsPerInch = 0;
    bool labelsWait = false;
    struct WaitingLabel {
        const void* owner;
        std::wstring text;
        LabelBox anchor;
        Point away;
        std::vector<LabelBox> obstacles;
        bool firstIsShape;
    };
    std::vector<WaitingLabel> waitingLabels;
    std::vector<DrawnLabel> drawnLabels;
    std::vector<LabelBox> drawnHandles;
    // Kept from paint to paint, so stepping through images allocates nothing per picture.
    std::vector<unsigned char> frameSamples;
    std::vector<uint32_t> picture;
    std::vector<CSampleTap> columnTaps;
    std::vector<CSampleTap> rowTaps;
    std::vector<CBoxSpan> columnSpans;
    std::vector<CBoxSpan> rowSpans;
};
