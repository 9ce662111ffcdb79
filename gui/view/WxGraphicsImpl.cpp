/*
 * Draws pictures and measurement overlays on a wxWidgets device context. DICOM frames and bitmaps
 * are brought to one sample layout and resampled in software for just the visible part of the
 * target box: box averaging when shrinking, bilinear when enlarging. The result goes onto a cairo
 * surface or, failing that, a bitmap. Measurement shapes draw their lines, then place a label
 * through CLabelPlacement that avoids handles, shapes and labels already drawn. Between
 * BeginLabels and EndLabels the labels are held back and placed together, selected ones first.
 * drawnLabels collects placed labels for later ones to avoid, and ClearDrawn empties it.
 */
#include "view/WxGraphicsImpl.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <cairo.h>
#include <dcmtk/dcmimgle/dcmimage.h>
#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/graphics.h>
#include <wx/image.h>

#include "annotation/MAngleObject.h"
#include "annotation/MCalibrateObject.h"
#include "annotation/MDistanceObject.h"
#include "annotation/MEllipseObject.h"
#include "annotation/MRectObject.h"
#include "app/VLSetting.h"
#include "picture/Picture.h"
#include "view/CrispShapes.h"
#include "view/ViewportPainter.h"
#include "view/WxPicture.h"

namespace {
// Colours are stored with red in the lowest byte.
wxColour ToColour(uint32_t color) {
    // Byte 0 is red, byte 1 green and byte 2 blue; the top byte is ignored. For example,
    // 0x00FF8040 gives red 0x40, green 0x80, blue 0xFF.
    return wxColour(static_cast<unsigned char>(color & 0xFF), static_cast<unsigned char>((color >> 8) & 0xFF),
                    static_cast<unsigned char>((color >> 16) & 0xFF));
}

CAnnotationColors AnnotationColors() {
    const auto settings = GetSettings();
    // Without settings, the default colours are used.
    return settings ? settings->GetAnnotationColors() : CAnnotationColors();
}

// The family bits of a Windows pitch-and-family byte.
wxFontFamily FamilyOf(int pitchAndFamily) {
    // Only the upper four bits count. The pitch bits are dropped, and any unlisted family falls
    // back to the default.
    switch (pitchAndFamily & 0xF0) {
    case 0x10:
        return wxFONTFAMILY_ROMAN;
    case 0x20:
        return wxFONTFAMILY_SWISS;
    case 0x30:
        return wxFONTFAMILY_MODERN;
    case 0x40:
        return wxFONTFAMILY_SCRIPT;
    case 0x50:
        return wxFONTFAMILY_DECORATIVE;
    default:
        return wxFONTFAMILY_DEFAULT;
    }
}

// The overlay font at 8 points on a device of `pixelsPerInch`.
wxFont LabelFont(int pixelsPerInch) {
    const auto settings = GetSettings();
    const CCharFormat format = settings ? settings->GetOverlayFormat() : CCharFormat();
    // Eight points are 8/72 inch, so the pixel height is 8 × ppi / 72 rounded, e.g. 11 at 96 ppi,
    // and never below 1. A width of 0 lets the font choose it.
    wxFontInfo info(wxSize(0, std::max(1, static_cast<int>(std::lround(8.0 * pixelsPerInch / 72)))));
    info.Family(FamilyOf(format.pitchAndFamily))
        .Bold((format.effects & CHARFORMAT_BOLD) != 0)
        .Italic((format.effects & CHARFORMAT_ITALIC) != 0)
        .Underlined((format.effects & CHARFORMAT_UNDERLINE) != 0)
        .Strikethrough((format.effects & CHARFORMAT_STRIKEOUT) != 0);
    // An empty face name leaves the choice of face to the family.
    if (!format.faceName.empty())
        info.FaceName(wxString(format.faceName));
    return wxFont(info);
}

// Taps for `count` window pixels from `start`, for a picture of `sourceCount` pixels stretched over
// `extent` window pixels from `origin`. Pixel centres are matched, so the picture stays registered
// with whatever is drawn over it in the same coordinates.
void SampleTaps(std::vector<CSampleTap>& taps, int start, int count, int origin, int extent,
                int sourceCount) {
    taps.resize(static_cast<size_t>(count));
    const double scale = static_cast<double>(sourceCount) / extent;
    for (int i = 0; i < count; ++i) {
        // Maps the window pixel's centre into source coordinates. For example, sourceCount 4 over
        // extent 8 from origin 0: pixel 3 gives 3.5 × 0.5 − 0.5 = 1.25, so taps 1 and 2 with
        // weight 64 of 256.
        double u = (start + i - origin + 0.5) * scale - 0.5;
        // Clamping repeats the edge pixels, e.g. pixel 0 gives −0.25 and takes source pixel 0
        // whole.
        u = std::clamp(u, 0.0, static_cast<double>(sourceCount - 1));
        const int first = static_cast<int>(u);
        // The second tap is capped at the last pixel; there u equals first, so the weight is 0.
        const int second = std::min(first + 1, sourceCount - 1);
        taps[static_cast<size_t>(i)] = {first, second, static_cast<int>(std::lround((u - first) * 256))};
    }
}

// Splits sourceCount pixels among count window pixels as evenly as integer division allows, e.g.
// 10 over 3 gives [0,3), [3,6), [6,10).
void BoxSpans(std::vector<CBoxSpan>& spans, int count, int sourceCount) {
    spans.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        // The product is taken in 64 bits so that a large index times a large source size cannot
        // overflow.
        const int first = static_cast<int>(static_cast<int64_t>(i) * sourceCount / count);
        const int last = static_cast<int>(static_cast<int64_t>(i + 1) * sourceCount / count);
        // Each span holds at least one pixel, so the averaging never divides by zero.
        spans[static_cast<size_t>(i)] = {first, std::max(first + 1, last)};
    }
}

inline uint32_t Rgb24(unsigned red, unsigned green, unsigned blue) {
    // Fills the top byte and packs red, green and blue below it, the order cairo's RGB24 words
    // use.
    return 0xFF000000u | (red << 16) | (green << 8) | blue;
}

inline unsigned Blend(const unsigned char* upper, const unsigned char* lower, size_t a, size_t b,
                      int columnWeight, int rowWeight) {
    // Each weight is out of 256, so the row sums reach 255 × 256 and the final blend 255 × 65536.
    // Adding 32768 rounds the 16-bit shift to nearest, e.g. values 0 and 200 at weight 128 on both
    // rows give 100.
    const int top = upper[a] * (256 - columnWeight) + upper[b] * columnWeight;
    const int bottom = lower[a] * (256 - columnWeight) + lower[b] * columnWeight;
    return static_cast<unsigned>((top * (256 - rowWeight) + bottom * rowWeight + 32768) >> 16);
}

cairo_t* CairoOf(wxDC& dc) {
    // The native context is used as a cairo context. A device context without a graphics context
    // gives null, which sends drawing down the bitmap path.
    wxGraphicsContext* context = dc.GetGraphicsContext();
    return context ? static_cast<cairo_t*>(context->GetNativeContext()) : nullptr;
}

// A window rectangle from corner coordinates in either order.
wxRect NormalRect(int left, int top, int right, int bottom) {
    // For example, corners (10, 20) and (4, 8) give x 4, y 8, width 6, height 12. The width is the
    // plain difference, not counting both ends.
    return wxRect(std::min(left, right), std::min(top, bottom), std::abs(right - left),
                  std::abs(bottom - top));
}
} // namespace

CWxGraphicsImpl::~CWxGraphicsImpl() = default;

void CWxGraphicsImpl::StretchSamples(const CSamples& source, const wxRect& box, const wxRect& shown) {
    // The buffer holds only the shown part, filled row by row, so its row stride is shown.width
    // pixels.
    picture.resize(static_cast<size_t>(shown.width) * static_cast<size_t>(shown.height));
    uint32_t* out = picture.data();
    const int channels = source.channels;
    // Averaging is used only when the box shrinks the source on both axes. A box larger on either
    // axis goes to bilinear sampling.
    if (box.width <= source.width && box.height <= source.height) {
        // Reduced: each window pixel averages the source pixels it covers.
        BoxSpans(columnSpans, box.width, source.width);
        BoxSpans(rowSpans, box.height, source.height);
        // Spans cover the whole box, so x and y are offsets into the box, starting where the shown
        // part begins.
        for (int y = shown.y - box.y; y < shown.GetBottom() + 1 - box.y; ++y) {
            const CBoxSpan& row = rowSpans[static_cast<size_t>(y)];
            for (int x = shown.x - box.x; x < shown.GetRight() + 1 - box.x; ++x) {
                const CBoxSpan& column = columnSpans[static_cast<size_t>(x)];
                unsigned sums[3] = {0, 0, 0};
                for (int j = row.first; j < row.last; ++j) {
                    const unsigned char* line = source.data + static_cast<size_t>(j) * source.stride;
                    for (int i = column.first; i < column.last; ++i)
                        for (int c = 0; c < channels; ++c)
                            sums[c] += line[static_cast<size_t>(i) * channels + c];
                }
                const unsigned count =
                    static_cast<unsigned>((row.last - row.first) * (column.last - column.first));
                // Adding half the pixel count rounds the average to nearest, e.g. a sum of 5 over
                // 2 pixels gives 3.
                const unsigned half = count / 2;
                if (channels == 1) {
                    const unsigned grey = (sums[0] + half) / count;
                    *out++ = Rgb24(grey, grey, grey);
                } else {
                    *out++ =
                        Rgb24((sums[0] + half) / count, (sums[1] + half) / count, (sums[2] + half) / count);
                }
            }
        }
        return;
    }
    // Enlarged: bilinear interpolation between source pixels.
    SampleTaps(columnTaps, shown.x, shown.width, box.x, box.width, source.width);
    SampleTaps(rowTaps, shown.y, shown.height, box.y, box.height, source.height);
    for (const CSampleTap& row : rowTaps) {
        // Each output row blends the upper and lower source rows by the row's weight.
        const unsigned char* upper = source.data + static_cast<size_t>(row.first) * source.stride;
        const unsigned char* lower = source.data + static_cast<size_t>(row.second) * source.stride;
        if (channels == 1) {
            for (const CSampleTap& column : columnTaps) {
                const unsigned grey = Blend(upper, lower, static_cast<size_t>(column.first),
                                            static_cast<size_t>(column.second), column.weight, row.weight);
                *out++ = Rgb24(grey, grey, grey);
            }
            continue;
        }
        for (const CSampleTap& column : columnTaps) {
            // Colour samples are interleaved, three bytes per pixel.
            const size_t a = static_cast<size_t>(column.first) * 3;
            const size_t b = static_cast<size_t>(column.second) * 3;
            *out++ = Rgb24(Blend(upper, lower, a, b, column.weight, row.weight),
                           Blend(upper, lower, a + 1, b + 1, column.weight, row.weight),
                           Blend(upper, lower, a + 2, b + 2, column.weight, row.weight));
        }
    }
}

void CWxGraphicsImpl::DrawSamples(const CSamples& source, const RectF& target) {
    int left = 0, top = 0, right = 0, bottom = 0;
    // The target's corners may come in either order; NormalRect sorts them.
    target.ToIntRect(left, top, right, bottom);
    const wxRect box = NormalRect(left, top, right, bottom);
    if (box.IsEmpty() || source.width <= 0 || source.height <= 0)
        return;
    // Only the part the device context shows is computed, so a high zoom costs no more than the
    // window's size.
    wxRect shown = box;
    wxCoord clipX = 0, clipY = 0, clipWidth = 0, clipHeight = 0;
    dc->GetClippingBox(&clipX, &clipY, &clipWidth, &clipHeight);
    // With no clipping region, the whole device context counts as visible.
    if (clipWidth > 0 && clipHeight > 0)
        shown.Intersect(wxRect(clipX, clipY, clipWidth, clipHeight));
    else
        shown.Intersect(wxRect(wxPoint(0, 0), dc->GetSize()));
    if (shown.IsEmpty())
        return;
    StretchSamples(source, box, shown);
    // The stretched pixels go straight onto the drawing library's surface: no bitmap is made for
    // each paint. Other device contexts (a printer's) get a bitmap.
    if (cairo_t* cairo = CairoOf(*dc)) {
        // The surface wraps picture without copying it, at four bytes per pixel. It is destroyed
        // before return, while the buffer still lives.
        cairo_surface_t* surface = cairo_image_surface_create_for_data(
            reinterpret_cast<unsigned char*>(picture.data()), CAIRO_FORMAT_RGB24, shown.width, shown.height,
            shown.width * 4);
        if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
            cairo_save(cairo);
            // SOURCE replaces the destination pixels instead of blending with them. NEAREST stops
            // cairo from filtering pixels that are already one per window pixel.
            cairo_set_operator(cairo, CAIRO_OPERATOR_SOURCE);
            cairo_set_source_surface(cairo, surface, shown.x, shown.y);
            cairo_pattern_set_filter(cairo_get_source(cairo), CAIRO_FILTER_NEAREST);
            cairo_rectangle(cairo, shown.x, shown.y, shown.width, shown.height);
            cairo_fill(cairo);
            cairo_restore(cairo);
            cairo_surface_destroy(surface);
            return;
        }
        // A surface that could not be made is still destroyed, and the bitmap path draws instead.
        cairo_surface_destroy(surface);
    }
    // Passing false skips clearing the image, since every byte is written below from the packed
    // pixels, red first.
    wxImage image(shown.width, shown.height, false);
    if (!image.IsOk())
        return;
    unsigned char* out = image.GetData();
    for (uint32_t pixel : picture) {
        *out++ = static_cast<unsigned char>(pixel >> 16);
        *out++ = static_cast<unsigned char>(pixel >> 8);
        *out++ = static_cast<unsigned char>(pixel);
    }
    dc->DrawBitmap(wxBitmap(image), shown.x, shown.y);
}

// Fails without a device context or image, or when DCMTK yields no output for the frame.
bool CWxGraphicsImpl::DrawDicomImage(const std::shared_ptr<DicomImage>& image, unsigned frame,
                                     const RectF& target) {
    if (!dc || !image)
        return false;
    // DCMTK writes the frame's display values into a buffer kept from paint to paint.
    const unsigned long size = image->getOutputDataSize(8);
    const int width = static_cast<int>(image->getWidth());
    const int height = static_cast<int>(image->getHeight());
    if (size == 0 || width <= 0 || height <= 0)
        return false;
    frameSamples.resize(size);
    // The final 0 asks DCMTK for interleaved rather than planar colour samples, which matches the
    // three-bytes-per-pixel reads in StretchSamples.
    if (!image->getOutputData(frameSamples.data(), size, 8, frame, 0))
        return false;
    const int channels = image->isMonochrome() ? 1 : 3;
    // Checks that the buffer holds width × height × channels bytes before rows of width × channels
    // are read from it.
    if (static_cast<unsigned long>(width) * static_cast<unsigned long>(height) * channels > size)
        return false;
    // Rows are packed without padding, so the stride is width × channels.
    DrawSamples({frameSamples.data(), width, height, channels, static_cast<size_t>(width) * channels},
                target);
    return true;
}

bool CWxGraphicsImpl::DrawBitmap(const std::shared_ptr<CPicture>& bitmap, const RectF& target) {
    if (!dc || !bitmap || !bitmap->IsOk())
        return false;
    // A bitmap is read as three bytes per pixel with its own row stride.
    DrawSamples({bitmap->GetData(), bitmap->GetWidth(), bitmap->GetHeight(), 3, bitmap->GetRowBytes()},
                target);
    return true;
}

void CWxGraphicsImpl::DrawSegment(int x1, int y1, int x2, int y2) {
    CCrispShapes crisp(*dc);
    // The line colour is read from the settings on every call.
    wxDCPenChanger pen(*dc, wxPen(ToColour(AnnotationColors().lineColor), 1));
    dc->DrawLine(x1, y1, x2, y2);
}

namespace {

// The statistics of the values inside a shape go on the lines under its area.
std::wstring WithStatistics(const std::wstring& label, const CAnnotationObject& shape) {
    const std::wstring statistics = shape.GetStatisticsLabel();
    // Statistics go on the line under the label; with none, the label is unchanged.
    return statistics.empty() ? label : label + L"\n" + statistics;
}

// A window box from corner coordinates in either order, grown by `margin` on every side.
LabelBox BoxAround(int left, int top, int right, int bottom, int margin) {
    // The +1 counts both end pixels. For example, corners 10 and 20 with margin 3 give left 7 and
    // width 17, covering 7 to 23.
    return LabelBox{std::min(left, right) - margin, std::min(top, bottom) - margin,
                    std::abs(right - left) + 2 * margin + 1, std::abs(bottom - top) + 2 * margin + 1};
}

// The label of a box-shaped measurement goes beside it, clear of the outline and its eight handles.
void BoxObstacles(int left, int top, int right, int bottom, LabelBox& anchor,
                  std::vector<LabelBox>& obstacles) {
    // The anchor is the outline grown by 3 pixels. The first obstacle is the outline itself, which
    // callers mark as the shape. Eight handle boxes follow, for the corners and the middles of the
    // edges.
    anchor = BoxAround(left, top, right, bottom, 3);
    const int middleX = (left + right) / 2;
    const int middleY = (top + bottom) / 2;
    obstacles = {BoxAround(left, top, right, bottom, 0)};
    for (auto [x, y] : {std::pair{left, top},
                        {right, top},
                        {right, bottom},
                        {left, bottom},
                        {middleX, top},
                        {right, middleY},
                        {middleX, bottom},
                        {left, middleY}})
        obstacles.push_back(CLabelPlacement::HandleBox(x, y));
}

} // namespace

// An unset label area falls back to the whole device context, or to an empty box when there is
// none.
LabelBox CWxGraphicsImpl::LabelArea() const {
    if (!labelArea.IsEmpty())
        return labelArea;
    const wxSize size = dc ? dc->GetSize() : wxSize();
    return LabelBox{0, 0, size.x, size.y};
}

int CWxGraphicsImpl::LabelPixelsPerInch() const {
    if (pixelsPerInch > 0)
        return pixelsPerInch;
    // The device's vertical resolution is used when no value was set, and 96 when neither is
    // known.
    const int device = dc ? dc->GetPPI().y : 0;
    return device > 0 ? device : 96;
}

void CWxGraphicsImpl::PlaceLabel(const void* owner, const std::wstring& text, const LabelBox& anchor,
                                 Point away, const std::vector<LabelBox>& obstacles, bool firstIsShape) {
    // While labels wait, only the request is stored; EndLabels places it.
    if (labelsWait) {
        waitingLabels.push_back({owner, text, anchor, away, obstacles, firstIsShape});
        return;
    }
    // Placed at once, a label avoids the avoid list and every label drawn so far. It is then
    // recorded in drawnLabels, so later labels avoid it too.
    std::vector<LabelBox> others = labelAvoid;
    for (const DrawnLabel& label : drawnLabels)
        others.push_back(label.box);
    const LabelBox size = MeasureLabel(text);
    const LabelBox box =
        CLabelPlacement::Place(anchor, size.width, size.height, away, obstacles, others, LabelArea());
    DrawLabel(box.left, box.top, text);
    drawnLabels.push_back({box, owner, text});
}

void CWxGraphicsImpl::BeginLabels() {
    // Clears any leftover queue, so EndLabels places only the labels requested from here on.
    labelsWait = true;
    waitingLabels.clear();
}

void CWxGraphicsImpl::EndLabels(const std::function<bool(const void*)>& raised) {
    labelsWait = false;
    std::vector<WaitingLabel> waiting;
    waiting.swap(waitingLabels);
    // Every measurement's handles are kept clear of every label; the other shapes and the labels
    // placed before are avoided where there is room.
    std::vector<LabelBox> handles;
    std::vector<LabelBox> shapes;
    // The first obstacle of a shape's label is the shape itself and goes to the soft list. All
    // other obstacles are handles and go to the hard list that every label shares.
    for (const WaitingLabel& label : waiting)
        for (size_t i = 0; i < label.obstacles.size(); ++i)
            (i == 0 && label.firstIsShape ? shapes : handles).push_back(label.obstacles[i]);
    // The raised ones (the selected measurements) choose their places first and are drawn last,
    // over the others.
    auto isRaised = [&](const WaitingLabel& label) { return raised && raised(label.owner); };
    // stable_partition keeps the request order within the raised and the other labels. An empty
    // raised function raises none.
    std::stable_partition(waiting.begin(), waiting.end(), isRaised);
    std::vector<DrawnLabel> placed;
    for (const WaitingLabel& label : waiting) {
        // A label must clear its own obstacles and every handle. It should clear the shapes, the
        // avoid list and all labels placed before it, where there is room.
        std::vector<LabelBox> hard = label.obstacles;
        hard.insert(hard.end(), handles.begin(), handles.end());
        std::vector<LabelBox> soft = shapes;
        soft.insert(soft.end(), labelAvoid.begin(), labelAvoid.end());
        for (const auto* list : {&drawnLabels, &placed})
            for (const DrawnLabel& other : *list)
                soft.push_back(other.box);
        const LabelBox size = MeasureLabel(label.text);
        placed.push_back({CLabelPlacement::Place(label.anchor, size.width, size.height, label.away, hard,
                                                 soft, LabelArea()),
                          label.owner, label.text});
    }
    // The second partition moves the raised labels to the end, keeping their order, so they are
    // drawn over the rest.
    std::stable_partition(placed.begin(), placed.end(),
                          [&](const DrawnLabel& label) { return !raised || !raised(label.owner); });
    for (const DrawnLabel& label : placed) {
        DrawLabel(label.box.left, label.box.top, label.text);
        drawnLabels.push_back(label);
    }
}

// Forgets the labels and handle boxes recorded so far, so later labels avoid nothing left from
// before.
void CWxGraphicsImpl::ClearDrawn() {
    drawnLabels.clear();
    drawnHandles.clear();
}

bool CWxGraphicsImpl::DrawRectObject(const CMRectObject& object) {
    if (!dc)
        return false;
    int left = 0, top = 0, right = 0, bottom = 0;
    MapToWindow(object.GetRect(), left, top, right, bottom);
    // A rectangle without width or height draws nothing and gets no label.
    if (left == right || top == bottom)
        return false;
    {
        CCrispShapes crisp(*dc);
        wxDCPenChanger pen(*dc, wxPen(ToColour(AnnotationColors().lineColor), 1));
        wxDCBrushChanger brush(*dc, *wxTRANSPARENT_BRUSH);
        dc->DrawRectangle(NormalRect(left, top, right, bottom));
    }
    LabelBox anchor;
    std::vector<LabelBox> obstacles;
    BoxObstacles(left, top, right, bottom, anchor, obstacles);
    // The owner pointer lets EndLabels ask raised about this measurement. Point{1, 0} is the away
    // direction, to the right in window coordinates.
    PlaceLabel(
        static_cast<const CAnnotationObject*>(&object),
        WithStatistics(ShapeLabel(object.GetMeasure(), object.GetArea(), GetLabelUnit(), object.GetBasis()),
                       object),
        anchor, Point{1, 0}, obstacles, true);
    return true;
}

bool CWxGraphicsImpl::DrawEllipseObject(const CMEllipseObject& object) {
    if (!dc)
        return false;
    int left = 0, top = 0, right = 0, bottom = 0;
    MapToWindow(object.GetRect(), left, top, right, bottom);
    // An ellipse must be more than 2 pixels wide and high to be drawn and labelled.
    if (std::abs(right - left) <= 2 || std::abs(bottom - top) <= 2)
        return false;
    {
        CCrispShapes crisp(*dc);
        wxDCPenChanger pen(*dc, wxPen(ToColour(AnnotationColors().lineColor), 1));
        wxDCBrushChanger brush(*dc, *wxTRANSPARENT_BRUSH);
        dc->DrawEllipse(NormalRect(left, top, right, bottom));
    }
    LabelBox anchor;
    std::vector<LabelBox> obstacles;
    BoxObstacles(left, top, right, bottom, anchor, obstacles);
    PlaceLabel(
        static_cast<const CAnnotationObject*>(&object),
        WithStatistics(ShapeLabel(object.GetMeasure(), object.GetArea(), GetLabelUnit(), object.GetBasis()),
                       object),
        anchor, Point{1, 0}, obstacles, true);
    return true;
}

bool CWxGraphicsImpl::DrawDistanceObject(const CMDistanceObject& object) {
    if (!dc)
        return false;
    int left = 0, top = 0, right = 0, bottom = 0;
    MapToWindow(object.GetRect(), left, top, right, bottom);
    DrawSegment(left, top, right, bottom);
    // Beyond the end point, along the line, clear of both handles.
    const LabelBox end = CLabelPlacement::HandleBox(right, bottom);
    // The away direction is the segment from start to end, so the label is pushed past the end
    // point along the line.
    PlaceLabel(static_cast<const CAnnotationObject*>(&object),
               LengthLabel(object.GetMeasure(), GetLabelUnit(), object.GetBasis()), end,
               Point{static_cast<float>(right - left), static_cast<float>(bottom - top)},
               {CLabelPlacement::HandleBox(left, top), end});
    return true;
}

// A calibration draws only its segment, with no label.
bool CWxGraphicsImpl::DrawCalibrationObject(const CMCalibrateObject& object) {
    if (!dc)
        return false;
    int left = 0, top = 0, right = 0, bottom = 0;
    MapToWindow(object.GetRect(), left, top, right, bottom);
    DrawSegment(left, top, right, bottom);
    return true;
}

bool CWxGraphicsImpl::DrawAngleObject(const CMAngleObject& object) {
    if (!dc)
        return false;
    const auto firstEnd = object.GetFirstEnd();
    const auto vertex = object.GetVertex();
    const auto secondEnd = object.GetSecondEnd();
    int vx = 0, vy = 0;
    // Without a vertex, no arm is drawn and no label is placed. Each arm also needs its own end
    // point.
    if (vertex)
        MapToWindow(*vertex, vx, vy);
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    if (firstEnd && vertex) {
        MapToWindow(*firstEnd, x1, y1);
        DrawSegment(x1, y1, vx, vy);
    }
    if (secondEnd && vertex) {
        MapToWindow(*secondEnd, x2, y2);
        DrawSegment(x2, y2, vx, vy);
    }
    if (firstEnd && vertex && secondEnd) {
        // Outside the angle: opposite to the middle of the two arms.
        auto unit = [&](int x, int y) {
            // Gives the unit vector from the vertex to an end, or zero when the two coincide.
            const double length = std::hypot(x - vx, y - vy);
            return length > 0
                       ? Point{static_cast<float>((x - vx) / length), static_cast<float>((y - vy) / length)}
                       : Point{};
        };
        const Point a = unit(x1, y1);
        const Point b = unit(x2, y2);
        // Points opposite the sum of the arms. For example, arms along (1, 0) and (0, 1) give (−1,
        // −1), away from the space between them.
        Point away{-(a.x + b.x), -(a.y + b.y)};
        // A straight angle has no outside: the side of either arm's normal serves.
        if (std::hypot(away.x, away.y) < 1e-3)
            away = Point{-a.y, a.x};
        // The label is anchored at the vertex and kept off all three handles.
        const LabelBox vertexBox = CLabelPlacement::HandleBox(vx, vy);
        PlaceLabel(static_cast<const CAnnotationObject*>(&object), AngleLabel(object.GetAngle()), vertexBox,
                   away, {CLabelPlacement::HandleBox(x1, y1), vertexBox, CLabelPlacement::HandleBox(x2, y2)});
    }
    return true;
}

// Each point becomes a 6-pixel circle centred on its window position, and its handle box is
// recorded in drawnHandles.
bool CWxGraphicsImpl::DrawHandles(std::vector<Point> points) {
    if (!dc)
        return false;
    CCrispShapes crisp(*dc);
    wxDCPenChanger pen(*dc, wxPen(ToColour(AnnotationColors().handleColor), 1));
    wxDCBrushChanger brush(*dc, *wxTRANSPARENT_BRUSH);
    for (const Point& point : points) {
        int x = 0, y = 0;
        MapToWindow(point, x, y);
        dc->DrawEllipse(x - 3, y - 3, 6, 6);
        drawnHandles.push_back(CLabelPlacement::HandleBox(x, y));
    }
    return true;
}

LabelBox CWxGraphicsImpl::MeasureLabel(const std::wstring& text) {
    if (!dc)
        return {};
    // Uses the same font as DrawLabel, so the measured box matches what is drawn. The changer
    // restores the previous font on return.
    const wxFont font = LabelFont(LabelPixelsPerInch());
    wxDCFontChanger fontChanger(*dc);
    if (font.IsOk())
        fontChanger.Set(font);
    wxCoord width = 0, height = 0;
    dc->GetMultiLineTextExtent(wxString(text), &width, &height);
    // The outline adds a pixel on every side.
    return LabelBox{0, 0, width + 2, height + 2};
}

void CWxGraphicsImpl::DrawLabel(int x, int y, const std::wstring& text) {
    if (!dc)
        return;
    const wxColour textColour = ToColour(AnnotationColors().textColor);
    // Keeps the device context's colour for after the label.
    wxDCTextColourChanger colour(*dc, textColour);
    // A font that cannot be made leaves the one already selected.
    const wxFont font = LabelFont(LabelPixelsPerInch());
    wxDCFontChanger fontChanger(*dc);
    if (font.IsOk())
        fontChanger.Set(font);
    wxCoord width = 0, height = 0;
    dc->GetMultiLineTextExtent(wxString(text), &width, &height);
    // The painter draws the black outline around text in the annotation text colour.
    CViewportPainter painter(*dc, textColour);
    // Offset by one pixel so the outline fits inside the box from MeasureLabel, which is 2 pixels
    // larger than the text.
    painter.DrawOutlinedLabel(wxString(text), wxRect(x + 1, y + 1, width, height),
                              wxALIGN_LEFT | wxALIGN_TOP);
}
