/*
 * Builds the fixtures the export tests share: synthetic DICOM descriptions, a fixed two-patient
 * set, and helpers that write, scan and read results back from disk. WriteAndScan puts files under
 * the test folder's in/ and returns the container from a scan of that whole folder, so files left
 * by earlier calls are scanned too. ListFiles and ReadVideo turn written output into plain values
 * that tests can compare.
 */
#include "ExportTestSupport.h"

#include <algorithm>
#include <filesystem>

#include "TestFolder.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}
#include "model/DicomContainer.h"
#include "model/ImageWalk.h"
#include "model/VLImportFactory.h"
#include "util/Utf8.h"

CSyntheticImage ExportSpec(const std::string& patientId, const std::string& studyId,
                           const std::string& studyDate, int seriesNumber,
                           const std::string& seriesDescription, unsigned frames, unsigned columns,
                           unsigned rows) {
    CSyntheticImage desc;
    desc.patientName = "Patient^" + patientId;
    desc.patientId = patientId;
    desc.studyId = studyId;
    desc.studyDate = studyDate;
    desc.seriesNumber = seriesNumber;
    desc.seriesDescription = seriesDescription;
    desc.columns = columns;
    desc.rows = rows;
    desc.frames = frames;
    desc.bitsAllocated = 8;
    desc.windowCenter = "128";
    desc.windowWidth = "256";
    // Every image is 8-bit with a window of 128 and 256, and each pixel is (frame * 90 + x * 20 +
    // y * 7) % 256. For frame 1, x 2, y 3 that is 90 + 40 + 21 = 151, so frames and columns give
    // distinct values.
    desc.pixel = [](unsigned frame, unsigned x, unsigned y, unsigned) {
        return static_cast<int>((frame * 90 + x * 20 + y * 7) % 256);
    };
    return desc;
}

std::vector<CExportFixtureFile> TwoPatientFiles() {
    // Seven images and eight frames. P1 has study 1 with series 1 (IM1, IM2) and series 2 (IM3,
    // IM7), plus study 2, series 1 (IM4). P2 has series 3 with IM5, and IM6 with two frames.
    return {
        {"p1/IM1", ExportSpec("P1", "1", "20120101", 1, "AX T1/FS")},
        {"p1/IM2", ExportSpec("P1", "1", "20120101", 1, "AX T1/FS")},
        {"p1/IM3", ExportSpec("P1", "1", "20120101", 2, "COR")},
        {"p1/IM4", ExportSpec("P1", "2", "20120202", 1, "SAG")},
        {"p1/IM7", ExportSpec("P1", "1", "20120101", 2, "COR")},
        {"p2/IM5", ExportSpec("P2", "1", "20120101", 3, "Head")},
        {"p2/IM6", ExportSpec("P2", "1", "20120101", 3, "Head", 2)},
    };
}

std::shared_ptr<CDicomContainer> WriteAndScan(const CTestFolder& folder,
                                              const std::vector<CExportFixtureFile>& files) {
    for (const auto& file : files) {
        const std::filesystem::path path = folder.File("in/" + file.name);
        std::filesystem::create_directories(path.parent_path());
        // The first write that fails returns an empty pointer; files written before it stay on
        // disk.
        if (!WriteSyntheticImage(file.desc, path.string()))
            return {};
    }
    // The scan covers all of in/, not just the files written by this call.
    return GetImportFactory()->ScanFolder(folder.WFile("in/"));
}

CDCMImageObject* FindImageNamed(CDicomContainer& container, const std::wstring& name) {
    // Matches the image's name exactly, e.g. L"IM3" for the file p1/IM3.
    return FindImage(container, [&name](CDCMImageObject& image) { return image.GetName() == name; });
}

std::vector<std::string> ListFiles(const std::string& root) {
    std::vector<std::string> files;
    // Any error ends the walk, including a root that does not exist, so a missing folder gives an
    // empty list.
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        // Only regular files are listed, so empty folders never show. Paths are relative to root
        // with forward slashes and then sorted, so comparisons do not depend on directory order.
        if (it->is_regular_file())
            files.push_back(std::filesystem::relative(it->path(), root).generic_string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

VideoFacts ReadVideo(const std::string& path) {
    VideoFacts facts;
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) < 0)
        return facts;
    // Only a file with exactly one stream counts as opened; otherwise facts keeps its defaults.
    if (avformat_find_stream_info(input, nullptr) >= 0 && input->nb_streams == 1) {
        facts.opened = true;
        AVStream* stream = input->streams[0];
        facts.codec = stream->codecpar->codec_id;
        facts.width = stream->codecpar->width;
        facts.height = stream->codecpar->height;
        facts.rate = stream->avg_frame_rate;
        // The duration is converted to seconds through the stream's time base.
        facts.seconds = stream->duration * av_q2d(stream->time_base);
        const AVCodec* decoder = avcodec_find_decoder(facts.codec);
        AVCodecContext* context = avcodec_alloc_context3(decoder);
        avcodec_parameters_to_context(context, stream->codecpar);
        // Only raw video is decoded, to read one pixel; packets in other codecs are only counted.
        const bool decoding =
            facts.codec == AV_CODEC_ID_RAWVIDEO && avcodec_open2(context, decoder, nullptr) >= 0;
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        while (av_read_frame(input, packet) >= 0) {
            // Only the first packet is decoded, while packetSizes is still empty.
            if (decoding && facts.packetSizes.empty() && avcodec_send_packet(context, packet) >= 0 &&
                avcodec_receive_frame(context, frame) >= 0) {
                // The top-left pixel as 24-bit BGR, whatever the decoder gives.
                SwsContext* converter = sws_getContext(
                    frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), frame->width,
                    frame->height, AV_PIX_FMT_BGR24, SWS_POINT, nullptr, nullptr, nullptr);
                // A tightly packed BGR buffer with 3 bytes per pixel and a stride of width * 3.
                std::vector<uint8_t> bgr(size_t(frame->width) * frame->height * 3);
                uint8_t* target[4] = {bgr.data(), nullptr, nullptr, nullptr};
                const int targetStride[4] = {frame->width * 3, 0, 0, 0};
                if (converter && sws_scale(converter, frame->data, frame->linesize, 0, frame->height, target,
                                           targetStride) > 0) {
                    for (int i = 0; i < 3; ++i)
                        facts.topLeft[i] = bgr[i];
                }
                sws_freeContext(converter);
            }
            // Every packet is recorded, so the list's size is the packet count.
            facts.packetSizes.push_back(packet->size);
            av_packet_unref(packet);
        }
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&context);
    }
    avformat_close_input(&input);
    return facts;
}
