/*
 * Lists what a PATH opens to. RunInfo takes one PATH and an optional --descending, then opens the
 * path with CliOpenPath. For a container it prints the browser's tree of patients, studies, series
 * and images, indented by level; any other object prints its name alone. Patients are sorted in
 * ascending order unless --descending is given. The listing is built in one string and written at
 * the end, and a failed write is reported.
 */
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "CliCommand.h"
#include "model/DicomContainer.h"
#include "model/NodeLabel.h"
#include "model/VLImportFactory.h"
#include "util/Utf8.h"

namespace {

void AddLine(std::string& out, int depth, const CBaseObject* node) {
    // Two spaces per level: a series at depth 3 is indented by six.
    out.append(static_cast<size_t>(depth) * 2, ' ');
    out += CliPrintable(GetNodeLabel(node));
    out += '\n';
}

// The browser's tree: the top node, then every patient with its studies, series and images.
std::string DescribeTree(CDicomContainer& container) {
    std::string out;
    AddLine(out, 0, &container);
    for (const auto& patient : container.GetPatients()) {
        AddLine(out, 1, patient.get());
        for (const auto& study : patient->GetStudies()) {
            AddLine(out, 2, study.get());
            for (const auto& series : study->GetSeriesCollection()) {
                AddLine(out, 3, series.get());
                for (const auto& image : series->GetImages())
                    AddLine(out, 4, image.get());
            }
        }
    }
    return out;
}

} // namespace

int RunInfo(const std::vector<std::string>& args) {
    std::string path;
    bool ascending = true;
    std::vector<std::string> given;
    for (const auto& arg : args) {
        if (arg == "--descending") {
            CliOnce(given, arg);
            ascending = false;
        } else if (arg.size() > 1 && arg[0] == '-') {
            throw CUsageError("unknown option '" + arg + "'");
        } else if (path.empty()) {
            path = arg;
        } else {
            throw CUsageError("takes one PATH, not '" + arg + "'");
        }
    }
    if (path.empty())
        throw CUsageError("needs a PATH");

    // The factory tells the user what went wrong, on standard error here.
    std::shared_ptr<CBaseObject> root = CliOpenPath(path);
    if (!root)
        return 1;
    std::string out;
    // Only a container is sorted and walked; any other kind of object prints a single line.
    if (root->GetKind() == KIND_CONTAINER) {
        auto& container = static_cast<CDicomContainer&>(*root);
        container.SortPatients(ascending);
        out = DescribeTree(container);
    } else {
        out = CliPrintable(root->GetName()) + "\n";
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    // Both fflush and ferror are checked, so a full disk or a closed pipe is reported instead of
    // ending with 0.
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        return CliFail("cannot write the listing");
    return 0;
}
