#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

// The result of laying out a folder for removable media.
struct CMediaSummary {
    size_t written = 0;
    // Sources that could not be copied or indexed, with the reason.
    std::vector<std::pair<std::wstring, std::wstring>> failed;
    // Why nothing was written (empty on success).
    std::wstring error;
    bool cancelled = false;
};

// Copies the source DICOM files into `folder` laid out for a CD under the General Purpose CD-R
// profile: DICOM/PAnnnnnn/STnnnnnn/SEnnnnnn/IMnnnnnn (patient, study, series, instance; upper-case IDs
// of at most 8 characters), each copy in Explicit VR Little Endian, and writes the DICOMDIR that
// indexes them with DCMTK's DICOMDIR interface. The folder must be new or empty; every file goes
// through a temporary name. `progress` is called after each source with the number done; returning
// false cancels (the copies so far are indexed).
CMediaSummary WriteMediaFolder(const std::vector<std::wstring>& sources, const std::wstring& folder,
                               const std::function<bool(size_t)>& progress = {});
