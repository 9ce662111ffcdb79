#include "imaging/ImageObject.h"

#include <opencv2/core/mat.hpp>

CImageObject::CImageObject(int kind, const std::wstring& path) : CBaseObject(kind, 0, L"") {
    SetFilePath(path);
}

std::unique_ptr<cv::Mat> CImageObject::CreateFilterSource() {
    return nullptr;
}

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
