#pragma once

#include <functional>
#include <string>
#include <vector>

#include "archive/ArchiveServer.h"

// What one send to an archive did with each file.
struct CSendResult {
    std::vector<std::wstring> stored;
    // Files the archive refused or that could not be sent, each with the reason (the archive's
    // status code where it gave one).
    std::vector<std::pair<std::wstring, std::wstring>> refused;
    // Why nothing could be sent at all (no association, no answer); empty otherwise.
    std::wstring error;
    bool cancelled = false;

    bool AllStored() const { return error.empty() && refused.empty() && !cancelled; }
};

// Stores DICOM files in a DIMSE archive by C-STORE on one association, proposing each object's own
// transfer syntax with an uncompressed one to fall back on. `progress` is called after each file with
// the number done; returning false stops after the file being sent.
CSendResult SendByCStore(const CArchiveServer& server, const std::vector<std::wstring>& files,
                         const std::function<bool(size_t)>& progress = {});
