/*
 * Writes an AVI video from an input path: the arguments set the output file, frame rate, export
 * source, codec and whether frames go to separate files. RunVideo checks that the output's folder
 * can be written, opens the input and hands it to CExportAviManager. Its summary is printed after
 * success and after failure alike.
 */
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "CliCommand.h"
#include "ExportSupport.h"
#include "export/Avi.h"
#include "export/ExportAviManager.h"
#include "export/ExportImageManager.h"
#include "model/BaseObject.h"
#include "util/FileSystem.h"
#include "util/PathUtils.h"
#include "util/Utf8.h"

namespace {

// The defaults are 25 frames a second, the current image as source, and the "dib" codec.
struct VideoRequest {
    std::string input;
    std::string output;
    int framesPerSecond = 25;
    int source = EXPORT_CURRENT_IMAGE;
    bool separateFrames = false;
    std::wstring codec = L"dib";
};

// A codec is accepted only if it exactly matches one of CAvi::GetAvailableCodecs. Otherwise the
// error lists every available name, separated by commas.
std::wstring ParseCodec(const std::string& word) {
    const std::wstring codec = Utf8ToWide(word);
    std::string known;
    for (const std::wstring& name : CAvi::GetAvailableCodecs()) {
        if (name == codec)
            return codec;
        known += (known.empty() ? "" : ", ") + WideToUtf8(name);
    }
    throw CUsageError("--codec takes one of " + known + ", not '" + word + "'");
}

VideoRequest ParseArguments(const std::vector<std::string>& args) {
    VideoRequest request;
    std::vector<std::string> given;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Only the five options that take a value go through CliOnce, with -o recorded as --out;
        // --frames is a flag and may be repeated.
        if (arg == "--out" || arg == "-o" || arg == "--fps" || arg == "--source" || arg == "--codec")
            CliOnce(given, arg == "-o" ? "--out" : arg);
        if (arg == "--out" || arg == "-o") {
            request.output = CliTakeValue(args, i);
        } else if (arg == "--fps") {
            const long fps = CliParseInt(CliTakeValue(args, i), arg);
            // 0 is accepted along with 1 to 100.
            if (fps < 0 || fps > 100)
                throw CUsageError("--fps takes 0 to 100");
            request.framesPerSecond = static_cast<int>(fps);
        } else if (arg == "--source") {
            request.source = ParseExportSource(CliTakeValue(args, i));
        } else if (arg == "--frames") {
            request.separateFrames = true;
        } else if (arg == "--codec") {
            request.codec = ParseCodec(CliTakeValue(args, i));
        } else if (arg.size() > 1 && arg[0] == '-') {
            throw CUsageError("unknown option '" + arg + "'");
        } else if (request.input.empty()) {
            request.input = arg;
        } else {
            throw CUsageError("takes one PATH, not '" + arg + "'");
        }
    }
    if (request.input.empty())
        throw CUsageError("needs a PATH");
    if (request.output.empty())
        throw CUsageError("needs --out FILE.avi");
    return request;
}

} // namespace

int RunVideo(const std::vector<std::string>& args) {
    const VideoRequest request = ParseArguments(args);
    const std::wstring output = Utf8ToWide(request.output);
    const std::wstring folder = GetFolder(output);
    // The folder check is skipped when GetFolder returns the output unchanged.
    if (folder != output && !EnsureWritableFolder(folder))
        return CliFail("You must have write permission");
    std::shared_ptr<CBaseObject> root = OpenForExport(request.input);
    if (!root)
        return 1;
    CExportAviManager manager(output, request.separateFrames, request.framesPerSecond, request.codec);
    if (!manager.Export(request.source, root.get()))
        return CliFail("Export is failed: " + CliPrintable(manager.GetSummary().Describe(L"frame")));
    std::printf("Export is finished: %s\n", CliPrintable(manager.GetSummary().Describe(L"frame")).c_str());
    return 0;
}
