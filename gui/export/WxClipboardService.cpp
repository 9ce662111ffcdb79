/*
 * Puts a packed 24-bit DIB on the clipboard as a bitmap. ImageOfDib checks the header and the
 * block size and converts the rows into a wxImage; PutDib turns that into a wxBitmap and hands it
 * to the clipboard while holding it open. A failure before SetData returns false and leaves the
 * clipboard untouched.
 */
#include "export/WxClipboardService.h"

#include <cstring>

#include <wx/bitmap.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/image.h>

namespace {

// Larger sides are refused rather than risking overflowing sizes.
constexpr int kMaxSide = 32768;

// The picture of a packed 24-bit bottom-up DIB; not Ok when the block is not one.
wxImage ImageOfDib(const PackedDib& dib) {
    CBitmapInfoHeader header;
    if (dib.size() < sizeof(header))
        return wxImage();
    // Copied out rather than cast in place, so the block's alignment does not matter.
    std::memcpy(&header, dib.data(), sizeof(header));
    // Only uncompressed 24-bit images with positive (bottom-up) height, sides within kMaxSide and
    // at most 256 colour-table entries are taken.
    if (header.size < sizeof(header) || header.bitCount != 24 || header.compression != 0 ||
        header.width <= 0 || header.height <= 0 || header.width > kMaxSide || header.height > kMaxSide ||
        header.clrUsed > 256)
        return wxImage();
    // Pixels start after the header and its colour table of 4 bytes per entry: a 40-byte header
    // with clrUsed 2 gives offset 48.
    const size_t offset = size_t(header.size) + size_t(header.clrUsed) * 4;
    const size_t stride = DibRowStride(header.width);
    // Every row must lie inside the block before any pixel is read.
    if (dib.size() < offset + stride * size_t(header.height))
        return wxImage();
    wxImage image(header.width, header.height, false);
    unsigned char* target = image.GetData();
    for (int y = 0; y < header.height; ++y) {
        // The last stored row is the picture's top, so output row y reads stored row height - 1 -
        // y.
        const uint8_t* row = dib.data() + offset + stride * size_t(header.height - 1 - y);
        for (int x = 0; x < header.width; ++x, target += 3) {
            // Stored bytes are blue, green, red; they are swapped into wxImage's red, green, blue.
            target[0] = row[3 * x + 2];
            target[1] = row[3 * x + 1];
            target[2] = row[3 * x];
        }
    }
    return image;
}

} // namespace

bool CWxClipboardService::PutDib(const PackedDib& dib) {
    const wxImage image = ImageOfDib(dib);
    if (!image.IsOk())
        return false;
    const wxBitmap bitmap(image, 24);
    if (!bitmap.IsOk())
        return false;
    // The locker opens the clipboard and closes it when it leaves scope; it tests false when the
    // clipboard could not be opened.
    wxClipboardLocker locker;
    if (!locker)
        return false;
    // The clipboard takes ownership of the data object.
    return wxTheClipboard->SetData(new wxBitmapDataObject(bitmap));
}
