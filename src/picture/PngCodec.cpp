#include "picture/PngCodec.h"

#include <memory>
#include <vector>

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

// The picture's samples as one grey sample a pixel, when each pixel's three are equal; false (and
// `grey` left empty) otherwise.
bool ToGrey(const CPicture& picture, std::vector<unsigned char>& grey) {
    const unsigned char* rgb = picture.GetData();
    const size_t pixels = static_cast<size_t>(picture.GetWidth()) * static_cast<size_t>(picture.GetHeight());
    for (size_t i = 0; i < pixels; ++i)
        if (rgb[3 * i] != rgb[3 * i + 1] || rgb[3 * i] != rgb[3 * i + 2])
            return false;
    grey.resize(pixels);
    for (size_t i = 0; i < pixels; ++i)
        grey[i] = rgb[3 * i];
    return true;
}

// Encodes `samples` (rows of `stride` bytes) in the image's format.
std::string Encode(png_image& image, const void* samples, png_int_32 stride) {
    ImageGuard guard{image};
    // Encoded once into a buffer of the largest size the picture can take (asking for the size first
    // would encode it twice); pages past the encoded bytes are never touched.
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[size]);
    if (!png_image_write_to_memory(&image, buffer.get(), &size, 0, samples, stride, nullptr))
        throw CPictureError("the PNG picture cannot be encoded: " + Reason(image, "unknown fault"));
    return std::string(reinterpret_cast<const char*>(buffer.get()), size);
}

png_image Describe(int width, int height, png_uint_32 format) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = format;
    return image;
}

} // namespace

std::string EncodeGreyPng(const unsigned char* samples, int width, int height) {
    png_image image = Describe(width, height, PNG_FORMAT_GRAY);
    return Encode(image, samples, static_cast<png_int_32>(width));
}

std::string EncodePng(const CPicture& picture) {
    // A grey picture (a monochrome image's rendering) is written as grey: the same pixels from a third
    // of the samples, so a third of the data to compress.
    std::vector<unsigned char> grey;
    if (ToGrey(picture, grey))
        return EncodeGreyPng(grey.data(), picture.GetWidth(), picture.GetHeight());
    png_image image = Describe(picture.GetWidth(), picture.GetHeight(), PNG_FORMAT_RGB);
    return Encode(image, picture.GetData(), static_cast<png_int_32>(picture.GetRowBytes()));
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
