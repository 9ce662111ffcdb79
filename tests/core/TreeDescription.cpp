/*
 * Walks a container's patient, study, series and image levels depth first and emits one text line
 * per node, so a test can compare a whole tree as a list of strings. Labels come from GetNodeLabel
 * as UTF-8. Image lines carry the file path with a matching root prefix removed.
 */
#include "TreeDescription.h"

#include <filesystem>

#include "model/DicomContainer.h"
#include "model/NodeLabel.h"
#include "util/Utf8.h"

std::vector<std::string> DescribeTree(CDicomContainer* container, const std::string& root,
                                      bool markExisting) {
    std::vector<std::string> lines;
    // A null container gives an empty list rather than a failure.
    if (!container)
        return lines;
    for (const auto& patient : container->GetPatients()) {
        lines.push_back(WideToUtf8(GetNodeLabel(patient.get())));
        for (const auto& study : patient->GetStudies()) {
            lines.push_back("  " + WideToUtf8(GetNodeLabel(study.get())));
            for (const auto& series : study->GetSeriesCollection()) {
                lines.push_back("    " + WideToUtf8(GetNodeLabel(series.get())));
                for (const auto& image : series->GetImages()) {
                    std::string path = WideToUtf8(image->GetFilePath());
                    // Existence is checked on the full path before the root is stripped, so the
                    // shortened path is never the one tested.
                    const bool exists = markExisting && std::filesystem::exists(path);
                    // Plain prefix match: root "/data/" turns "/data/a.dcm" into "a.dcm"; a path
                    // not starting with root stays whole.
                    if (!root.empty() && path.compare(0, root.size(), root) == 0)
                        path = path.substr(root.size());
                    lines.push_back("      " + path + (exists ? " +" : ""));
                }
            }
        }
    }
    return lines;
}
