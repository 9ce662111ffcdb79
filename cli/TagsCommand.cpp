#include <cstdio>
#include <string>
#include <vector>

#include <dcmtk/dcmdata/dcfilefo.h>

#include "CliCommand.h"
#include "imaging/DicomSupport.h"
#include "model/DicomTagRows.h"
#include "util/Utf8.h"

int RunTags(const std::vector<std::string>& args) {
    if (args.empty())
        throw CUsageError("needs a FILE");
    if (args.size() > 1)
        throw CUsageError("takes one FILE, not '" + args[1] + "'");
    const std::string& path = args[0];
    if (path.size() > 1 && path[0] == '-')
        throw CUsageError("unknown option '" + path + "'");

    InitDicomSupport(); // DCMTK's own log would add lines to the one-line failure message
    DcmFileFormat file;
    OFCondition status = file.loadFile(path.c_str());
    if (status.bad())
        return CliFail("cannot read " + path + ": " + status.text());

    std::string out;
    for (const auto& row : CDicomTagRows::Build(file.getDataset())) {
        out += CliPrintable(row.tag);
        out += '\t';
        out += CliPrintable(row.description);
        out += '\t';
        out += CliPrintable(row.vr);
        out += '\t';
        out += CliPrintable(row.value);
        out += '\n';
        if (out.size() > (1u << 16)) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    if (std::fflush(stdout) != 0)
        return CliFail("cannot write the listing");
    return 0;
}
