/*
 * Converts one frame of DCMTK's 8-bit display output into a new CPicture of three bytes a pixel.
 * It returns an empty pointer when DCMTK has no output, the size is not positive, or the picture
 * could not be allocated.
 */
#include "imaging/FramePicture.h"

#include <cstring>

#include <dcmtk/dcmimgle/dcmimage.h>

#include "picture/Picture.h"

std::shared_ptr<CPicture> RenderFramePicture(DicomImage& image, unsigned long frame) {
    // Asks for 8 bits a sample, with colour samples interleaved by pixel (planar 0), which the
    // copy below relies on.
    const void* data = image.getOutputData(8, frame, 0);
    const int width = static_cast<int>(image.getWidth());
    const int height = static_cast<int>(image.getHeight());
    if (!data || width <= 0 || height <= 0)
        return {};
    auto picture = std::make_shared<CPicture>(width, height);
    if (!picture->IsOk())
        return {};
    unsigned char* target = picture->GetData();
    const auto* source = static_cast<const unsigned char*>(data);
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (image.isMonochrome()) {
        // Grey output has one byte a pixel; each byte is written to all three channels.
        for (size_t i = 0; i < pixels; ++i)
            target[3 * i] = target[3 * i + 1] = target[3 * i + 2] = source[i];
    } else {
        // Colour output is already three interleaved bytes a pixel and is copied as it stands.
        std::memcpy(target, source, pixels * 3);
    }
    return picture;
}
