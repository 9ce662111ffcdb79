#include <cstdio>
#include <string>
#include <vector>

#include <dcmtk/dcmdata/dcfilefo.h>

#include "CliCommand.h"
#include "imaging/DicomSupport.h"
#include "model/DicomTagRows.h"
#include "util/Utf8.h"

namespace {

// Values come from the file: control characters would break the one-row-per-line layout or drive the
// terminal, so line breaks and tabs print as spaces and the other controls as '?'.
std::string Printable(const std::wstring& text) {
    std::wstring clean = text;
    for (auto& c : clean) {
        if (c == L'\t' || c == L'\n' || c == L'\r' || c == L'\f' || c == L'\v')
            c = L' ';
        else if (c < 0x20 || (c >= 0x7f && c < 0xa0))
            c = L'?';
    }
    return WideToUtf8(clean);
}

} // namespace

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
        out += Printable(row.tag);
        out += '\t';
        out += Printable(row.description);
        out += '\t';
        out += Printable(row.vr);
        out += '\t';
        out += Printable(row.value);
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
