/*
 * Encodes and decodes TIFF in memory by giving libtiff a set of client callbacks over a
 * MemoryFile, which is a byte string with a current position. Open builds the TIFF handle with its
 * own error and warning handlers and an allocation cap taken from the decoded-pixel bound; errors
 * land in a caller's string that the thrown messages quote. Encoding writes LZW-compressed RGB
 * scanlines that grow the string. Decoding reads libtiff's RGBA raster and keeps its red, green
 * and blue bytes.
 */
#include "picture/TiffCodec.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <tiffio.h>
#include <vector>

#include "imaging/DicomSupport.h"
#include "picture/PictureCodec.h"

namespace {

// The file's bytes as libtiff reads and writes them.
struct MemoryFile {
    // Read from when decoding; grown by WriteProc when encoding.
    std::string bytes;
    // SeekProc may set this past the end: reads there return nothing, and writes pad the gap.
    toff_t position = 0;
};

tsize_t ReadProc(thandle_t handle, tdata_t buffer, tsize_t size) {
    auto* file = static_cast<MemoryFile*>(handle);
    if (size <= 0 || file->position >= file->bytes.size())
        return 0;
    const size_t count =
        std::min(static_cast<size_t>(size), static_cast<size_t>(file->bytes.size() - file->position));
    std::memcpy(buffer, file->bytes.data() + file->position, count);
    file->position += count;
    return static_cast<tsize_t>(count);
}

tsize_t WriteProc(thandle_t handle, tdata_t buffer, tsize_t size) {
    auto* file = static_cast<MemoryFile*>(handle);
    if (size <= 0)
        return 0;
    const size_t end = static_cast<size_t>(file->position) + static_cast<size_t>(size);
    // Writing past the end zero-fills the gap: writing 4 bytes at position 10 on an 8-byte string
    // makes it 14 bytes, with bytes 8 and 9 zero.
    if (end > file->bytes.size())
        file->bytes.resize(end);
    std::memcpy(&file->bytes[file->position], buffer, static_cast<size_t>(size));
    file->position = end;
    return size;
}

toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
    auto* file = static_cast<MemoryFile*>(handle);
    toff_t base = 0;
    if (whence == SEEK_CUR)
        base = file->position;
    else if (whence == SEEK_END)
        base = file->bytes.size();
    // Any whence other than SEEK_CUR or SEEK_END is taken as SEEK_SET.
    file->position = base + offset;
    return file->position;
}

// Nothing to release: the MemoryFile belongs to the caller and outlives the handle.
int CloseProc(thandle_t) {
    return 0;
}

toff_t SizeProc(thandle_t handle) {
    return static_cast<MemoryFile*>(handle)->bytes.size();
}

// Returning 0 refuses mapping, so libtiff reads through ReadProc.
int NoMap(thandle_t, tdata_t*, toff_t*) {
    return 0;
}

void NoUnmap(thandle_t, tdata_t, toff_t) {}

// Keeps the first error of the file for the message; warnings are dropped. Returning 1 stops libtiff
// from passing them on to its printing handlers.
int KeepError(TIFF*, void* userData, const char*, const char* format, va_list arguments) {
    auto* message = static_cast<std::string*>(userData);
    if (message->empty()) {
        char text[256];
        // Longer messages are cut at 255 bytes.
        std::vsnprintf(text, sizeof text, format, arguments);
        *message = text;
    }
    return 1;
}

int DropWarning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

TiffPtr Open(MemoryFile& file, const char* mode, std::string& error) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
        return nullptr;
    // Handlers set through the options belong to this handle alone, so each file's errors reach
    // only its own `error` string.
    TIFFOpenOptionsSetErrorHandlerExtR(options, KeepError, &error);
    TIFFOpenOptionsSetWarningHandlerExtR(options, DropWarning, nullptr);
    // No single allocation of libtiff's (strips, tiles, tag arrays) may pass the decoded-pixel bound.
    const uint64_t limit = std::min<uint64_t>(GetDecodedPixelLimit(), INT64_MAX);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(limit));
    TIFF* tiff = TIFFClientOpenExt("memory", mode, &file, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc,
                                   NoMap, NoUnmap, options);
    // The options are freed whether or not the open succeeded. A failed open gives a null TiffPtr,
    // which the callers turn into an exception.
    TIFFOpenOptionsFree(options);
    return TiffPtr(tiff);
}

std::string Why(const std::string& error) {
    return error.empty() ? std::string("unknown fault") : error;
}

} // namespace

std::string EncodeTiff(const CPicture& picture) {
    if (!picture.IsOk())
        throw CPictureError("there is no picture");
    MemoryFile file;
    std::string error;
    {
        TiffPtr tiff = Open(file, "w", error);
        if (!tiff)
            throw CPictureError("the TIFF picture cannot be encoded: " + Why(error));
        const auto width = static_cast<uint32_t>(picture.GetWidth());
        const auto height = static_cast<uint32_t>(picture.GetHeight());
        TIFFSetField(tiff.get(), TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(tiff.get(), TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tiff.get(), TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tiff.get(), TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff.get(), TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
        TIFFSetField(tiff.get(), TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        TIFFSetField(tiff.get(), TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff.get(), 0));
        // TIFFWriteScanline takes a writable buffer, so each row is first copied out of the const
        // picture.
        std::vector<unsigned char> row(picture.GetRowBytes());
        for (uint32_t y = 0; y < height; ++y) {
            std::memcpy(row.data(), picture.GetData() + y * picture.GetRowBytes(), row.size());
            if (TIFFWriteScanline(tiff.get(), row.data(), y, 0) < 0)
                throw CPictureError("the TIFF picture cannot be encoded: " + Why(error));
        }
        if (!TIFFFlush(tiff.get()))
            throw CPictureError("the TIFF picture cannot be encoded: " + Why(error));
    }
    return std::move(file.bytes);
}

CPicture DecodeTiff(const std::string& bytes) {
    MemoryFile file{bytes, 0};
    std::string error;
    // The "m" in the mode tells libtiff not to map the file.
    TiffPtr tiff = Open(file, "rm", error);
    if (!tiff)
        throw CPictureError("not a readable TIFF file: " + Why(error));
    uint32_t width = 0, height = 0;
    // A missing tag leaves its side at 0, which the size check below refuses.
    TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
    // libtiff hands the pixels over as four bytes each.
    CheckDeclaredPictureSize(width, height, 4 + 3, "TIFF");
    char reason[1024] = "";
    // TIFFRGBAImageOK tests whether the photometric and sample layout can be converted to RGBA,
    // and writes a reason of up to 1024 bytes when it cannot.
    if (!TIFFRGBAImageOK(tiff.get(), reason))
        throw CPictureError(std::string("the TIFF picture cannot be read: ") + reason);
    // The raster's width × height cannot overflow: both sides passed the size check, which counted
    // this raster's four bytes and the picture's three for each pixel.
    std::vector<uint32_t> raster(static_cast<size_t>(width) * height);
    // Rows come top first to match CPicture, and the final 1 stops at the first read error.
    if (!TIFFReadRGBAImageOriented(tiff.get(), width, height, raster.data(), ORIENTATION_TOPLEFT, 1))
        throw CPictureError("the TIFF data is damaged: " + Why(error));
    CPicture picture(static_cast<int>(width), static_cast<int>(height));
    unsigned char* target = picture.GetData();
    // The alpha byte of each raster value is dropped.
    for (size_t i = 0; i < raster.size(); ++i) {
        target[3 * i] = static_cast<unsigned char>(TIFFGetR(raster[i]));
        target[3 * i + 1] = static_cast<unsigned char>(TIFFGetG(raster[i]));
        target[3 * i + 2] = static_cast<unsigned char>(TIFFGetB(raster[i]));
    }
    return picture;
}
