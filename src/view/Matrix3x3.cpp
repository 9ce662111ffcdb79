/*
 * Builds and combines affine transforms for row vectors. Translation and Scale fill the identity,
 * the product chains transforms, and Inverse maps points back.
 */
#include "view/Matrix3x3.h"

Matrix3x3 Matrix3x3::Translation(float tx, float ty) {
    Matrix3x3 result;
    // With row vectors the offset lives in the bottom row, which Apply adds after the linear part.
    result.m[2][0] = tx;
    result.m[2][1] = ty;
    return result;
}

Matrix3x3 Matrix3x3::Scale(float sx, float sy) {
    Matrix3x3 result;
    result.m[0][0] = sx;
    result.m[1][1] = sy;
    return result;
}

Matrix3x3 Matrix3x3::operator*(const Matrix3x3& other) const {
    Matrix3x3 result;
    // Plain row-by-column product; Translation(5,0) * Scale(2,1) maps x 1 to (1+5)*2 = 12.
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            float sum = 0;
            for (int k = 0; k < 3; ++k)
                sum += m[row][k] * other.m[k][column];
            result.m[row][column] = sum;
        }
    }
    return result;
}

float Matrix3x3::Determinant() const {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

Matrix3x3 Matrix3x3::Inverse() const {
    // A zero determinant makes every entry infinite or NaN.
    const float det = Determinant();
    Matrix3x3 result;
    result.m[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
    result.m[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
    result.m[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
    result.m[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
    result.m[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    result.m[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
    result.m[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
    result.m[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
    result.m[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
    return result;
}

Point Matrix3x3::Apply(const Point& p) const {
    // The third column is not used: there is no perspective divide, so only affine matrices map
    // correctly.
    return Point{p.x * m[0][0] + p.y * m[1][0] + m[2][0], p.x * m[0][1] + p.y * m[1][1] + m[2][1]};
}
