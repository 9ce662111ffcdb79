/*
 * Carries out the anonymize command. It parses the words into a request and makes sure the output
 * folder can be written. It then gathers every image file the import factory finds under the input
 * path and has WriteAnonymizedCopies write each one through one CAnonymizer. It reports files left
 * out for burned-in text and files that failed, one line each on standard error. Leaving files out
 * for burned-in text does not change the exit status; any failure makes it 1.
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
#include "share/Anonymizer.h"
#include "util/FileSystem.h"
#include "util/PathUtils.h"
#include "util/Utf8.h"

namespace {

// One parsed command line: the input path, the output folder, what the anonymizer keeps and the
// patient name and ID it writes in place of the real ones.
struct AnonymizeRequest {
    std::string input;
    std::string output;
    CDeidentifyOptions options;
    CAnonymizer::Identity identity;
    bool includeBurnedIn = false;
};

AnonymizeRequest ParseArguments(const std::vector<std::string>& args) {
    AnonymizeRequest request;
    std::vector<std::string> given;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Each single-value option is recorded before its value is read, and "-o" is recorded as
        // "--out", so "-o A --out B" is refused rather than letting B replace A.
        if (arg == "--out" || arg == "-o" || arg == "--patient-name" || arg == "--patient-id")
            CliOnce(given, arg == "-o" ? "--out" : arg);
        if (arg == "--out" || arg == "-o")
            request.output = CliTakeValue(args, i);
        else if (arg == "--patient-name")
            request.identity.patientName = CliTakeValue(args, i);
        else if (arg == "--patient-id")
            request.identity.patientId = CliTakeValue(args, i);
        else if (arg == "--keep-dates")
            request.options.keepDates = true;
        else if (arg == "--keep-descriptions")
            request.options.keepDescriptions = true;
        else if (arg == "--keep-private")
            request.options.keepPrivate = true;
        else if (arg == "--include-burned-in")
            request.includeBurnedIn = true;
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
    // A supplied patient name or ID may hold only the bytes 0x20 to 0x7E and no backslash, which
    // DICOM uses to separate multiple values; empty values pass untouched.
    for (const std::string* value : {&request.identity.patientName, &request.identity.patientId})
        for (unsigned char c : *value)
            if (c < 0x20 || c == '\\' || c >= 0x7F)
                throw CUsageError("--patient-name and --patient-id take printable ASCII without '\\'");
    return request;
}

} // namespace

int RunAnonymize(const std::vector<std::string>& args) {
    const AnonymizeRequest request = ParseArguments(args);
    // The output folder gets a trailing separator so that file names can be appended to it
    // directly.
    const std::wstring folder = AddTrailingBackslash(Utf8ToWide(request.output));
    if (!EnsureWritableFolder(folder))
        return CliFail("You must have write permission");
    std::vector<std::wstring> sources;
    // A false result comes after the factory has printed its reason, so nothing more is printed
    // here.
    if (!CollectDicomFiles(request.input, sources))
        return 1;
    if (sources.empty())
        return CliFail("anonymize: no DICOM object in " + request.input);
    CAnonymizer anonymizer(request.options, request.identity);
    const CAnonymizeSummary summary =
        WriteAnonymizedCopies(sources, folder, anonymizer, request.includeBurnedIn);
    for (const auto& path : summary.burnedIn)
        std::fprintf(stderr,
                     "velmora-cli: left out, may show identifying text in its pixels "
                     "(--include-burned-in exports it): %s\n",
                     CliPrintable(path).c_str());
    for (const auto& [path, reason] : summary.failed)
        std::fprintf(stderr, "velmora-cli: not anonymized: %s: %s\n", CliPrintable(path).c_str(),
                     CliPrintable(reason).c_str());
    std::printf("Anonymized %zu of %zu objects into %s\n", summary.written.size(), sources.size(),
                request.output.c_str());
    // Files left out for burned-in text were skipped on purpose, so only failed files turn the
    // exit status into 1.
    return summary.failed.empty() ? 0 : 1;
}
