#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>

#include <opencv2/core.hpp>

#include "imaging/ImageFilters.h"

namespace {

// A grey image from its rows.
cv::Mat Grey(std::initializer_list<std::initializer_list<int>> rows) {
    cv::Mat image(static_cast<int>(rows.size()), static_cast<int>(rows.begin()->size()), CV_8UC1);
    int y = 0;
    for (const auto& row : rows) {
        int x = 0;
        for (int value : row)
            image.at<uchar>(y, x++) = static_cast<uchar>(value);
        ++y;
    }
    return image;
}

// A grey image of one value with a single different pixel.
cv::Mat Spot(int rows, int columns, int background, int y, int x, int value) {
    cv::Mat image(rows, columns, CV_8UC1, cv::Scalar(background));
    image.at<uchar>(y, x) = static_cast<uchar>(value);
    return image;
}

std::string Describe(const cv::Mat& image) {
    std::string text;
    for (int y = 0; y < image.rows; ++y) {
        for (int x = 0; x < image.cols * image.channels(); ++x)
            text += std::to_string(image.ptr<uchar>(y)[x]) + " ";
        text += "\n";
    }
    return text;
}

bool Same(const cv::Mat& a, const cv::Mat& b) {
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

using Filter = std::function<cv::Mat(const cv::Mat&)>;

Filter Smooth(float radius) {
    return [=](const cv::Mat& s) { return SmoothImage(s, radius); };
}
Filter Convolve(const std::vector<float>& kernel, int rows, int columns) {
    return [=](const cv::Mat& s) { return ConvolveImage(s, kernel, rows, columns); };
}
Filter Edges(int kind) {
    return [=](const cv::Mat& s) { return DetectImageEdges(s, kind, 1); };
}
Filter Morph(int kind, int iterations) {
    return [=](const cv::Mat& s) { return MorphologyImage(s, kind, iterations); };
}

} // namespace

// Results worked out by hand: borders are replicated for blurs, kernels and Sobel, and do not
// count for morphology; kernels are anchored at their centre.
TEST(ImageFilters, HandComputedResults) {
    struct Case {
        const char* name;
        cv::Mat source;
        Filter filter;
        cv::Mat expected;
    } cases[] = {
        // The bright corner is counted 4 times at the corner (replicated border), twice beside it.
        {"blur 3x3", Spot(3, 3, 0, 0, 0, 90), Smooth(1.0f), Grey({{40, 20, 0}, {20, 10, 0}, {0, 0, 0}})},
        {"blur more 5x5", Spot(3, 3, 0, 0, 0, 225), Smooth(2.0f),
         Grey({{81, 54, 27}, {54, 36, 18}, {27, 18, 9}})},
        {"radius 0.4 truncates to a 1x1 box", Spot(3, 3, 7, 1, 1, 90), Smooth(0.4f), Spot(3, 3, 7, 1, 1, 90)},
        {"average", Spot(3, 3, 0, 0, 0, 90), Convolve(AverageKernel(), 3, 3),
         Grey({{40, 20, 0}, {20, 10, 0}, {0, 0, 0}})},
        // Nine columns, one row: the left column is counted five times at x 0 and spreads no further
        // than x 4.
        {"motion blur", Grey({{90, 0, 0, 0, 0, 0, 0}, {90, 0, 0, 0, 0, 0, 0}}),
         Convolve(MotionBlurKernel(), 1, 9), Grey({{50, 40, 30, 20, 10, 0, 0}, {50, 40, 30, 20, 10, 0, 0}})},
        {"gaussian", Spot(5, 5, 0, 2, 2, 100), Convolve(GaussianBlurKernel(), 3, 3),
         Grey({{0, 0, 0, 0, 0}, {0, 1, 8, 1, 0}, {0, 8, 62, 8, 0}, {0, 1, 8, 1, 0}, {0, 0, 0, 0, 0}})},
        // The kernel sums to about 0.5: flat areas come out at half their value.
        {"sharpen", Spot(5, 5, 200, 2, 2, 100), Convolve(SharpenKernel(), 3, 3),
         Grey({{100, 100, 100, 100, 100},
               {100, 108, 133, 108, 100},
               {100, 133, 0, 133, 100},
               {100, 108, 133, 108, 100},
               {100, 100, 100, 100, 100}})},
        {"unsharp mask", Spot(5, 5, 30, 2, 2, 60), Convolve(UnsharpMaskKernel(), 3, 3),
         Grey({{30, 30, 30, 30, 30},
               {30, 25, 10, 25, 30},
               {30, 10, 160, 10, 30},
               {30, 25, 10, 25, 30},
               {30, 30, 30, 30, 30}})},
        {"laplacian of gaussian", Spot(5, 5, 0, 2, 2, 100), Edges(EDGE_LAPLACIAN_OF_GAUSSIAN),
         Grey({{4, 5, 6, 5, 4}, {5, 32, 71, 32, 5}, {6, 71, 0, 71, 6}, {5, 32, 71, 32, 5}, {4, 5, 6, 5, 4}})},
        // Vertical derivative: a step up to 50 gives 4 * 40; a step down saturates to 0.
        {"sobel, step down the image", Grey({{10, 10}, {10, 10}, {50, 50}, {50, 50}}), Edges(EDGE_SOBEL),
         Grey({{0, 0}, {160, 160}, {160, 160}, {0, 0}})},
        {"sobel, step up the image", Grey({{50, 50}, {50, 50}, {10, 10}, {10, 10}}), Edges(EDGE_SOBEL),
         Grey({{0, 0}, {0, 0}, {0, 0}, {0, 0}})},
        {"sobel saturates", Grey({{0}, {0}, {100}, {100}}), Edges(EDGE_SOBEL),
         Grey({{0}, {255}, {255}, {0}})},
        {"canny on a flat image", cv::Mat(6, 6, CV_8UC1, cv::Scalar(77)), Edges(EDGE_CANNY),
         cv::Mat(6, 6, CV_8UC1, cv::Scalar(0))},
        {"dilation", Spot(5, 5, 0, 2, 2, 100), Morph(MORPHOLOGY_DILATION, 1),
         Grey({{0, 0, 0, 0, 0},
               {0, 0, 100, 0, 0},
               {0, 100, 100, 100, 0},
               {0, 0, 100, 0, 0},
               {0, 0, 0, 0, 0}})},
        {"dilation twice grows a diamond", Spot(5, 5, 0, 2, 2, 100), Morph(MORPHOLOGY_DILATION, 2),
         Grey({{0, 0, 100, 0, 0},
               {0, 100, 100, 100, 0},
               {100, 100, 100, 100, 100},
               {0, 100, 100, 100, 0},
               {0, 0, 100, 0, 0}})},
        // Outside the image counts as nothing for erosion: a flat image keeps its edges.
        {"erosion", Spot(4, 5, 100, 1, 1, 0), Morph(MORPHOLOGY_EROSION, 1),
         Grey({{100, 0, 100, 100, 100},
               {0, 0, 0, 100, 100},
               {100, 0, 100, 100, 100},
               {100, 100, 100, 100, 100}})},
        {"opening removes a bright speck", Spot(5, 5, 10, 2, 2, 200), Morph(MORPHOLOGY_OPENING, 1),
         cv::Mat(5, 5, CV_8UC1, cv::Scalar(10))},
        {"opening keeps a cross", Grey({{0, 9, 0}, {9, 9, 9}, {0, 9, 0}}), Morph(MORPHOLOGY_OPENING, 1),
         Grey({{0, 9, 0}, {9, 9, 9}, {0, 9, 0}})},
        {"closing fills a dark speck", Spot(5, 5, 120, 2, 2, 0), Morph(MORPHOLOGY_CLOSING, 1),
         cv::Mat(5, 5, CV_8UC1, cv::Scalar(120))},
        {"gradient", Spot(5, 5, 0, 2, 2, 100), Morph(MORPHOLOGY_GRADIENT, 1),
         Grey({{0, 0, 0, 0, 0},
               {0, 0, 100, 0, 0},
               {0, 100, 100, 100, 0},
               {0, 0, 100, 0, 0},
               {0, 0, 0, 0, 0}})},
    };
    for (const auto& c : cases) {
        const cv::Mat before = c.source.clone();
        cv::Mat result = c.filter(c.source);
        EXPECT_TRUE(Same(result, c.expected)) << c.name << "\ngot\n"
                                              << Describe(result) << "expected\n"
                                              << Describe(c.expected);
        EXPECT_TRUE(Same(c.source, before)) << c.name << ": the source changed";
    }
}

TEST(ImageFilters, ColourImagesAreFilteredPerChannel) {
    cv::Mat source(5, 5, CV_8UC3, cv::Scalar(0, 0, 0));
    source.at<cv::Vec3b>(2, 2) = cv::Vec3b(100, 0, 200);
    cv::Mat result = ConvolveImage(source, GaussianBlurKernel(), 3, 3);
    ASSERT_EQ(result.type(), CV_8UC3);
    EXPECT_EQ(result.at<cv::Vec3b>(2, 2), cv::Vec3b(62, 0, 124));
    EXPECT_EQ(result.at<cv::Vec3b>(2, 1), cv::Vec3b(8, 0, 17));
    result = MorphologyImage(source, MORPHOLOGY_DILATION, 1);
    EXPECT_EQ(result.at<cv::Vec3b>(1, 2), cv::Vec3b(100, 0, 200));
    EXPECT_EQ(result.at<cv::Vec3b>(1, 1), cv::Vec3b(0, 0, 0));
}

// Canny keeps the source's values on a one-pixel line along a step and blacks out the rest; a
// colour image finds its edges on the luminance and keeps the colours there.
TEST(ImageFilters, CannyKeepsTheSourceOnTheEdges) {
    cv::Mat grey(8, 8, CV_8UC1, cv::Scalar(40));
    grey(cv::Rect(4, 0, 4, 8)).setTo(200);
    cv::Mat colour(8, 8, CV_8UC3, cv::Scalar(200, 0, 0));
    colour(cv::Rect(4, 0, 4, 8)).setTo(cv::Scalar(0, 0, 200));
    for (const cv::Mat& source : {grey, colour}) {
        cv::Mat result = DetectImageEdges(source, EDGE_CANNY, 1);
        ASSERT_EQ(result.type(), source.type());
        ASSERT_EQ(result.size(), source.size());
        const size_t pixelBytes = source.elemSize();
        for (int y = 0; y < 8; ++y) {
            int edges = 0;
            for (int x = 0; x < 8; ++x) {
                const uchar* got = result.ptr<uchar>(y) + x * pixelBytes;
                const uchar* was = source.ptr<uchar>(y) + x * pixelBytes;
                bool black = true;
                for (size_t b = 0; b < pixelBytes; ++b)
                    black = black && got[b] == 0;
                if (black)
                    continue;
                ++edges;
                EXPECT_TRUE(x == 3 || x == 4) << "row " << y << " column " << x;
                EXPECT_EQ(std::memcmp(got, was, pixelBytes), 0) << "row " << y << " column " << x;
            }
            EXPECT_EQ(edges, 1) << "row " << y << " of a " << source.channels() << "-channel image";
        }
    }
}

TEST(ImageFilters, ErosionIterationsEqualRepeatedErosions) {
    cv::Mat source(16, 13, CV_8UC1);
    cv::randu(source, 0, 256);
    for (int kind : {MORPHOLOGY_EROSION, MORPHOLOGY_DILATION}) {
        cv::Mat once = source;
        for (int i = 0; i < 3; ++i)
            once = MorphologyImage(once, kind, 1);
        EXPECT_TRUE(Same(MorphologyImage(source, kind, 3), once)) << kind;
    }
}

TEST(ImageFilters, RefusedInputsGiveNoResult) {
    const cv::Mat grey = Spot(4, 4, 0, 1, 1, 9);
    struct Case {
        const char* name;
        cv::Mat result;
    } cases[] = {
        {"empty source", SmoothImage(cv::Mat(), 1.0f)},
        {"16-bit source", SmoothImage(cv::Mat(4, 4, CV_16UC1, cv::Scalar(1)), 1.0f)},
        {"four channels", SmoothImage(cv::Mat(4, 4, CV_8UC4, cv::Scalar(1)), 1.0f)},
        {"negative radius", SmoothImage(grey, -1.0f)},
        {"radius not a number", SmoothImage(grey, std::nanf(""))},
        {"huge radius", SmoothImage(grey, 1e12f)},
        {"kernel shorter than its size", ConvolveImage(grey, {1, 1}, 3, 3)},
        {"no rows", ConvolveImage(grey, {}, 0, 3)},
        {"negative columns", ConvolveImage(grey, {1}, -1, -1)},
        {"edge kind 1", DetectImageEdges(grey, 1, 1)},
        {"edge kind 4", DetectImageEdges(grey, 4, 1)},
        {"morphology kind 5", MorphologyImage(grey, 5, 1)},
        {"no iterations", MorphologyImage(grey, MORPHOLOGY_DILATION, 0)},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(c.result.empty()) << c.name;
}
