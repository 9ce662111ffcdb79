#pragma once

#include "view/Point.h"

// A 3x3 matrix of floats in row-major order, used with row vectors: the point (x, y) maps to
// (x*m00 + y*m10 + m20, x*m01 + y*m11 + m21). In a product A * B a point goes through A first.
struct Matrix3x3 {
    float m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

    static Matrix3x3 Identity() { return Matrix3x3(); }
    static Matrix3x3 Translation(float tx, float ty);
    static Matrix3x3 Scale(float sx, float sy);

    Matrix3x3 operator*(const Matrix3x3& other) const;
    float Determinant() const;
    // The adjugate divided by the determinant; a singular matrix gives infinite or undefined
    // entries, so callers keep such matrices out.
    Matrix3x3 Inverse() const;
    Point Apply(const Point& p) const;
};
