/*
 * Encodes a CPicture as a GIF with one 8-bit image and decodes the first image of a GIF, through
 * giflib with memory callbacks. Encoding tries an exact palette of the picture's own colours,
 * falls back to giflib's quantiser, pads the palette to a power of two, and then writes the screen
 * descriptor, the image descriptor and each row of indices, which WriteBytes appends to a string.
 * Decoding feeds the bytes through ReadBytes, skips extension records up to the first image
 * descriptor, and maps each row of indices through the local or global colour table in interlaced
 * or plain row order. giflib failures become CPictureError carrying giflib's text.
 */
#include "picture/GifCodec.h"

#include <algorithm>
#include <cstring>
#include <gif_lib.h>
#include <memory>
#include <unordered_map>
#include <vector>

#include "picture/PictureCodec.h"

namespace {

// An 8-bit index addresses at most 256 colours.
constexpr int kMostColours = 256;

// Holds a reference, so the bytes must outlive the decoder; position is the next unread byte.
struct InputBuffer {
    const std::string& bytes;
    size_t position = 0;
};

// Hands out fewer bytes than asked near the end, and 0 once all bytes are given.
int ReadBytes(GifFileType* gif, GifByteType* target, int count) {
    auto* input = static_cast<InputBuffer*>(gif->UserData);
    if (count <= 0 || input->position >= input->bytes.size())
        return 0;
    const size_t n = std::min(static_cast<size_t>(count), input->bytes.size() - input->position);
    std::memcpy(target, input->bytes.data() + input->position, n);
    input->position += n;
    return static_cast<int>(n);
}

// UserData is the std::string passed to EGifOpen; the whole count is always reported as written.
int WriteBytes(GifFileType* gif, const GifByteType* source, int count) {
    static_cast<std::string*>(gif->UserData)
        ->append(reinterpret_cast<const char*>(source), static_cast<size_t>(count));
    return count;
}

// GifErrorString can return null for a code it does not know.
std::string Describe(int error) {
    const char* text = GifErrorString(error);
    return text ? text : "unknown fault";
}

// Closes the decoder on every exit, throws included; the close error is not used.
struct DecoderCloser {
    void operator()(GifFileType* gif) const { DGifCloseFile(gif, nullptr); }
};
struct MapFreer {
    void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};
using MapPtr = std::unique_ptr<ColorMapObject, MapFreer>;

// The palette and the index of every pixel: exact when the picture has few enough colours.
bool ExactPalette(const CPicture& picture, std::vector<GifColorType>& palette,
                  std::vector<GifByteType>& indices) {
    // Maps the packed colour (0x12,0x34,0x56 becomes 0x123456) to its palette index.
    std::unordered_map<uint32_t, GifByteType> known;
    const unsigned char* data = picture.GetData();
    for (size_t i = 0; i < indices.size(); ++i) {
        const uint32_t key =
            (uint32_t(data[3 * i]) << 16) | (uint32_t(data[3 * i + 1]) << 8) | data[3 * i + 2];
        auto found = known.find(key);
        if (found == known.end()) {
            // The 257th distinct colour gives up; the caller clears the partial palette, and
            // Quantise rewrites every index.
            if (palette.size() == kMostColours)
                return false;
            // A new colour's index is the palette size, so indices follow the order of first
            // appearance.
            found = known.emplace(key, static_cast<GifByteType>(palette.size())).first;
            palette.push_back({data[3 * i], data[3 * i + 1], data[3 * i + 2]});
        }
        indices[i] = found->second;
    }
    return true;
}

// giflib's quantiser wants three separate channel planes and room for 256 entries; it returns the
// count it used in size.
void Quantise(const CPicture& picture, std::vector<GifColorType>& palette,
              std::vector<GifByteType>& indices) {
    const size_t count = indices.size();
    std::vector<GifByteType> red(count), green(count), blue(count);
    const unsigned char* data = picture.GetData();
    for (size_t i = 0; i < count; ++i) {
        red[i] = data[3 * i];
        green[i] = data[3 * i + 1];
        blue[i] = data[3 * i + 2];
    }
    int size = kMostColours;
    palette.assign(kMostColours, GifColorType{0, 0, 0});
    if (GifQuantizeBuffer(static_cast<unsigned>(picture.GetWidth()),
                          static_cast<unsigned>(picture.GetHeight()), &size, red.data(), green.data(),
                          blue.data(), indices.data(), palette.data()) != GIF_OK)
        throw CPictureError("the GIF picture cannot be encoded: the colours cannot be reduced");
    // The used count is clamped to 1..256 before the palette is trimmed.
    palette.resize(static_cast<size_t>(std::clamp(size, 1, kMostColours)));
}

} // namespace

std::string EncodeGif(const CPicture& picture) {
    if (!picture.IsOk())
        throw CPictureError("there is no picture");
    // GIF stores sides in 16 bits.
    if (picture.GetWidth() > 65535 || picture.GetHeight() > 65535)
        throw CPictureError("the GIF picture cannot be encoded: a side is longer than 65535 pixels");
    std::vector<GifColorType> palette;
    std::vector<GifByteType> indices(static_cast<size_t>(picture.GetWidth()) * picture.GetHeight());
    if (!ExactPalette(picture, palette, indices)) {
        palette.clear();
        Quantise(picture, palette, indices);
    }
    // A GIF palette holds a power of two entries, at least two.
    const int mapSize = 1 << GifBitSize(std::max<int>(2, static_cast<int>(palette.size())));
    palette.resize(static_cast<size_t>(mapSize), GifColorType{0, 0, 0});
    MapPtr map(GifMakeMapObject(mapSize, palette.data()));
    if (!map)
        throw CPictureError("the GIF picture cannot be encoded: not enough memory");

    std::string bytes;
    int error = 0;
    GifFileType* gif = EGifOpen(&bytes, WriteBytes, &error);
    if (!gif)
        throw CPictureError("the GIF picture cannot be encoded: " + Describe(error));
    // Colour resolution 8 and background index 0 with the global table; the image is not
    // interlaced and has no local table.
    bool written =
        EGifPutScreenDesc(gif, picture.GetWidth(), picture.GetHeight(), 8, 0, map.get()) == GIF_OK &&
        EGifPutImageDesc(gif, 0, 0, picture.GetWidth(), picture.GetHeight(), false, nullptr) == GIF_OK;
    for (int y = 0; written && y < picture.GetHeight(); ++y)
        written = EGifPutLine(gif, &indices[static_cast<size_t>(y) * picture.GetWidth()],
                              picture.GetWidth()) == GIF_OK;
    // gif->Error is read now, because EGifCloseFile frees gif.
    if (!written)
        error = gif->Error;
    int closeError = 0;
    // Close also writes the end of the file; its error counts only when writing had succeeded, so
    // the first failure is the one reported.
    if (EGifCloseFile(gif, &closeError) != GIF_OK && written) {
        written = false;
        error = closeError;
    }
    if (!written)
        throw CPictureError("the GIF picture cannot be encoded: " + Describe(error));
    return bytes;
}

CPicture DecodeGif(const std::string& bytes) {
    // Declared before gif, so it is destroyed after the decoder that reads it.
    InputBuffer input{bytes};
    int error = 0;
    std::unique_ptr<GifFileType, DecoderCloser> gif(DGifOpen(&input, ReadBytes, &error));
    if (!gif)
        throw CPictureError("not a readable GIF file: " + Describe(error));
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &record) != GIF_OK)
            throw CPictureError("the GIF data is damaged: " + Describe(gif->Error));
        if (record == TERMINATE_RECORD_TYPE)
            throw CPictureError("the GIF file holds no image");
        // Extension blocks are read and dropped until the next block comes back null.
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif.get(), &code, &block) != GIF_OK)
                throw CPictureError("the GIF data is damaged: " + Describe(gif->Error));
            while (block)
                if (DGifGetExtensionNext(gif.get(), &block) != GIF_OK)
                    throw CPictureError("the GIF data is damaged: " + Describe(gif->Error));
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE)
            throw CPictureError("the GIF data is damaged: an unknown record");
        if (DGifGetImageDesc(gif.get()) != GIF_OK)
            throw CPictureError("the GIF data is damaged: " + Describe(gif->Error));
        break;
    }
    const GifImageDesc& desc = gif->Image;
    if (desc.Width <= 0 || desc.Height <= 0)
        throw CPictureError("the GIF image has no pixels");
    CheckDeclaredPictureSize(static_cast<unsigned>(desc.Width), static_cast<unsigned>(desc.Height), 4, "GIF");
    // A local colour table takes precedence over the global one.
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!map || !map->Colors || map->ColorCount <= 0)
        throw CPictureError("the GIF image has no colour table");

    const int width = desc.Width, height = desc.Height;
    std::vector<GifPixelType> line(static_cast<size_t>(width));
    CPicture picture(width, height);
    // Interlaced images store every eighth row from 0, then from 4, every fourth from 2, every second from 1.
    static const int firstRow[] = {0, 4, 2, 1}, rowStep[] = {8, 8, 4, 2};
    const int passes = desc.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const int first = desc.Interlace ? firstRow[pass] : 0;
        const int step = desc.Interlace ? rowStep[pass] : 1;
        // Each DGifGetLine call returns the next stored row, so y must visit rows in storage
        // order: with height 10 and interlacing, rows 0,8, then 4, then 2,6, then 1,3,5,7,9.
        for (int y = first; y < height; y += step) {
            if (DGifGetLine(gif.get(), line.data(), width) != GIF_OK)
                throw CPictureError("the GIF data is damaged: " + Describe(gif->Error));
            unsigned char* target = picture.GetData() + static_cast<size_t>(y) * picture.GetRowBytes();
            for (int x = 0; x < width; ++x) {
                // An index past the colour table shows black.
                if (line[x] < map->ColorCount) {
                    const GifColorType& colour = map->Colors[line[x]];
                    target[3 * x] = colour.Red;
                    target[3 * x + 1] = colour.Green;
                    target[3 * x + 2] = colour.Blue;
                }
            }
        }
    }
    return picture;
}
