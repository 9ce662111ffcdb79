/*
 * Each kernel is a function-local static, built on the first call and shared by every later
 * caller, with its weights listed row by row. The row and column counts live with the callers,
 * such as the filter table's Convolve calls, not in the vectors.
 */
#include "imaging/FilterKernels.h"

const std::vector<float>& AverageKernel() {
    // Nine equal weights of 0.1111 sum to 0.9999, so a flat area keeps nearly its brightness.
    static const std::vector<float> kernel(9, 0.1111f);
    return kernel;
}

const std::vector<float>& MotionBlurKernel() {
    static const std::vector<float> kernel(9, 0.1111f);
    return kernel;
}

const std::vector<float>& GaussianBlurKernel() {
    // The weights sum to 0.6193 + 4 × 0.0838 + 4 × 0.0113 = 0.9997.
    static const std::vector<float> kernel = {0.0113f, 0.0838f, 0.0113f, //
                                              0.0838f, 0.6193f, 0.0838f, //
                                              0.0113f, 0.0838f, 0.0113f};
    return kernel;
}

const std::vector<float>& SharpenKernel() {
    static const std::vector<float> kernel = {-0.08335f, -0.33335f, -0.08335f, //
                                              -0.33335f, 2.16665f,  -0.33335f, //
                                              -0.08335f, -0.33335f, -0.08335f};
    return kernel;
}

const std::vector<float>& UnsharpMaskKernel() {
    // The centre minus four edges and four corners gives 4.3333 − 2.6668 − 0.6668 = 0.9997.
    static const std::vector<float> kernel = {-0.1667f, -0.6667f, -0.1667f, //
                                              -0.6667f, 4.3333f,  -0.6667f, //
                                              -0.1667f, -0.6667f, -0.1667f};
    return kernel;
}

const std::vector<float>& LaplacianOfGaussianKernel() {
    // Twenty-five weights, five rows of five, with the negative centre in the middle row.
    static const std::vector<float> kernel = {
        0.0448f, 0.0468f, 0.0564f,  0.0468f, 0.0448f, //
        0.0468f, 0.3167f, 0.7146f,  0.3167f, 0.0468f, //
        0.0564f, 0.7146f, -4.9048f, 0.7146f, 0.0564f, //
        0.0468f, 0.3167f, 0.7146f,  0.3167f, 0.0468f, //
        0.0448f, 0.0468f, 0.0564f,  0.0468f, 0.0448f,
    };
    return kernel;
}
