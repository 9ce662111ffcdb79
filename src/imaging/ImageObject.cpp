/*
 * Keeps an image's geometry as one matrix, sourceToImage, from stored-pixel to displayed
 * coordinates, composed as flips, quarter turns and resizes happen. Measurement scales take unit
 * steps of the display back through its inverse to the stored spacing or calibration. The
 * calibration is held in stored-pixel terms, so it stays right as the geometry changes. Every
 * change of geometry or calibration re-measures the annotations.
 */
#include "imaging/ImageObject.h"

#include <cmath>

CImageObject::CImageObject(int kind, const std::wstring& path) : CBaseObject(kind, 0, L"") {
    SetFilePath(path);
}

CDisplayPixels CImageObject::CreateFilterSource() {
    return {};
}

// Cutting at '\' and then at '/' handles both separators: "a\b/c.dcm" becomes "b/c.dcm" and then
// "c.dcm".
std::wstring FileNameOfPath(const std::wstring& path) {
    std::wstring name = path;
    auto cut = name.rfind(L'\\');
    if (cut != std::wstring::npos)
        name.erase(0, cut + 1);
    cut = name.rfind(L'/');
    if (cut != std::wstring::npos)
        name.erase(0, cut + 1);
    return name;
}

void CImageObject::SetFilePath(const std::wstring& path) {
    filePath = path;
    name = FileNameOfPath(path);
}

void CImageObject::Draw(std::shared_ptr<CGraphics> graphics) {
    if (!annotationsVisible)
        return;
    for (auto& annotation : annotations)
        annotation->Draw(graphics);
}

AnnotationPtr CImageObject::FindAnnotationAt(float x, float y) const {
    for (const auto& annotation : annotations) {
        if (annotation->IsOnObject(Point{x, y}, 2.0f) != 0)
            return annotation;
    }
    return {};
}

void CImageObject::ResetAnnotationMeasures() {
    for (auto& annotation : annotations)
        annotation->UpdateMeasurement();
}

void CImageObject::AddAnnotation(const AnnotationPtr& annotation) {
    if (!annotation)
        return;
    annotation->SetImage(this);
    annotations.Add(annotation);
}

namespace {

// The millimetres per displayed pixel along both axes, for stored pixels of `size`: each axis's
// unit step taken back to the stored pixels and measured there.
MeasureScale ScaleThrough(const Matrix3x3& sourceToImage, const PixelSize& size, LengthBasis basis) {
    // Matrices apply to row vectors with the translation in the third row, so row 0 of the inverse
    // is one displayed x step in stored pixels. After doubling the width, back.m[0][0] is 0.5, and
    // a column spacing of 0.4 mm gives scale.x 0.2.
    const Matrix3x3 back = sourceToImage.Inverse();
    MeasureScale scale;
    scale.basis = basis;
    scale.x = std::hypot(back.m[0][0] * size.column, back.m[0][1] * size.row);
    scale.y = std::hypot(back.m[1][0] * size.column, back.m[1][1] * size.row);
    if (!std::isfinite(scale.x) || !std::isfinite(scale.y) || !(scale.x > 0) || !(scale.y > 0))
        return MeasureScale{};
    return scale;
}

} // namespace

PixelSize CImageObject::DisplayedPixelSize(const PixelSize& stored) const {
    const MeasureScale scale = ScaleThrough(sourceToImage, stored, LengthBasis::Millimetres);
    return PixelSize{scale.y, scale.x};
}

std::pair<float, float> CImageObject::GetPixelSpacing() const {
    const MeasureScale scale = ScaleThrough(sourceToImage, sourceKey.spacing, sourceKey.basis);
    if (scale.basis == LengthBasis::Pixels)
        return {1.0f, 1.0f};
    return {scale.y, scale.x};
}

MeasureScale CImageObject::GetMeasureScale() const {
    if (const auto calibration = FindCalibration())
        return ScaleThrough(sourceToImage, *calibration, LengthBasis::Calibrated);
    return ScaleThrough(sourceToImage, sourceKey.spacing, sourceKey.basis);
}

bool CImageObject::Calibrate(float millimetresPerPixel) {
    if (!std::isfinite(millimetresPerPixel) || !(millimetresPerPixel > 0))
        return false;
    // A stored pixel's sides as displayed now, in displayed pixels, times the calibrated size.
    const Matrix3x3& m = sourceToImage;
    PixelSize calibration;
    // Row 0 of the forward matrix is a stored column step as displayed. After doubling the width,
    // a calibration of 0.1 mm per displayed pixel stores 0.2 mm per stored pixel, which
    // GetMeasureScale turns back into 0.1.
    calibration.column = millimetresPerPixel * std::hypot(m.m[0][0], m.m[0][1]);
    calibration.row = millimetresPerPixel * std::hypot(m.m[1][0], m.m[1][1]);
    if (!std::isfinite(calibration.column) || !std::isfinite(calibration.row) || !(calibration.column > 0) ||
        !(calibration.row > 0))
        return false;
    StoreCalibration(calibration);
    ResetAnnotationMeasures();
    return true;
}

void CImageObject::ResetCalibration() {
    StoreCalibration(std::nullopt);
    ResetAnnotationMeasures();
}

void CImageObject::ApplyGeometryStep(const Matrix3x3& step) {
    // sourceToImage applies first and step after it; the annotations already sit in the current
    // coordinates, so they take only the step.
    sourceToImage = sourceToImage * step;
    for (auto& annotation : annotations)
        annotation->TransformGeometry(step);
    ResetAnnotationMeasures();
}

void CImageObject::ResetGeometry() {
    const Matrix3x3 back = sourceToImage.Inverse();
    sourceToImage = Matrix3x3::Identity();
    for (auto& annotation : annotations)
        annotation->TransformGeometry(back);
    ResetAnnotationMeasures();
}

void CImageObject::AdoptDisplayedPixels(const SourcePixelKey& key) {
    // The calibration as it applies now, in the new stored pixels' terms.
    std::optional<PixelSize> calibration;
    // The scale is read before the key and geometry change, since after them the displayed pixels
    // are the stored ones. Storing it after the key changes files it under the new key where
    // calibrations are shared by key.
    if (FindCalibration()) {
        const MeasureScale scale = GetMeasureScale();
        calibration = PixelSize{scale.y, scale.x};
    }
    sourceKey = key;
    sourceToImage = Matrix3x3::Identity();
    if (calibration)
        StoreCalibration(calibration);
    ResetAnnotationMeasures();
}

Matrix3x3 CImageObject::FlipStep(bool horizontal, float width, float height) {
    Matrix3x3 step;
    if (horizontal) {
        step.m[0][0] = -1;
        // A horizontal flip maps x to width - x, so with width 100, x 30 becomes 70; the vertical
        // flip does the same with y and height.
        step.m[2][0] = width;
    } else {
        step.m[1][1] = -1;
        step.m[2][1] = height;
    }
    return step;
}

Matrix3x3 CImageObject::TurnStep(bool left, float width, float height) {
    Matrix3x3 step;
    step.m[0][0] = 0;
    step.m[1][1] = 0;
    if (left) { // (x, y) -> (y, width - x)
        step.m[1][0] = 1;
        step.m[0][1] = -1;
        step.m[2][1] = width;
    } else { // (x, y) -> (height - y, x)
        step.m[1][0] = -1;
        step.m[0][1] = 1;
        step.m[2][0] = height;
    }
    return step;
}

Matrix3x3 CImageObject::ResizeStep(float width, float height, float newWidth, float newHeight) {
    // A zero or NaN old size would break the division, so the step stays identity; resizing 512 to
    // 256 gives a scale of 0.5.
    if (!(width > 0) || !(height > 0))
        return Matrix3x3::Identity();
    return Matrix3x3::Scale(newWidth / width, newHeight / height);
}
