/*
 * Writes frames, given as packed 24-bit bottom-up DIBs, into an AVI file through FFmpeg, either as
 * raw BGR rows or through one of a few encoders. Open starts the container on the temporary path
 * of a replacement file. The first AddFrame asks for a codec when needed and builds the stream at
 * that frame's size; later frames are scaled to it. Close flushes the encoder, writes the trailer
 * and frees every FFmpeg object, then commits the temporary file only when frames were written and
 * no step failed, and discards it otherwise. Failures leave their reason in error, and a failed
 * write sets broken, after which AddFrame refuses every frame.
 */
#include "export/Avi.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwctype>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include "export/CodecChooser.h"
#include "util/MessageService.h"
#include "util/ReplacementFile.h"
#include "util/Utf8.h"

namespace {

// Frames larger than this are refused rather than risking overflowing sizes.
constexpr int kMaxSide = 32768;

// Upper-cases each character with towupper, so codec names match in any case.
std::wstring Upper(std::wstring text) {
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return std::towupper(c); });
    return text;
}

// An empty name or "DIB" in any case means raw frames with no encoder.
bool IsUncompressed(const std::wstring& codec) {
    const std::wstring name = Upper(codec);
    return name.empty() || name == L"DIB";
}

// The FFmpeg encoder for a codec name or four-character code; empty when there is none.
const char* EncoderName(const std::wstring& codec) {
    // For example "mjpg" becomes "MJPG" and gives "mjpeg", while "H264" gives null; the FFmpeg
    // names listed by GetAvailableCodecs map back to themselves.
    const std::wstring name = Upper(codec);
    if (name == L"MSVC" || name == L"MSVIDEO1")
        return "msvideo1";
    if (name == L"CVID" || name == L"CINEPAK")
        return "cinepak";
    if (name == L"MJPG" || name == L"MJPEG")
        return "mjpeg";
    if (name == L"FMP4" || name == L"MPEG4")
        return "mpeg4";
    return nullptr;
}

// The multiple an encoder needs its frame sides to be: MS Video 1 and Cinepak code 4x4 blocks, the
// 4:2:0 formats halve both sides.
int SideMultiple(const std::wstring& codec) {
    // Names with no encoder need no padding, so their multiple is 1.
    const char* name = EncoderName(codec);
    if (!name)
        return 1;
    const std::string encoder = name;
    if (encoder == "msvideo1" || encoder == "cinepak")
        return 4;
    return 2;
}

// For example 101 with multiple 4 gives 104 / 4 * 4 = 104, while 100 stays 100.
int RoundUp(int value, int multiple) {
    return (value + multiple - 1) / multiple * multiple;
}

std::wstring FfmpegError(int result) {
    // The buffer starts zeroed, so the text is terminated even when av_strerror writes nothing.
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(result, text, sizeof text);
    return Utf8ToWide(text);
}

// Null both for unknown names and for encoders this FFmpeg build lacks.
const AVCodec* FindEncoder(const std::wstring& codec) {
    const char* name = EncoderName(codec);
    return name ? avcodec_find_encoder_by_name(name) : nullptr;
}

// Where the pixel rows of a packed 24-bit bottom-up DIB start; null when the block is not one or is
// too short for its rows.
const uint8_t* DibPixels(const PackedDib& dib, int& width, int& height) {
    if (dib.size() < sizeof(CBitmapInfoHeader))
        return nullptr;
    CBitmapInfoHeader header;
    std::memcpy(&header, dib.data(), sizeof(header));
    // Only 24-bit uncompressed DIBs with positive sides are taken, so top-down DIBs (negative
    // height) are refused; the caps keep the size arithmetic small.
    if (header.size < sizeof(header) || header.bitCount != 24 || header.compression != 0 ||
        header.width <= 0 || header.height <= 0 || header.width > kMaxSide || header.height > kMaxSide ||
        header.clrUsed > 256)
        return nullptr;
    // The pixels follow the header and clrUsed palette entries of four bytes each; a 40-byte
    // header with no palette gives offset 40. The block must then hold height rows of DibRowStride
    // bytes.
    const size_t offset = size_t(header.size) + size_t(header.clrUsed) * 4;
    if (dib.size() < offset + DibRowStride(header.width) * size_t(header.height))
        return nullptr;
    width = header.width;
    height = header.height;
    return dib.data() + offset;
}

} // namespace

// A rate of zero or below becomes 1, so no time base gets a zero denominator.
CAvi::CAvi(const std::wstring& path, int framesPerSecond, const std::wstring& codec)
    : path(path), framesPerSecond(std::max(1, framesPerSecond)), codec(codec) {}

CAvi::~CAvi() {
    Close();
}

std::vector<std::wstring> CAvi::GetAvailableCodecs() {
    // "dib" is always offered first; the encoders are offered only when this build has them.
    std::vector<std::wstring> codecs = {L"dib"};
    for (const wchar_t* name : {L"msvideo1", L"cinepak", L"mjpeg", L"mpeg4"})
        if (FindEncoder(name))
            codecs.push_back(name);
    return codecs;
}

// Returns false so that callers can write `return Fail(...)`.
bool CAvi::Fail(const std::wstring& reason) {
    error = reason;
    return false;
}

bool CAvi::FailWith(const std::wstring& step, int result) {
    return Fail(step + L": " + FfmpegError(result));
}

bool CAvi::Open() {
    // A second Open on an open file is refused.
    if (file)
        return Fail(L"the video file is open already");
    // The codec is checked before anything is created.
    if (!IsUncompressed(codec) && !FindEncoder(codec))
        return Fail(L"this build has no encoder named " + codec);
    // Failures are returned, not logged; the scaler's remarks on formats would only clutter a console.
    av_log_set_level(AV_LOG_QUIET);
    // Every write goes to the temporary path; the target path only changes at Commit in Close.
    output = std::make_unique<CReplacementFile>(path);
    if (!output->IsOpen())
        return Fail(DescribeWriteError(output->GetError()));
    const std::string name = output->GetTemporaryPath();
    int result = avformat_alloc_output_context2(&file, nullptr, "avi", name.c_str());
    if (result < 0 || !file) {
        // With file null again, Close does nothing for a failed Open.
        file = nullptr;
        output.reset();
        return FailWith(L"cannot start an AVI file", result);
    }
    result = avio_open(&file->pb, name.c_str(), AVIO_FLAG_WRITE);
    if (result < 0) {
        avformat_free_context(file);
        file = nullptr;
        output.reset();
        return FailWith(L"cannot create the file", result);
    }
    return true;
}

bool CAvi::ChooseCodec() {
    // The chooser is asked at most once, and never for raw frames.
    if (codecChosen || IsUncompressed(codec))
        return true;
    std::wstring chosen = codec;
    // The chooser starts from the current codec and may change it. A cancel, or a choice this
    // build cannot encode, returns false and leaves codec as it was.
    if (!GetCodecChooser().ChooseCodec(GetAvailableCodecs(), chosen))
        return false;
    if (!IsUncompressed(chosen) && !FindEncoder(chosen))
        return false;
    codec = chosen;
    codecChosen = true;
    return true;
}

bool CAvi::CreateStream(int frameWidth, int frameHeight) {
    // The first frame's size becomes the size of the whole video.
    width = frameWidth;
    height = frameHeight;
    stream = avformat_new_stream(file, nullptr);
    packet = av_packet_alloc();
    if (!stream || !packet)
        return Fail(L"out of memory");
    // With a time base of 1/fps, each frame lasts exactly one tick.
    stream->time_base = AVRational{1, framesPerSecond};
    stream->avg_frame_rate = AVRational{framesPerSecond, 1};
    AVDictionary* options = nullptr;
    if (IsUncompressed(codec)) {
        AVCodecParameters* parameters = stream->codecpar;
        parameters->codec_type = AVMEDIA_TYPE_VIDEO;
        parameters->codec_id = AV_CODEC_ID_RAWVIDEO;
        parameters->codec_tag = 0;
        parameters->format = AV_PIX_FMT_BGR24;
        parameters->bits_per_coded_sample = 24;
        parameters->width = width;
        parameters->height = height;
        // The DIB rows go in as they are: bottom-up, as uncompressed AVI frames are by convention.
        av_dict_set(&options, "flipped_raw_rgb", "1", 0);
    } else {
        const AVCodec* found = FindEncoder(codec);
        encoder = found ? avcodec_alloc_context3(found) : nullptr;
        if (!encoder)
            return Fail(L"this build has no encoder named " + codec);
        // For example a 250x101 frame becomes 252x104 with msvideo1 and 250x102 with mpeg4.
        paddedWidth = RoundUp(width, SideMultiple(codec));
        paddedHeight = RoundUp(height, SideMultiple(codec));
        encoder->width = paddedWidth;
        encoder->height = paddedHeight;
        encoder->time_base = AVRational{1, framesPerSecond};
        encoder->framerate = AVRational{framesPerSecond, 1};
        // The encoder's supported format nearest to BGR24 is chosen; WriteEncoded converts every
        // frame into it.
        encoder->pix_fmt =
            found->pix_fmts ? avcodec_find_best_pix_fmt_of_list(found->pix_fmts, AV_PIX_FMT_BGR24, 0, nullptr)
                            : AV_PIX_FMT_BGR24;
        // Highest quality the encoder's scale allows, as the compression options ask.
        encoder->flags |= AV_CODEC_FLAG_QSCALE;
        // QSCALE with a global quality of quantiser 2, expressed in lambda units.
        encoder->global_quality = FF_QP2LAMBDA * 2;
        if (file->oformat->flags & AVFMT_GLOBALHEADER)
            encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        int opened = avcodec_open2(encoder, found, nullptr);
        if (opened < 0)
            return FailWith(L"the " + Utf8ToWide(found->name) + L" encoder refused frames of " +
                                std::to_wstring(paddedWidth) + L"x" + std::to_wstring(paddedHeight),
                            opened);
        // Copies the opened encoder's settings into the stream, so the muxer can write them in the
        // header.
        if (avcodec_parameters_from_context(stream->codecpar, encoder) < 0)
            return Fail(L"the encoder's parameters cannot be stored");
        picture = av_frame_alloc();
        if (!picture)
            return Fail(L"out of memory");
        picture->format = encoder->pix_fmt;
        picture->width = paddedWidth;
        picture->height = paddedHeight;
        // Allocated once here; each frame reuses this buffer after av_frame_make_writable.
        if (av_frame_get_buffer(picture, 0) < 0)
            return Fail(L"out of memory");
    }
    // The options carry only the raw flag; av_dict_free releases whatever the muxer did not
    // consume.
    const int result = avformat_write_header(file, &options);
    av_dict_free(&options);
    if (result < 0)
        return FailWith(L"cannot write the video header", result);
    headerWritten = true;
    return true;
}

bool CAvi::AddFrame(const PackedDib& dib) {
    if (!file)
        return Fail(L"no video file is open");
    if (broken)
        return false;
    int frameWidth = 0, frameHeight = 0;
    // The DIB is checked before the codec prompt, so a bad frame never brings up a dialog.
    if (!DibPixels(dib, frameWidth, frameHeight))
        return Fail(L"the image has no picture for a video frame");
    // Nothing of the stream exists before the choice, so a cancelled one leaves the file as it was.
    if (!stream && !ChooseCodec())
        return Fail(L"no encoder was chosen");
    if (!stream && !CreateStream(frameWidth, frameHeight))
        return false;
    // A stream whose creation failed stays in place, so every later frame is refused here without
    // a retry.
    if (!headerWritten)
        return false;
    const bool written =
        encoder ? WriteEncoded(dib, frameWidth, frameHeight) : WriteRaw(dib, frameWidth, frameHeight);
    // frameCount counts written frames and serves as the next frame's timestamp.
    if (written)
        ++frameCount;
    return written;
}

bool CAvi::WriteRaw(const PackedDib& dib, int frameWidth, int frameHeight) {
    int w = 0, h = 0;
    // AddFrame has already checked this DIB, so the pointer is not null.
    const uint8_t* pixels = DibPixels(dib, w, h);
    const int stride = static_cast<int>(DibRowStride(width));
    // The packet holds one frame at the video's size, not at the size of the incoming frame.
    if (av_new_packet(packet, stride * height) < 0)
        return false;
    if (frameWidth == width && frameHeight == height) {
        // Same size: the whole bottom-up block is copied in one go.
        std::memcpy(packet->data, pixels, size_t(stride) * size_t(height));
    } else {
        // Both sides are bottom-up, so scaling them row for row keeps the picture upright.
        scaler = sws_getCachedContext(scaler, frameWidth, frameHeight, AV_PIX_FMT_BGR24, width, height,
                                      AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!scaler) {
            av_packet_unref(packet);
            return false;
        }
        const uint8_t* source[4] = {pixels, nullptr, nullptr, nullptr};
        const int sourceStride[4] = {static_cast<int>(DibRowStride(frameWidth)), 0, 0, 0};
        uint8_t* target[4] = {packet->data, nullptr, nullptr, nullptr};
        const int targetStride[4] = {stride, 0, 0, 0};
        sws_scale(scaler, source, sourceStride, 0, frameHeight, target, targetStride);
    }
    packet->stream_index = stream->index;
    // The timestamp is the frame number in 1/fps units. The rescale converts it if the muxer
    // changed the stream's time base when it wrote the header.
    packet->pts = packet->dts = frameCount;
    packet->duration = 1;
    // Raw frames do not depend on one another, so each one is a key frame.
    packet->flags |= AV_PKT_FLAG_KEY;
    av_packet_rescale_ts(packet, AVRational{1, framesPerSecond}, stream->time_base);
    const int result = av_write_frame(file, packet);
    av_packet_unref(packet);
    if (result < 0) {
        GetMessageService().ShowMessage(L"Error: AVIStreamWrite, error " + std::to_wstring(result));
        // From now on AddFrame refuses every frame, and error keeps this reason.
        broken = true;
        return FailWith(L"cannot write a frame", result);
    }
    return true;
}

bool CAvi::WriteEncoded(const PackedDib& dib, int frameWidth, int frameHeight) {
    int w = 0, h = 0;
    const uint8_t* pixels = DibPixels(dib, w, h);
    if (av_frame_make_writable(picture) < 0)
        return Fail(L"out of memory");
    // The frame top-down in BGR at the stream's size, padded to the encoder's by repeating the
    // last column and row.
    const size_t paddedStride = size_t(paddedWidth) * 3;
    padded.resize(paddedStride * size_t(paddedHeight));
    const int stride = static_cast<int>(DibRowStride(frameWidth));
    // Because the DIB is bottom-up, its last row in memory is the top of the picture, so copying
    // row y from lastRow minus y strides turns it top-down.
    const uint8_t* lastRow = pixels + size_t(stride) * size_t(frameHeight - 1);
    if (frameWidth == width && frameHeight == height) {
        for (int y = 0; y < height; ++y)
            std::memcpy(padded.data() + size_t(y) * paddedStride, lastRow - size_t(y) * size_t(stride),
                        size_t(width) * 3);
    } else {
        scaler = sws_getCachedContext(scaler, frameWidth, frameHeight, AV_PIX_FMT_BGR24, width, height,
                                      AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!scaler)
            return Fail(L"the frame cannot be scaled to the video's size");
        // Start at the DIB's last row and step backwards: the result is top-down.
        const uint8_t* source[4] = {lastRow, nullptr, nullptr, nullptr};
        // The negative stride makes the scaler read rows upwards through memory.
        const int sourceStride[4] = {-stride, 0, 0, 0};
        uint8_t* target[4] = {padded.data(), nullptr, nullptr, nullptr};
        const int targetStride[4] = {static_cast<int>(paddedStride), 0, 0, 0};
        sws_scale(scaler, source, sourceStride, 0, frameHeight, target, targetStride);
    }
    // Pads the picture, for example 250x101 to 252x104: rows 101 to 103 copy row 100, and columns
    // 250 and 251 of each row copy column 249.
    for (int y = 0; y < paddedHeight; ++y) {
        uint8_t* row = padded.data() + size_t(y) * paddedStride;
        if (y >= height)
            std::memcpy(row, padded.data() + size_t(height - 1) * paddedStride, size_t(width) * 3);
        for (int x = width; x < paddedWidth; ++x)
            std::memcpy(row + size_t(x) * 3, row + size_t(width - 1) * 3, 3);
    }
    // The cached context is rebuilt only when its parameters change, and they are the same for
    // every frame.
    converter = sws_getCachedContext(converter, paddedWidth, paddedHeight, AV_PIX_FMT_BGR24, paddedWidth,
                                     paddedHeight, encoder->pix_fmt, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!converter)
        return Fail(L"the frame cannot be converted for the encoder");
    const uint8_t* source[4] = {padded.data(), nullptr, nullptr, nullptr};
    const int sourceStride[4] = {static_cast<int>(paddedStride), 0, 0, 0};
    sws_scale(converter, source, sourceStride, 0, paddedHeight, picture->data, picture->linesize);
    picture->pts = frameCount;
    return Encode(picture);
}

bool CAvi::Encode(AVFrame* frame) {
    // Close passes null here to flush the encoder. EAGAIN means the encoder wants more input, and
    // EOF means the flush is complete; both count as success.
    int result = avcodec_send_frame(encoder, frame);
    while (result >= 0) {
        result = avcodec_receive_packet(encoder, packet);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return true;
        if (result < 0)
            break;
        packet->stream_index = stream->index;
        // Packets carry the encoder's timestamps, so they are converted into the stream's time
        // base.
        av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
        result = av_write_frame(file, packet);
        av_packet_unref(packet);
        if (result < 0)
            broken = true;
    }
    // Any negative result ends up here, whether it came from sending, receiving or writing.
    GetMessageService().ShowMessage(L"Error: AVIStreamWrite, error " + std::to_wstring(result));
    return FailWith(L"the encoder failed", result);
}

bool CAvi::Close() {
    if (!file)
        return false;
    // A video with no frames counts as failed, so its temporary file is discarded.
    bool finished = frameCount > 0 && headerWritten;
    if (!finished)
        Fail(L"no frame was written");
    // Draining the encoder before the trailer keeps the frames it still holds.
    if (encoder && headerWritten && !Encode(nullptr))
        finished = false;
    if (headerWritten) {
        const int result = av_write_trailer(file);
        if (result < 0)
            finished = FailWith(L"cannot finish the video file", result);
    }
    // Catches write errors that avio recorded without returning them.
    if (file->pb && file->pb->error < 0)
        finished = FailWith(L"cannot write the video file", file->pb->error);
    const int closed = avio_closep(&file->pb);
    if (closed < 0)
        finished = FailWith(L"cannot close the video file", closed);
    avformat_free_context(file);
    file = nullptr;
    stream = nullptr;
    // These calls accept null, so the cleanup also works when no stream or encoder was created.
    avcodec_free_context(&encoder);
    av_frame_free(&picture);
    av_packet_free(&packet);
    sws_freeContext(scaler);
    scaler = nullptr;
    sws_freeContext(converter);
    converter = nullptr;
    headerWritten = false;
    // Only a finished video takes the file's name; an old file stays otherwise.
    if (finished) {
        // A nonzero result from Commit is a failure and is described.
        if (const int failure = output->Commit())
            finished = Fail(DescribeWriteError(failure));
    } else {
        output->Discard();
    }
    output.reset();
    return finished;
}
