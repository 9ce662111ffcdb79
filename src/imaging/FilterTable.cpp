/*
 * Holds the one table of Filter-menu operations and the lookups into it. Each entry ties a menu
 * command id and a command-line name to a plain function pointer. Capture-less lambdas and
 * instances of Morph both convert to that pointer type. Only the morphology entries carry a dialog
 * title, so only they ask for an iteration count.
 */
#include "imaging/FilterTable.h"

#include "document/CommandIds.h"
#include "imaging/FilterKernels.h"
#include "imaging/ImageObject.h"

namespace {

// The kind is a template argument, so each operation becomes its own function matching the table's
// function pointer, while the iteration count passes straight through.
template <MorphologyKind kind> void Morph(CImageObject& image, int iterations) {
    image.Morphology(kind, iterations);
}

} // namespace

const std::vector<CImageFilter>& GetImageFilters() {
    // Built once on first use and never changed, so pointers returned by FindImageFilter stay
    // valid for the life of the process.
    static const std::vector<CImageFilter> filters = {
        {ID_AVERAGE, "average", nullptr, [](CImageObject& i, int) { i.Convolve(AverageKernel(), 3, 3); }},
        {ID_BLUR, "blur", nullptr, [](CImageObject& i, int) { i.Smooth(1.0f); }},
        {ID_BLUR_MORE, "blur-more", nullptr, [](CImageObject& i, int) { i.Smooth(2.0f); }},
        {ID_MOTION_BLUR, "motion-blur", nullptr,
         [](CImageObject& i, int) { i.Convolve(MotionBlurKernel(), 1, 9); }},
        {ID_GAUSSIAN_BLUR, "gaussian-blur", nullptr,
         [](CImageObject& i, int) { i.Convolve(GaussianBlurKernel(), 3, 3); }},
        {ID_SHARPEN, "sharpen", nullptr, [](CImageObject& i, int) { i.Convolve(SharpenKernel(), 3, 3); }},
        {ID_UNSHARP_MASK, "unsharp-mask", nullptr,
         [](CImageObject& i, int) { i.Convolve(UnsharpMaskKernel(), 3, 3); }},
        {ID_CANNY, "canny", nullptr, [](CImageObject& i, int) { i.DetectEdges(EDGE_CANNY, 1); }},
        {ID_EDGE_SOBEL, "sobel", nullptr, [](CImageObject& i, int) { i.DetectEdges(EDGE_SOBEL, 1); }},
        {ID_LAPLACIAN, "laplacian", nullptr,
         [](CImageObject& i, int) { i.DetectEdges(EDGE_LAPLACIAN_OF_GAUSSIAN, 1); }},
        {ID_DILATION, "dilation", L"Dilation", Morph<MORPHOLOGY_DILATION>},
        {ID_EROSION, "erosion", L"Erosion", Morph<MORPHOLOGY_EROSION>},
        {ID_OPENING, "opening", L"Opening", Morph<MORPHOLOGY_OPENING>},
        {ID_CLOSING, "closing", L"Closing", Morph<MORPHOLOGY_CLOSING>},
        {ID_MORPH_EDGE, "gradient", L"Gradient", Morph<MORPHOLOGY_GRADIENT>},
    };
    return filters;
}

const CImageFilter* FindImageFilter(unsigned commandId) {
    // A linear scan of fifteen entries; the first match wins.
    for (const auto& filter : GetImageFilters())
        if (filter.commandId == commandId)
            return &filter;
    return nullptr;
}

const CImageFilter* FindImageFilter(const std::string& name) {
    for (const auto& filter : GetImageFilters())
        if (name == filter.name)
            return &filter;
    return nullptr;
}
