#include "picture/PngCodec.h"

#include <algorithm>
#include <cstdint>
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

namespace {

uint32_t ChunkNumber(const std::string& bytes, size_t at) {
    const auto byte = [&](size_t i) { return uint32_t(static_cast<unsigned char>(bytes[at + i])); };
    return (byte(0) << 24) | (byte(1) << 16) | (byte(2) << 8) | byte(3);
}

// Refuses a PNG whose image data cannot hold the pixels its header declares: deflate turns a byte into
// at most about 1032, so fewer bytes than the filtered rows need over that are a damaged or lying file,
// refused before a picture of the declared size is made.
void CheckPngDataSize(const std::string& bytes) {
    if (bytes.size() < 33 || bytes.compare(12, 4, "IHDR") != 0)
        return; // libpng has judged the header
    const uint64_t width = ChunkNumber(bytes, 16), height = ChunkNumber(bytes, 20);
    const unsigned depth = static_cast<unsigned char>(bytes[24]);
    const unsigned colour = static_cast<unsigned char>(bytes[25]);
    const unsigned channels = colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1;
    uint64_t data = 0;
    for (size_t at = 8; at + 12 <= bytes.size();) {
        const uint64_t length = ChunkNumber(bytes, at);
        if (bytes.compare(at + 4, 4, "IDAT") == 0)
            data += std::min<uint64_t>(length, bytes.size() - at - 8);
        if (bytes.compare(at + 4, 4, "IEND") == 0)
            break;
        at += 12 + static_cast<size_t>(std::min<uint64_t>(length, bytes.size()));
    }
    const uint64_t filtered = height * ((width * channels * depth + 7) / 8 + 1);
    constexpr uint64_t kMostInflatedPerByte = 1032;
    if (filtered / kMostInflatedPerByte > data + 64)
        throw CPictureError("PNG declares " + std::to_string(width) + "\u00d7" + std::to_string(height) +
                            " pixels, more than its " + std::to_string(data) +
                            " bytes of image data can hold");
}

} // namespace

CPicture DecodePng(const std::string& bytes) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ImageGuard guard{image};
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        throw CPictureError("not a readable PNG file: " + Reason(image, "damaged header"));
    // Decoded through four bytes a pixel at most (libpng's working rows), so bounded as such.
    CheckDeclaredPictureSize(image.width, image.height, 4, "PNG");
    CheckPngDataSize(bytes);
    image.format = PNG_FORMAT_RGB; // transparent parts are laid on black
    CPicture picture(static_cast<int>(image.width), static_cast<int>(image.height));
    if (!png_image_finish_read(&image, nullptr, picture.GetData(),
                               static_cast<png_int_32>(picture.GetRowBytes()), nullptr))
        throw CPictureError("the PNG data is damaged: " + Reason(image, "unknown fault"));
    return picture;
}
