#include "picture/JpegCodec.h"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "picture/PictureCodec.h"

namespace {

// A progressive file may hold a great many scans, each a full pass over the picture: more than this
// is taken as a file made to spin the decoder.
constexpr int kMostScans = 1000;

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void JumpBack(j_common_ptr info) {
    auto* errors = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->jump, 1);
}

// Warnings (level -1) say the data is damaged; they fail the read rather than give a half picture.
void OnMessage(j_common_ptr info, int level) {
    if (level < 0)
        JumpBack(info);
}

void Quiet(j_common_ptr) {}

void WatchScans(j_common_ptr info) {
    if (info->is_decompressor) {
        auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
        if (decompress->input_scan_number > kMostScans) {
            auto* errors = reinterpret_cast<ErrorManager*>(info->err);
            std::snprintf(errors->message, sizeof errors->message, "more than %d scans", kMostScans);
            std::longjmp(errors->jump, 1);
        }
    }
}

void InstallErrors(ErrorManager& errors) {
    jpeg_std_error(&errors.base);
    errors.base.error_exit = JumpBack;
    errors.base.emit_message = OnMessage;
    errors.base.output_message = Quiet;
    errors.message[0] = '\0';
}

// Plain C state only between setjmp and longjmp: the functions below hold no C++ object whose
// destructor a jump could skip.
bool CompressInto(const CPicture& picture, int quality, unsigned char** buffer, unsigned long* size,
                  char* message) {
    jpeg_compress_struct info{};
    ErrorManager errors;
    InstallErrors(errors);
    info.err = &errors.base;
    if (setjmp(errors.jump)) {
        std::snprintf(message, JMSG_LENGTH_MAX, "%s", errors.message);
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, buffer, size);
    info.image_width = static_cast<JDIMENSION>(picture.GetWidth());
    info.image_height = static_cast<JDIMENSION>(picture.GetHeight());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    const unsigned char* data = picture.GetData();
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(data + info.next_scanline * picture.GetRowBytes());
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

// Stage 1 reads the header, so the size can be checked before any pixel memory is taken.
struct Decoder {
    jpeg_decompress_struct info{};
    ErrorManager errors;
    jpeg_progress_mgr progress{};
};

bool ReadHeader(Decoder& decoder, const std::string& bytes) {
    InstallErrors(decoder.errors);
    decoder.info.err = &decoder.errors.base;
    if (setjmp(decoder.errors.jump))
        return false;
    jpeg_create_decompress(&decoder.info);
    decoder.progress.progress_monitor = WatchScans;
    decoder.info.progress = &decoder.progress;
    jpeg_mem_src(&decoder.info, reinterpret_cast<const unsigned char*>(bytes.data()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&decoder.info, TRUE);
    decoder.info.out_color_space = JCS_RGB; // grey, YCbCr and CMYK alike come out as RGB
    jpeg_calc_output_dimensions(&decoder.info);
    return true;
}

bool ReadPixels(Decoder& decoder, unsigned char* target, size_t rowBytes) {
    if (setjmp(decoder.errors.jump))
        return false;
    jpeg_start_decompress(&decoder.info);
    if (decoder.info.output_components != 3)
        decoder.errors.base.error_exit(reinterpret_cast<j_common_ptr>(&decoder.info));
    while (decoder.info.output_scanline < decoder.info.output_height) {
        JSAMPROW row = target + decoder.info.output_scanline * rowBytes;
        jpeg_read_scanlines(&decoder.info, &row, 1);
    }
    jpeg_finish_decompress(&decoder.info);
    return true;
}

} // namespace

std::string EncodeJpeg(const CPicture& picture, int quality) {
    if (!picture.IsOk())
        throw CPictureError("there is no picture");
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    char message[JMSG_LENGTH_MAX] = "";
    const bool done = CompressInto(picture, quality, &buffer, &size, message);
    std::string bytes;
    if (done)
        bytes.assign(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    if (!done)
        throw CPictureError(std::string("the JPEG picture cannot be encoded: ") + message);
    return bytes;
}

CPicture DecodeJpeg(const std::string& bytes) {
    Decoder decoder;
    struct Cleanup {
        Decoder& decoder;
        ~Cleanup() { jpeg_destroy_decompress(&decoder.info); }
    } cleanup{decoder};
    if (!ReadHeader(decoder, bytes))
        throw CPictureError(std::string("not a readable JPEG file: ") + decoder.errors.message);
    CheckDeclaredPictureSize(decoder.info.output_width, decoder.info.output_height, 3, "JPEG");
    // Sequential Huffman-coded JPEG spends at least 2 bits on a block of 64 samples: a file too short for
    // the samples it declares is damaged or lying, refused before a picture of that size is made.
    if (!decoder.info.progressive_mode && !decoder.info.arith_code) {
        const uint64_t samples = uint64_t(decoder.info.image_width) * decoder.info.image_height *
                                 static_cast<unsigned>(std::max(decoder.info.num_components, 1));
        if (samples / 512 > bytes.size())
            throw CPictureError("JPEG declares " + std::to_string(decoder.info.image_width) + "\u00d7" +
                                std::to_string(decoder.info.image_height) + " pixels, more than its " +
                                std::to_string(bytes.size()) + " bytes can hold");
    }
    CPicture picture(static_cast<int>(decoder.info.output_width),
                     static_cast<int>(decoder.info.output_height));
    if (!ReadPixels(decoder, picture.GetData(), picture.GetRowBytes()))
        throw CPictureError(std::string("the JPEG data is damaged: ") + decoder.errors.message);
    return picture;
}
