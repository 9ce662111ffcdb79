#pragma once

#include <vector>

// The arguments of the classic 2-D filters of the Filter menu (ImageFilters.h runs them).

// Edge detectors of DetectEdges.
enum EdgeKind { EDGE_CANNY = 0, EDGE_SOBEL = 2, EDGE_LAPLACIAN_OF_GAUSSIAN = 3 };

// Operations of Morphology.
enum MorphologyKind {
    MORPHOLOGY_OPENING = 0,
    MORPHOLOGY_CLOSING = 1,
    MORPHOLOGY_DILATION = 2,
    MORPHOLOGY_EROSION = 3,
    MORPHOLOGY_GRADIENT = 4
};

// The kernels of the Filter menu, row by row.
const std::vector<float>& AverageKernel();             // 3 x 3
const std::vector<float>& MotionBlurKernel();          // 1 row x 9 columns
const std::vector<float>& GaussianBlurKernel();        // 3 x 3, sigma 0.5
const std::vector<float>& SharpenKernel();             // 3 x 3
const std::vector<float>& UnsharpMaskKernel();         // 3 x 3
const std::vector<float>& LaplacianOfGaussianKernel(); // 5 x 5, sigma 0.5
