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

namespace {
// Colours are stored with red in the lowest byte.
wxColour ToColour(uint32_t color) {
    return wxColour(static_cast<unsigned char>(color & 0xFF), static_cast<unsigned char>((color >> 8) & 0xFF),
                    static_cast<unsigned char>((color >> 16) & 0xFF));
}

CAnnotationColors AnnotationColors() {
    const auto settings = GetSettings();
    return settings ? settings->GetAnnotationColors() : CAnnotationColors();
}

// The family bits of a Windows pitch-and-family byte.
wxFontFamily FamilyOf(int pitchAndFamily) {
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

// The overlay font at 8 points on the target device.
wxFont LabelFont() {
    const auto settings = GetSettings();
    const CCharFormat format = settings ? settings->GetOverlayFormat() : CCharFormat();
    wxFontInfo info(8);
    info.Family(FamilyOf(format.pitchAndFamily))
        .Bold((format.effects & CHARFORMAT_BOLD) != 0)
        .Italic((format.effects & CHARFORMAT_ITALIC) != 0)
        .Underlined((format.effects & CHARFORMAT_UNDERLINE) != 0)
        .Strikethrough((format.effects & CHARFORMAT_STRIKEOUT) != 0);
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
        double u = (start + i - origin + 0.5) * scale - 0.5;
        u = std::clamp(u, 0.0, static_cast<double>(sourceCount - 1));
        const int first = static_cast<int>(u);
        const int second = std::min(first + 1, sourceCount - 1);
        taps[static_cast<size_t>(i)] = {first, second, static_cast<int>(std::lround((u - first) * 256))};
    }
}

void BoxSpans(std::vector<CBoxSpan>& spans, int count, int sourceCount) {
    spans.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const int first = static_cast<int>(static_cast<int64_t>(i) * sourceCount / count);
        const int last = static_cast<int>(static_cast<int64_t>(i + 1) * sourceCount / count);
        spans[static_cast<size_t>(i)] = {first, std::max(first + 1, last)};
    }
}

inline uint32_t Rgb24(unsigned red, unsigned green, unsigned blue) {
    return 0xFF000000u | (red << 16) | (green << 8) | blue;
}

inline unsigned Blend(const unsigned char* upper, const unsigned char* lower, size_t a, size_t b,
                      int columnWeight, int rowWeight) {
    const int top = upper[a] * (256 - columnWeight) + upper[b] * columnWeight;
    const int bottom = lower[a] * (256 - columnWeight) + lower[b] * columnWeight;
    return static_cast<unsigned>((top * (256 - rowWeight) + bottom * rowWeight + 32768) >> 16);
}

cairo_t* CairoOf(wxDC& dc) {
    wxGraphicsContext* context = dc.GetGraphicsContext();
    return context ? static_cast<cairo_t*>(context->GetNativeContext()) : nullptr;
}

// A window rectangle from corner coordinates in either order.
wxRect NormalRect(int left, int top, int right, int bottom) {
    return wxRect(std::min(left, right), std::min(top, bottom), std::abs(right - left),
                  std::abs(bottom - top));
}
} // namespace

CWxGraphicsImpl::~CWxGraphicsImpl() = default;

void CWxGraphicsImpl::StretchSamples(const CSamples& source, const wxRect& box, const wxRect& shown) {
    picture.resize(static_cast<size_t>(shown.width) * static_cast<size_t>(shown.height));
    uint32_t* out = picture.data();
    const int channels = source.channels;
    if (box.width <= source.width && box.height <= source.height) {
        // Reduced: each window pixel averages the source pixels it covers.
        BoxSpans(columnSpans, box.width, source.width);
        BoxSpans(rowSpans, box.height, source.height);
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
    target.ToIntRect(left, top, right, bottom);
    const wxRect box = NormalRect(left, top, right, bottom);
    if (box.IsEmpty() || source.width <= 0 || source.height <= 0)
        return;
    // Only the part the device context shows is computed, so a high zoom costs no more than the
    // window's size.
    wxRect shown = box;
    wxCoord clipX = 0, clipY = 0, clipWidth = 0, clipHeight = 0;
    dc->GetClippingBox(&clipX, &clipY, &clipWidth, &clipHeight);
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
        cairo_surface_t* surface = cairo_image_surface_create_for_data(
            reinterpret_cast<unsigned char*>(picture.data()), CAIRO_FORMAT_RGB24, shown.width, shown.height,
            shown.width * 4);
        if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
            cairo_save(cairo);
            cairo_set_operator(cairo, CAIRO_OPERATOR_SOURCE);
            cairo_set_source_surface(cairo, surface, shown.x, shown.y);
            cairo_pattern_set_filter(cairo_get_source(cairo), CAIRO_FILTER_NEAREST);
            cairo_rectangle(cairo, shown.x, shown.y, shown.width, shown.height);
            cairo_fill(cairo);
            cairo_restore(cairo);
            cairo_surface_destroy(surface);
            return;
        }
        cairo_surface_destroy(surface);
    }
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
    if (!image->getOutputData(frameSamples.data(), size, 8, frame, 0))
        return false;
    const int channels = image->isMonochrome() ? 1 : 3;
    if (static_cast<unsigned long>(width) * static_cast<unsigned long>(height) * channels > size)
        return false;
    DrawSamples({frameSamples.data(), width, height, channels, static_cast<size_t>(width) * channels},
                target);
    return true;
}

bool CWxGraphicsImpl::DrawBitmap(const std::shared_ptr<CPicture>& bitmap, const RectF& target) {
    if (!dc || !bitmap || !bitmap->IsOk())
        return false;
    DrawSamples({bitmap->GetData(), bitmap->GetWidth(), bitmap->GetHeight(), 3, bitmap->GetRowBytes()},
                target);
    return true;
}

void CWxGraphicsImpl::DrawSegment(int x1, int y1, int x2, int y2) {
    CCrispShapes crisp(*dc);
    wxDCPenChanger pen(*dc, wxPen(ToColour(AnnotationColors().lineColor), 1));
    dc->DrawLine(x1, y1, x2, y2);
}

namespace {

// The statistics of the values inside a shape go on the line under its area.
std::wstring WithStatistics(const std::wstring& label, const CAnnotationObject& shape) {
    const std::wstring statistics = shape.GetStatisticsLabel();
    return statistics.empty() ? label : label + L"\n" + statistics;
}

} // namespace

bool CWxGraphicsImpl::DrawRectObject(const CMRectObject& object) {
    if (!dc)
        return false;
    int left = 0, top = 0, right = 0, bottom = 0;
    MapToWindow(object.GetRect(), left, top, right, bottom);
    if (left == right || top == bottom)
        return false;
    {
        CCrispShapes crisp(*dc);
        wxDCPenChanger pen(*dc, wxPen(ToColour(AnnotationColors().lineColor), 1));
        wxDCBrushChanger brush(*dc, *wxTRANSPARENT_BRUSH);
        dc->DrawRectangle(NormalRect(left, top, right, bottom));
    }
    DrawLabel(
        right, bottom,
        WithStatistics(ShapeLabel(object.GetMeasure(), object.GetArea(), GetLabelUnit(), object.GetBasis()),
                       object));
    return true;
}

bool CWxGraphicsImpl::DrawEllipseObject(const CMEllipseObject& object) {
    if (!dc)
        return false;
    int left = 0, top = 0, right = 0, bottom = 0;
    MapToWindow(object.GetRect(), left, top, right, bottom);
    if (std::abs(right - left) <= 2 || std::abs(bottom - top) <= 2)
        return false;
    {
        CCrispShapes crisp(*dc);
        wxDCPenChanger pen(*dc, wxPen(ToColour(AnnotationColors().lineColor), 1));
        wxDCBrushChanger brush(*dc, *wxTRANSPARENT_BRUSH);
        dc->DrawEllipse(NormalRect(left, top, right, bottom));
    }
    DrawLabel(
        right, bottom,
        WithStatistics(ShapeLabel(object.GetMeasure(), object.GetArea(), GetLabelUnit(), object.GetBasis()),
                       object));
    return true;
}

bool CWxGraphicsImpl::DrawDistanceObject(const CMDistanceObject& object) {
    if (!dc)
        return false;
    int left = 0, top = 0, right = 0, bottom = 0;
    MapToWindow(object.GetRect(), left, top, right, bottom);
    DrawSegment(left, top, right, bottom);
    DrawLabel(right, bottom, LengthLabel(object.GetMeasure(), GetLabelUnit(), object.GetBasis()));
    return true;
}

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
    if (vertex)
        MapToWindow(*vertex, vx, vy);
    int x = 0, y = 0;
    if (firstEnd && vertex) {
        MapToWindow(*firstEnd, x, y);
        DrawSegment(x, y, vx, vy);
    }
    if (secondEnd && vertex) {
        MapToWindow(*secondEnd, x, y);
        DrawSegment(x, y, vx, vy);
    }
    if (firstEnd && vertex && secondEnd)
        DrawLabel(vx, vy, AngleLabel(object.GetAngle()));
    return true;
}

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
    }
    return true;
}

void CWxGraphicsImpl::DrawLabel(int x, int y, const std::wstring& text) {
    if (!dc)
        return;
    wxDCTextColourChanger colour(*dc, ToColour(AnnotationColors().textColor));
    const int backgroundMode = dc->GetBackgroundMode();
    dc->SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    {
        // A font that cannot be made leaves the one already selected.
        const wxFont font = LabelFont();
        wxDCFontChanger fontChanger(*dc);
        if (font.IsOk())
            fontChanger.Set(font);
        dc->DrawText(wxString(text), x, y);
    }
    dc->SetBackgroundMode(backgroundMode);
}
