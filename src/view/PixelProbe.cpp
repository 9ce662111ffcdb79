/*
 * Turns an image point into the probe text, returning empty text at each step that fails.
 */
#include "view/PixelProbe.h"

#include "imaging/ImageObject.h"
#include "imaging/ModalityPixels.h"

std::wstring PixelProbeText(CImageObject* image, const Point& imagePoint) {
    if (!image)
        return L"";
    const auto pixels = image->GetModalityPixels();
    int column = 0, row = 0;
    // A point outside the pixel grid, or an image without modality pixels, gives empty text.
    if (!pixels || !pixels->PixelAt(imagePoint, column, row))
        return L"";
    return FormatPixelProbe(*pixels, column, row);
}
