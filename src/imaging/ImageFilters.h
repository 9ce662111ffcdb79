#pragma once

#include <vector>

#include <opencv2/core/mat.hpp>

#include "imaging/FilterKernels.h"

// The classic 2-D filters of the Filter menu, as pure functions on 8-bit images (CV_8UC1 grey or
// CV_8UC3 colour). Each returns a new image of the same size and type, or an empty one when the
// source or the arguments are unusable; the source is never changed.

// Box blur with a square, normalised kernel of 2 * radius + 1 (truncated) pixels; borders replicated.
cv::Mat SmoothImage(const cv::Mat& source, float radius);

// Correlation with a row-major kernel anchored at its centre; borders replicated.
cv::Mat ConvolveImage(const cv::Mat& source, const std::vector<float>& kernel, int rows, int columns);

// Canny (thresholds parameter and 3 * parameter after a 3x3 box blur, keeping the source's values on
// the edges and black elsewhere), the vertical Sobel derivative, or the 5x5 Laplacian of Gaussian.
// A colour image's edges are found on its luminance; the edge pixels keep their colour.
cv::Mat DetectImageEdges(const cv::Mat& source, int kind, int parameter);

// Opening, closing, dilation, erosion or morphological gradient with a 3x3 cross, repeated
// `iterations` times (at least 1).
cv::Mat MorphologyImage(const cv::Mat& source, int kind, int iterations);
