/*
 * Pulls the document embedded in a DICOM file out into a file of its own. RunExtract takes one
 * FILE and a required -o OUT, and refuses an output that resolves to the input. It then loads the
 * file with LoadReportFile, takes the encapsulated bytes with GetEncapsulatedDocument and writes
 * them with ReplaceFileContents. Each failure prints through CliFail and returns its status;
 * success returns 0.
 */
#include <string>
#include <vector>

#include <dcmtk/dcmdata/dcfilefo.h>

#include "CliCommand.h"
#include "report/EncapsulatedDocument.h"
#include "report/ReportFile.h"
#include "util/FileSystem.h"
#include "util/ReplacementFile.h"
#include "util/Utf8.h"

int RunExtract(const std::vector<std::string>& args) {
    std::string input, output;
    std::vector<std::string> given;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "-o" || arg == "--output") {
            // Both spellings are recorded under the one key "-o", so giving -o and --output
            // together counts as giving the option twice.
            CliOnce(given, "-o");
            output = CliTakeValue(args, i);
        } else if (arg.size() > 1 && arg[0] == '-') {
            throw CUsageError("unknown option '" + arg + "'");
        } else if (input.empty()) {
            input = arg;
        } else {
            throw CUsageError("takes one FILE, not '" + arg + "'");
        }
    }
    if (input.empty())
        throw CUsageError("needs a FILE");
    if (output.empty())
        throw CUsageError("no output file (-o OUT)");

    // Computed once so every message shows the input in the same printable form.
    const std::string shown = CliPrintable(PathToWide(input));
    // The source is never written over, whatever name (link, "..") the output takes.
    if (IsSameFile(PathToWide(output), PathToWide(input)))
        return CliFail("will not write over the input file " + shown + "; choose another output");
    DcmFileFormat file;
    std::string bytes, mimeType, error;
    if (!LoadReportFile(input, file, error))
        return CliFail("cannot read " + shown + ": " + error);
    if (!GetEncapsulatedDocument(*file.getDataset(), bytes, mimeType, error))
        return CliFail("cannot extract from " + shown + ": " + error);
    // Written beside the target and renamed into place, so a failed write leaves no half document.
    if (const int failure = ReplaceFileContents(PathToWide(output), bytes))
        return CliFail("could not write " + CliPrintable(PathToWide(output)) + ": " +
                       CliPrintable(DescribeWriteError(failure)));
    return 0;
}
