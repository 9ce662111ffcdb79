#include <cstdio>
#include <string>
#include <vector>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include "CliCommand.h"
#include "imaging/DicomReadFailure.h"
#include "imaging/DicomSupport.h"
#include "model/DicomFileReader.h"
#include "model/DicomTagRows.h"
#include "model/DictionaryVR.h"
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
    // Only a regular file is read (a FIFO would block), under the bounds of every file read.
    DcmFileFormat file;
    const CDicomReadResult read = ReadDicomFile(path, file);
    if (!read.Good())
        return CliFail("cannot read " + path + ": " + read.Reason());
    // A file cut inside its meta header reads "well" with nothing in it.
    if (file.getDataset()->card() == 0)
        return CliFail("cannot read " + path + ": it holds no data set");

    ApplyDictionaryVRs(*file.getDataset(), file.getDataset()->getOriginalXfer());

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
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        return CliFail("cannot write the listing");
    return 0;
}
