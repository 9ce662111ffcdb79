/*
 * Carries out the export command. It parses the format, the source and the layout options, makes
 * sure the output folder can be written, opens the input with OpenForExport so that the first
 * image is current, and lets CExportImageManager write the pictures. The same summary text is
 * printed on success and is part of the failure message.
 */
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "CliCommand.h"
#include "ExportSupport.h"
#include "export/ExportImageManager.h"
#include "model/BaseObject.h"
#include "util/FileSystem.h"
#include "util/PathUtils.h"
#include "util/Utf8.h"

namespace {

struct ExportRequest {
    std::string input;
    std::string output;
    // PNG is used unless --format names another format; the stored value is the file extension,
    // dot included.
    std::wstring extension = L".png";
    // With no --source given, only the current image is exported, which OpenForExport sets to the
    // first image.
    int source = EXPORT_CURRENT_IMAGE;
    bool separateFrames = false;
    bool subFolders = false;
};

std::wstring ParseFormat(const std::string& word) {
    // Only these five words are accepted: "jpg" becomes ".jpg", and "jpeg" or "PNG" raise a usage
    // error.
    for (const char* format : {"bmp", "gif", "jpg", "png", "tif"})
        if (word == format)
            return L"." + Utf8ToWide(word);
    throw CUsageError("--format takes bmp, gif, jpg, png or tif, not '" + word + "'");
}

ExportRequest ParseArguments(const std::vector<std::string>& args) {
    ExportRequest request;
    std::vector<std::string> given;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Single-value options are recorded once, with "-o" counted as "--out"; the flags --frames
        // and --subfolders may be repeated without harm.
        if (arg == "--out" || arg == "-o" || arg == "--format" || arg == "--source")
            CliOnce(given, arg == "-o" ? "--out" : arg);
        if (arg == "--out" || arg == "-o")
            request.output = CliTakeValue(args, i);
        else if (arg == "--format")
            request.extension = ParseFormat(CliTakeValue(args, i));
        else if (arg == "--source")
            request.source = ParseExportSource(CliTakeValue(args, i));
        else if (arg == "--frames")
            request.separateFrames = true;
        else if (arg == "--subfolders")
            request.subFolders = true;
        else if (arg.size() > 1 && arg[0] == '-')
            throw CUsageError("unknown option '" + arg + "'");
        else if (request.input.empty())
            request.input = arg;
        else
            throw CUsageError("takes one PATH, not '" + arg + "'");
    }
    if (request.input.empty())
        throw CUsageError("needs a PATH");
    if (request.output.empty())
        throw CUsageError("needs --out DIR");
    return request;
}

} // namespace

int RunExport(const std::vector<std::string>& args) {
    const ExportRequest request = ParseArguments(args);
    const std::wstring folder = AddTrailingBackslash(Utf8ToWide(request.output));
    if (!EnsureWritableFolder(folder))
        return CliFail("You must have write permission");
    std::shared_ptr<CBaseObject> root = OpenForExport(request.input);
    // An empty root means the factory has already printed why the path could not be opened.
    if (!root)
        return 1;
    CExportImageManager manager(request.extension, folder, request.separateFrames, request.subFolders);
    // Pictures already written stay; the status says whether everything was.
    if (!manager.Export(request.source, root.get()))
        return CliFail("Export is failed: " + CliPrintable(manager.GetSummary().Describe(L"picture")));
    std::printf("Export is finished: %s\n", CliPrintable(manager.GetSummary().Describe(L"picture")).c_str());
    return 0;
}
