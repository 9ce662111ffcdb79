/*
 * Writes DICOM media. RunMedia takes one PATH and a required --out DIR, then collects the DICOM
 * files under the path with CollectDicomFiles. It hands them to WriteMediaFolder, which writes
 * them and a DICOMDIR into the folder. Each file left out is reported on standard error. A general
 * error fails the command; otherwise the count written is printed, and the status is 1 if any file
 * was left out.
 */
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "CliCommand.h"
#include "ExportSupport.h"
#include "imaging/DCMImageObject.h"
#include "model/DicomContainer.h"
#include "model/ImageWalk.h"
#include "share/MediaFolder.h"
#include "util/Utf8.h"

int RunMedia(const std::vector<std::string>& args) {
    std::string input, output;
    std::vector<std::string> given;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--out" || arg == "-o") {
            CliOnce(given, "--out");
            output = CliTakeValue(args, i);
        } else if (arg.size() > 1 && arg[0] == '-') {
            throw CUsageError("unknown option '" + arg + "'");
        } else if (input.empty()) {
            input = arg;
        } else {
            throw CUsageError("takes one PATH, not '" + arg + "'");
        }
    }
    if (input.empty())
        throw CUsageError("needs a PATH");
    if (output.empty())
        throw CUsageError("needs --out DIR");
    std::vector<std::wstring> sources;
    if (!CollectDicomFiles(input, sources))
        return 1;
    // A path that opens but holds no DICOM object fails here rather than writing an empty
    // DICOMDIR.
    if (sources.empty())
        return CliFail("media: no DICOM object in " + input);
    const CMediaSummary summary = WriteMediaFolder(sources, Utf8ToWide(output));
    for (const auto& [path, reason] : summary.failed)
        std::fprintf(stderr, "velmora-cli: not on the media: %s: %s\n", CliPrintable(path).c_str(),
                     CliPrintable(reason).c_str());
    // Files left out are reported before a general error, so both show when both occur.
    if (!summary.error.empty())
        return CliFail("media: " + CliPrintable(summary.error));
    std::printf("Wrote %zu of %zu objects and their DICOMDIR into %s\n", summary.written, sources.size(),
                output.c_str());
    return summary.failed.empty() ? 0 : 1;
}
