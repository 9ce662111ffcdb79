/*
 * Checks Matrix3x3 under its row-vector convention, where a point multiplies the matrix from the
 * left. Identity, translation and scale must map a point as expected, a product must apply its
 * left operand first, and a matrix times its Inverse must give the identity within rounding.
 */
#include <gtest/gtest.h>

#include "view/Matrix3x3.h"

namespace {
void ExpectPoint(const Point& actual, float x, float y) {
    EXPECT_NEAR(actual.x, x, 1e-4f);
    EXPECT_NEAR(actual.y, y, 1e-4f);
}
} // namespace

TEST(Matrix3x3, TranslationAndScaleMapPointsWithRowVectors) {
    ExpectPoint(Matrix3x3::Identity().Apply(Point{3, -4}), 3, -4);
    ExpectPoint(Matrix3x3::Translation(10, 20).Apply(Point{3, -4}), 13, 16);
    ExpectPoint(Matrix3x3::Scale(2, 0.5f).Apply(Point{3, -4}), 6, -2);
}

TEST(Matrix3x3, ProductAppliesTheLeftMatrixFirst) {
    const Matrix3x3 translate = Matrix3x3::Translation(10, 20);
    const Matrix3x3 scale = Matrix3x3::Scale(2, 3);
    // Translate, then scale: (1 + 10) * 2, (1 + 20) * 3.
    ExpectPoint((translate * scale).Apply(Point{1, 1}), 22, 63);
    // Scale, then translate: 1 * 2 + 10, 1 * 3 + 20.
    ExpectPoint((scale * translate).Apply(Point{1, 1}), 12, 23);
}

TEST(Matrix3x3, InverseUndoesTheMatrix) {
    Matrix3x3 general;
    // Under row vectors the last row acts as a translation. The upper 2 x 2 block has determinant
    // 2 * 3 - 1 * (-1) = 7, so the matrix is invertible but is neither a pure scale nor a
    // rotation.
    const float values[3][3] = {{2, 1, 0}, {-1, 3, 0}, {5, -7, 1}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            general.m[r][c] = values[r][c];
    const Matrix3x3 product = general * general.Inverse();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(product.m[r][c], r == c ? 1.0f : 0.0f, 1e-5f) << r << "," << c;
    const Point p{12.5f, -3};
    ExpectPoint(general.Inverse().Apply(general.Apply(p)), p.x, p.y);
}
