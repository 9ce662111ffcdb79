#include "picture/PngCodec.h"

#include <png.h>

#include "picture/PictureCodec.h"

namespace {

std::string Reason(const png_image& image, const char* fallback) {
    return image.message[0] ? std::string(image.message) : std::string(fallback);
}

// Frees what libpng holds for the image on every way out.
struct ImageGuard {
    png_image& image;
    ~ImageGuard() { png_image_free(&image); }
};

} // namespace

std::string EncodePng(const CPicture& picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.GetWidth());
    image.height = static_cast<png_uint_32>(picture.GetHeight());
    image.format = PNG_FORMAT_RGB;
    ImageGuard guard{image};
    png_alloc_size_t size = 0;
    const auto stride = static_cast<png_int_32>(picture.GetRowBytes());
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, picture.GetData(), stride, nullptr))
        throw CPictureError("the PNG picture cannot be encoded: " + Reason(image, "unknown fault"));
    std::string bytes(size, '\0');
    if (!png_image_write_to_memory(&image, &bytes[0], &size, 0, picture.GetData(), stride, nullptr))
        throw CPictureError("the PNG picture cannot be encoded: " + Reason(image, "unknown fault"));
    bytes.resize(size);
    return bytes;
}

CPicture DecodePng(const std::string& bytes) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ImageGuard guard{image};
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        throw CPictureError("not a readable PNG file: " + Reason(image, "damaged header"));
    // Decoded through four bytes a pixel at most (libpng's working rows), so bounded as such.
    CheckDeclaredPictureSize(image.width, image.height, 4);
    image.format = PNG_FORMAT_RGB; // transparent parts are laid on black
    CPicture picture(static_cast<int>(image.width), static_cast<int>(image.height));
    if (!png_image_finish_read(&image, nullptr, picture.GetData(),
                               static_cast<png_int_32>(picture.GetRowBytes()), nullptr))
        throw CPictureError("the PNG data is damaged: " + Reason(image, "unknown fault"));
    return picture;
}
