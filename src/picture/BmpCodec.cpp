/*
 * Writes a CPicture (3 bytes a pixel, red first) as a 24-bit bottom-up bitmap and reads bitmaps
 * back into one. The encoder fills a zeroed buffer with a 14-byte file header and a 40-byte info
 * header, then with each row in reverse row order and reverse byte order. The decoder checks the
 * headers, takes the palette or the bit-field masks, checks that all rows fit in the bytes, and
 * then unpacks each row. Every failure throws CPictureError, most of them through Damaged.
 */
#include "picture/BmpCodec.h"

#include <cstdint>
#include <cstring>

#include "picture/PictureCodec.h"

namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr uint32_t kUncompressed = 0, kBitFields = 3;

// Writes the low `size` bytes of value, least significant first; the string must already reach
// at+size.
void PutLittle(std::string& bytes, size_t at, uint32_t value, int size) {
    for (int i = 0; i < size; ++i)
        bytes[at + static_cast<size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Reads from the last byte down, so the first byte ends lowest: bytes 0x36 0x00 give 54. The
// caller keeps at+size within the string.
uint32_t Little(const std::string& bytes, size_t at, int size) {
    uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
    return value;
}

[[noreturn]] void Damaged(const std::string& why) {
    throw CPictureError("not a readable BMP file: " + why);
}

// The value of a bit-field sample scaled to 0..255.
unsigned char Sample(uint32_t pixel, uint32_t mask) {
    if (!mask)
        return 0;
    // Counts the zero bits below the field; the mask is non-zero here, so the loop ends.
    int shift = 0;
    while (!((mask >> shift) & 1))
        ++shift;
    // The largest field value; with the 16-bit red mask 0x7C00 the shift is 10 and max is 31, so a
    // field of 16 gives (16*255+15)/31 = 132, rounded to nearest.
    const uint64_t max = mask >> shift;
    return static_cast<unsigned char>((uint64_t((pixel & mask) >> shift) * 255u + max / 2) / max);
}

} // namespace

std::string EncodeBmp(const CPicture& picture) {
    if (!picture.IsOk())
        throw CPictureError("there is no picture");
    // Each stored row is padded to a multiple of 4 bytes: a width of 5 takes 15 bytes, rounded to
    // 16.
    const uint64_t rowBytes = (static_cast<uint64_t>(picture.GetWidth()) * 3 + 3) & ~uint64_t(3);
    const uint64_t imageBytes = rowBytes * static_cast<uint64_t>(picture.GetHeight());
    const uint64_t fileBytes = kFileHeaderSize + 40 + imageBytes;
    // The file-size field is 32 bits wide.
    if (fileBytes > UINT32_MAX)
        throw CPictureError("the BMP picture cannot be encoded: larger than 4 GB");
    // Zero-filled, so the reserved fields, compression (0, uncompressed), colour counts and row
    // padding need no writes.
    std::string bytes(static_cast<size_t>(fileBytes), '\0');
    bytes[0] = 'B';
    bytes[1] = 'M';
    PutLittle(bytes, 2, static_cast<uint32_t>(fileBytes), 4);
    PutLittle(bytes, 10, kFileHeaderSize + 40, 4);
    PutLittle(bytes, 14, 40, 4);
    PutLittle(bytes, 18, static_cast<uint32_t>(picture.GetWidth()), 4);
    PutLittle(bytes, 22, static_cast<uint32_t>(picture.GetHeight()), 4); // positive: rows from the bottom
    PutLittle(bytes, 26, 1, 2);
    PutLittle(bytes, 28, 24, 2);
    PutLittle(bytes, 34, static_cast<uint32_t>(imageBytes), 4);
    PutLittle(bytes, 38, 2835, 4); // 72 dots per inch
    PutLittle(bytes, 42, 2835, 4);
    // Picture row y goes to file row height-1-y, so the top row is stored last.
    for (int y = 0; y < picture.GetHeight(); ++y) {
        const unsigned char* source = picture.GetData() + static_cast<size_t>(y) * picture.GetRowBytes();
        char* target =
            &bytes[kFileHeaderSize + 40 + static_cast<size_t>(picture.GetHeight() - 1 - y) * rowBytes];
        for (int x = 0; x < picture.GetWidth(); ++x) {
            // The file stores blue, green, red; the picture holds red first.
            target[3 * x] = static_cast<char>(source[3 * x + 2]);
            target[3 * x + 1] = static_cast<char>(source[3 * x + 1]);
            target[3 * x + 2] = static_cast<char>(source[3 * x]);
        }
    }
    return bytes;
}

CPicture DecodeBmp(const std::string& bytes) {
    // The smallest header (OS/2, 12 bytes) must fit before any field is read.
    if (bytes.size() < kFileHeaderSize + 12 || bytes[0] != 'B' || bytes[1] != 'M')
        Damaged("no bitmap header");
    const uint32_t pixelOffset = Little(bytes, 10, 4);
    const uint32_t headerSize = Little(bytes, 14, 4);
    // The whole declared header must lie inside the bytes, which also covers the fields read
    // below.
    if (headerSize < 12 || kFileHeaderSize + headerSize > bytes.size())
        Damaged("the bitmap header is cut short");
    int64_t width = 0, height = 0;
    uint32_t bitCount = 0, compression = kUncompressed, coloursUsed = 0;
    size_t paletteEntryBytes = 4;
    if (headerSize == 12) { // the old OS/2 header
        width = Little(bytes, 18, 2);
        height = Little(bytes, 20, 2);
        bitCount = Little(bytes, 24, 2);
        paletteEntryBytes = 3;
    } else {
        // Headers of 40 bytes or more are read as the Windows info header, with signed 32-bit
        // sides.
        if (headerSize < 40)
            Damaged("an unknown bitmap header");
        width = static_cast<int32_t>(Little(bytes, 18, 4));
        height = static_cast<int32_t>(Little(bytes, 22, 4));
        bitCount = Little(bytes, 28, 2);
        compression = Little(bytes, 30, 4);
        coloursUsed = Little(bytes, 46, 4);
    }
    // A negative height marks rows stored from the top.
    const bool topDown = height < 0;
    if (topDown)
        height = -height;
    if (width <= 0 || height <= 0)
        Damaged("the picture has no pixels");
    CheckDeclaredPictureSize(static_cast<uint64_t>(width), static_cast<uint64_t>(height), 3, "BMP");

    // Default layouts: 8 bits a channel at 32 bits a pixel, 5-5-5 at 16; the pixel is assembled
    // little-endian, so red is the third byte.
    uint32_t masks[3] = {0x00FF0000, 0x0000FF00, 0x000000FF};
    if (bitCount == 16)
        masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    if (compression == kBitFields && (bitCount == 16 || bitCount == 32)) {
        // The masks follow a 40-byte header, or are part of a longer one.
        const size_t at = kFileHeaderSize + 40;
        if (at + 12 > bytes.size())
            Damaged("the colour masks are cut short");
        for (int i = 0; i < 3; ++i)
            masks[i] = Little(bytes, at + 4 * static_cast<size_t>(i), 4);
    } else if (compression != kUncompressed) {
        Damaged("compressed bitmaps are not supported");
    }
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
        Damaged("unsupported bits per pixel: " + std::to_string(bitCount));

    // The palette of 1-, 4- and 8-bit pictures, after the header (and any masks).
    std::string palette;
    if (bitCount <= 8) {
        const size_t most = size_t(1) << bitCount;
        // Zero or a count larger than the depth allows means the full table.
        const size_t count = coloursUsed == 0 || coloursUsed > most ? most : coloursUsed;
        const size_t at = kFileHeaderSize + headerSize;
        // Entries the file actually holds; entries beyond them, and beyond count, stay black
        // because the table is zero-filled to the full size.
        const size_t available = at < bytes.size() ? (bytes.size() - at) / paletteEntryBytes : 0;
        palette.assign(most * 3, '\0');
        for (size_t i = 0; i < count && i < available; ++i)
            for (int c = 0; c < 3; ++c) // stored blue, green, red
                palette[3 * i + static_cast<size_t>(c)] =
                    bytes[at + i * paletteEntryBytes + 2 - static_cast<size_t>(c)];
    }

    // Rows are padded to 32 bits: 5 pixels at 4 bits need 20 bits, so a row takes 4 bytes.
    const uint64_t rowBytes = ((static_cast<uint64_t>(width) * bitCount + 31) / 32) * 4;
    // pixelOffset is checked first, so the subtraction cannot wrap.
    if (pixelOffset > bytes.size() || rowBytes * static_cast<uint64_t>(height) > bytes.size() - pixelOffset)
        Damaged("the pixel data is cut short");
    CPicture picture(static_cast<int>(width), static_cast<int>(height));
    for (int64_t row = 0; row < height; ++row) {
        const auto* source =
            reinterpret_cast<const unsigned char*>(bytes.data()) + pixelOffset + row * rowBytes;
        const int64_t y = topDown ? row : height - 1 - row;
        unsigned char* target = picture.GetData() + static_cast<size_t>(y) * picture.GetRowBytes();
        for (int64_t x = 0; x < width; ++x, target += 3) {
            if (bitCount <= 8) {
                // Indices are packed from the high bit: at 4 bits, x=0 takes the high nibble
                // (shift 4) and x=1 the low one (shift 0). An index never exceeds 2^bitCount-1, so
                // it stays inside the palette.
                const int64_t bit = x * bitCount;
                const unsigned index = (source[bit / 8] >> (8 - bitCount - bit % 8)) & ((1u << bitCount) - 1);
                std::memcpy(target, &palette[3 * index], 3);
            } else if (bitCount == 24) {
                target[0] = source[3 * x + 2];
                target[1] = source[3 * x + 1];
                target[2] = source[3 * x];
            } else {
                // 2 or 4 bytes, assembled least significant first, then split by the three masks.
                const int size = static_cast<int>(bitCount / 8);
                uint32_t pixel = 0;
                for (int i = size - 1; i >= 0; --i)
                    pixel = (pixel << 8) | source[x * size + i];
                for (int c = 0; c < 3; ++c)
                    target[c] = Sample(pixel, masks[c]);
            }
        }
    }
    return picture;
}
