#pragma once

#include <memory>
#include <string>
#include <vector>

#include "imaging/PackedDib.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVStream;
struct AVFrame;
struct AVPacket;
struct SwsContext;
class CReplacementFile;

// Writes 24-bit bottom-up DIB frames into an AVI file: uncompressed ("dib": the DIB rows as they are,
// bottom-up and padded to 4 bytes) or through an FFmpeg encoder named by `codec` (msvideo1, cinepak,
// mjpeg, mpeg4, or the four-character codes MSVC and CVID). With an encoder, the codec chooser
// (export/CodecChooser.h) confirms or replaces it before the first frame. The first frame fixes the
// stream's size; later frames of another size are scaled to it; an encoder that needs sides of a
// multiple of 2 or 4 gets frames padded by repeating their edge pixels. The file is written under a
// temporary name and takes its own name only when finished without error. Lives for one export:
// Open, AddFrame..., Close.
class CAvi {
public:
    // A rate below 1 is written as 1: a stream without a rate cannot be played.
    CAvi(const std::wstring& path, int framesPerSecond, const std::wstring& codec);
    virtual ~CAvi();
    CAvi(const CAvi&) = delete;
    CAvi& operator=(const CAvi&) = delete;

    // Creates the file; false for an encoder this build lacks or a file that cannot be created.
    bool Open();
    // Appends one frame; the first one creates the stream. False when no file is open, the encoder
    // choice was cancelled (the next frame asks again), the stream cannot be made or the frame cannot
    // be written.
    bool AddFrame(const PackedDib& dib);
    // Finishes the file (encoder drained, trailer written, file closed, each checked) and puts it
    // in place. False, leaving any old file as it was, when a step failed or no frame was written.
    bool Close();
    // Why the last failing operation failed, in words for the user; empty when nothing failed.
    const std::wstring& GetError() const { return error; }

    int GetFrameCount() const { return frameCount; }
    // Whether writing to the file failed (a full disk): no later frame can make it whole.
    bool IsBroken() const { return broken; }
    int GetFramesPerSecond() const { return framesPerSecond; }

    // The encoder names of `codec` this build can write with, "dib" first.
    static std::vector<std::wstring> GetAvailableCodecs();

    // Asks the codec chooser for an encoder unless one was chosen or the frames are uncompressed;
    // false when it was cancelled or named none this build has. The first frame asks when no encoder
    // was chosen yet; a writer on another thread calls this first, on the thread that may show a
    // dialog.
    bool ChooseCodec();

private:
    bool CreateStream(int width, int height);
    bool WriteRaw(const PackedDib& dib, int width, int height);
    bool WriteEncoded(const PackedDib& dib, int width, int height);
    // Sends `frame` (null to drain) to the encoder and writes the packets it gives back.
    bool Encode(AVFrame* frame);
    bool Fail(const std::wstring& reason);
    bool FailWith(const std::wstring& step, int result);

    std::wstring path;
    int framesPerSecond;
    std::wstring codec;
    bool codecChosen = false;
    AVFormatContext* file = nullptr;
    AVStream* stream = nullptr;
    AVCodecContext* encoder = nullptr;
    AVFrame* picture = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scaler = nullptr;
    SwsContext* converter = nullptr;
    int width = 0;
    int height = 0;
    int paddedWidth = 0;
    int paddedHeight = 0;
    std::vector<uint8_t> padded;
    bool headerWritten = false;
    int frameCount = 0;
    std::unique_ptr<CReplacementFile> output;
    std::wstring error;
    bool broken = false;
};
