/*
 * Prints a DICOM object as text: it takes exactly one FILE, refuses anything that looks like an
 * option, loads the file with LoadReportFile, turns its data set into text with
 * DescribeReportObject and writes that text to standard output, failing if the flush or the stream
 * reports an error.
 */
#include <cstdio>
#include <string>
#include <vector>

#include <dcmtk/dcmdata/dcfilefo.h>

#include "CliCommand.h"
#include "report/ReportFile.h"
#include "util/Utf8.h"

int RunReport(const std::vector<std::string>& args) {
    if (args.empty())
        throw CUsageError("needs a FILE");
    if (args.size() > 1)
        throw CUsageError("takes one FILE, not '" + args[1] + "'");
    const std::string& path = args[0];
    if (path.size() > 1 && path[0] == '-')
        throw CUsageError("unknown option '" + path + "'");

    const std::string shown = CliPrintable(PathToWide(path));
    DcmFileFormat file;
    std::string text, error;
    if (!LoadReportFile(path, file, error))
        return CliFail("cannot read " + shown + ": " + error);
    if (!DescribeReportObject(*file.getDataset(), text, error))
        return CliFail("cannot report " + shown + ": " + error);
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        return CliFail("cannot write the report");
    return 0;
}
