/*
 * Adapts the program's pixel containers to OpenCV matrices and back. Each filter wraps the source
 * buffer in a matrix header without copying, runs a filter from ImageFilters.h and copies the
 * result once into new CDisplayPixels; a result that is empty or not 8-bit comes back as empty
 * pixels. ScaleSamples resizes raw modality samples straight into the output vector.
 * GetImageProcessing hands every caller the same static instance.
 */
#include "imaging/OpenCvImageProcessing.h"

#include <opencv2/imgproc.hpp>

#include "imaging/ImageFilters.h"

namespace {

// A view of the pixels, without a copy; an empty matrix when they are not 1 or 3 channels of 8 bits.
cv::Mat View(const CDisplayPixels& pixels) {
    // The size check stops OpenCV from reading past the vector when the fields disagree with the
    // buffer.
    if (pixels.IsEmpty() || (pixels.channels != 1 && pixels.channels != 3) ||
        pixels.samples.size() != size_t(pixels.rows) * size_t(pixels.columns) * size_t(pixels.channels))
        return cv::Mat();
    // The matrix aliases the caller's samples, so it must not outlive the source; the const_cast
    // is needed because cv::Mat takes a non-const pointer.
    return cv::Mat(pixels.rows, pixels.columns, CV_8UC(pixels.channels),
                   const_cast<unsigned char*>(pixels.samples.data()));
}

CDisplayPixels Copy(const cv::Mat& result) {
    CDisplayPixels pixels;
    if (result.empty() || result.depth() != CV_8U)
        return pixels;
    // A result that is not continuous is cloned so that its rows are packed and a single copy
    // covers them all.
    const cv::Mat continuous = result.isContinuous() ? result : result.clone();
    pixels.rows = continuous.rows;
    pixels.columns = continuous.cols;
    pixels.channels = continuous.channels();
    // At 8-bit depth, total() times elemSize() is rows × columns × channels bytes.
    pixels.samples.assign(continuous.data, continuous.data + continuous.total() * continuous.elemSize());
    return pixels;
}

int DepthOf(const CSampleFrame& frame) {
    // -1 marks an unsupported sample size, which makes ScaleSamples refuse the frame; 4-byte
    // samples are read as CV_32S, OpenCV's only 32-bit integer depth.
    switch (frame.sampleBytes) {
    case 1:
        return frame.isSigned ? CV_8S : CV_8U;
    case 2:
        return frame.isSigned ? CV_16S : CV_16U;
    case 4:
        return CV_32S;
    default:
        return -1;
    }
}

} // namespace

CDisplayPixels COpenCvImageProcessing::Smooth(const CDisplayPixels& source, float radius) const {
    return Copy(SmoothImage(View(source), radius));
}

CDisplayPixels COpenCvImageProcessing::Convolve(const CDisplayPixels& source,
                                                const std::vector<float>& kernel, int rows,
                                                int columns) const {
    return Copy(ConvolveImage(View(source), kernel, rows, columns));
}

CDisplayPixels COpenCvImageProcessing::DetectEdges(const CDisplayPixels& source, int kind,
                                                   int parameter) const {
    return Copy(DetectImageEdges(View(source), kind, parameter));
}

CDisplayPixels COpenCvImageProcessing::Morphology(const CDisplayPixels& source, int kind,
                                                  int iterations) const {
    return Copy(MorphologyImage(View(source), kind, iterations));
}

CSampleFrame COpenCvImageProcessing::ScaleSamples(const CSampleFrame& source, int width, int height) const {
    CSampleFrame scaled = source;
    // The result keeps the source's other fields, and empty bytes mark a failure.
    scaled.bytes.clear();
    const int depth = DepthOf(source);
    if (depth < 0 || source.samples < 1 || source.samples > 4 || source.columns <= 0 || source.rows <= 0 ||
        width <= 0 || height <= 0 ||
        source.bytes.size() != size_t(source.columns) * size_t(source.rows) * size_t(source.samples) *
                                   size_t(source.sampleBytes))
        return scaled;
    const cv::Mat from(source.rows, source.columns, CV_MAKETYPE(depth, source.samples),
                       const_cast<uint8_t*>(source.bytes.data()));
    scaled.bytes.resize(size_t(width) * size_t(height) * size_t(source.samples) * size_t(source.sampleBytes));
    // to wraps the already sized output buffer, and because size and type match, cv::resize writes
    // into it rather than reallocating.
    cv::Mat to(height, width, from.type(), scaled.bytes.data());
    cv::resize(from, to, cv::Size(width, height), 0, 0,
               source.sampleBytes == 4 ? cv::INTER_NEAREST : cv::INTER_LINEAR);
    scaled.columns = width;
    scaled.rows = height;
    return scaled;
}

const CImageProcessing* GetImageProcessing() {
    // The function-local static is built on the first call, thread-safe since C++11, and lives
    // until the program exits.
    static const COpenCvImageProcessing processing;
    return &processing;
}
