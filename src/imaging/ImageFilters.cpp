/*
 * Implements the filters on cv::Mat. Each public function checks the source type and its arguments
 * first and returns an empty Mat when they fail. It then runs the OpenCV call inside Guarded, so
 * that an exception also gives an empty Mat instead of a half-made image. Borders are replicated
 * throughout.
 */
#include "imaging/ImageFilters.h"

#include <cmath>

#include <opencv2/imgproc.hpp>

namespace {

bool IsFilterSource(const cv::Mat& source) {
    return !source.empty() && (source.type() == CV_8UC1 || source.type() == CV_8UC3);
}

// No image is wider than a DICOM Columns value; larger boxes only risk overflowing sizes.
constexpr double kLargestBox = 65535;

// (-1, -1) is OpenCV's anchor for the kernel's centre.
const cv::Point kCentre(-1, -1);

cv::Mat CrossElement() {
    return cv::getStructuringElement(cv::MORPH_CROSS, cv::Size(3, 3), cv::Point(1, 1));
}

// The named filters only fail on arguments checked beforehand; should one throw anyway, the
// image is left as it is rather than the exception reaching the command.
template <typename Filter> cv::Mat Guarded(Filter filter) {
    try {
        return filter();
    } catch (const cv::Exception&) {
        return cv::Mat();
    }
}

// Canny runs on a blurred grey copy, but its edge map is only a mask: copyTo keeps the source's
// pixels, in all channels, where an edge was found and leaves zeros elsewhere. A parameter of 20
// gives thresholds 20 and 60.
cv::Mat Canny(const cv::Mat& source, int parameter) {
    cv::Mat grey = source;
    if (source.channels() == 3)
        cv::cvtColor(source, grey, cv::COLOR_RGB2GRAY);
    cv::Mat blurred;
    cv::blur(grey, blurred, cv::Size(3, 3), kCentre, cv::BORDER_REPLICATE);
    cv::Mat edges;
    cv::Canny(blurred, edges, parameter, 3.0 * parameter, 3);
    cv::Mat result = cv::Mat::zeros(source.size(), source.type());
    source.copyTo(result, edges);
    return result;
}

} // namespace

cv::Mat SmoothImage(const cv::Mat& source, float radius) {
    // The negated comparison also rejects a NaN radius; radius 2.5 gives a 6-pixel box by
    // truncation, and radius 0 a 1-pixel box that copies the source.
    if (!IsFilterSource(source) || !(radius >= 0) || 2.0 * radius + 1 > kLargestBox)
        return cv::Mat();
    const int size = static_cast<int>(2 * radius + 1);
    return Guarded([&] {
        cv::Mat result;
        cv::blur(source, result, cv::Size(size, size), kCentre, cv::BORDER_REPLICATE);
        return result;
    });
}

cv::Mat ConvolveImage(const cv::Mat& source, const std::vector<float>& kernel, int rows, int columns) {
    if (!IsFilterSource(source) || rows < 1 || columns < 1 ||
        kernel.size() != static_cast<size_t>(rows) * static_cast<size_t>(columns))
        return cv::Mat();
    return Guarded([&] {
        // The Mat wraps the kernel's floats without copying them, and filter2D only reads them;
        // the output keeps the source's 8-bit depth.
        const cv::Mat matrix(rows, columns, CV_32FC1, const_cast<float*>(kernel.data()));
        cv::Mat result;
        cv::filter2D(source, result, source.depth(), matrix, kCentre, 0, cv::BORDER_REPLICATE);
        return result;
    });
}

cv::Mat DetectImageEdges(const cv::Mat& source, int kind, int parameter) {
    if (!IsFilterSource(source))
        return cv::Mat();
    switch (kind) {
    case EDGE_CANNY:
        return Guarded([&] { return Canny(source, parameter); });
    case EDGE_SOBEL:
        return Guarded([&] {
            cv::Mat result;
            cv::Sobel(source, result, source.depth(), 0, 1, 3, 1, 0, cv::BORDER_REPLICATE);
            return result;
        });
    case EDGE_LAPLACIAN_OF_GAUSSIAN:
        // ConvolveImage's size check yields an empty image unless the kernel has 25 entries.
        return ConvolveImage(source, LaplacianOfGaussianKernel(), 5, 5);
    default:
        return cv::Mat();
    }
}

cv::Mat MorphologyImage(const cv::Mat& source, int kind, int iterations) {
    if (!IsFilterSource(source) || iterations < 1)
        return cv::Mat();
    int operation;
    switch (kind) {
    case MORPHOLOGY_OPENING:
        operation = cv::MORPH_OPEN;
        break;
    case MORPHOLOGY_CLOSING:
        operation = cv::MORPH_CLOSE;
        break;
    case MORPHOLOGY_DILATION:
        operation = cv::MORPH_DILATE;
        break;
    case MORPHOLOGY_EROSION:
        operation = cv::MORPH_ERODE;
        break;
    case MORPHOLOGY_GRADIENT:
        operation = cv::MORPH_GRADIENT;
        break;
    default:
        return cv::Mat();
    }
    return Guarded([&] {
        const cv::Mat element = CrossElement();
        cv::Mat result;
        // (1, 1) is the centre of the 3x3 cross; dilation and erosion call their own functions,
        // and the other operations go through morphologyEx.
        if (operation == cv::MORPH_DILATE)
            cv::dilate(source, result, element, cv::Point(1, 1), iterations);
        else if (operation == cv::MORPH_ERODE)
            cv::erode(source, result, element, cv::Point(1, 1), iterations);
        else
            cv::morphologyEx(source, result, operation, element, cv::Point(1, 1), iterations);
        return result;
    });
}
