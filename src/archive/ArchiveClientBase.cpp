/*
 * Holds what both archive protocols share: a copy of the server description, UID checks before any
 * request, and the common ending of a retrieve. Retrieve checks every UID, clears stale
 * temporaries, calls the protocol's RetrieveChecked, then takes the received count and cancel
 * state from the monitor. JoinLines flattens multi-line library messages into one error line.
 */
#include "archive/ArchiveClientBase.h"

#include "archive/InstanceBatch.h"
#include "imaging/DicomSupport.h"
#include "util/Utf8.h"

// Example: "a\r\nb\n" gives "a; b": a run of breaks becomes one separator, and breaks before the
// first text or after the last are dropped.
std::string JoinLines(const std::string& text) {
    std::string line;
    bool pendingBreak = false;
    for (char c : text) {
        if (c == '\n' || c == '\r') {
            pendingBreak = !line.empty();
            continue;
        }
        if (pendingBreak) {
            line += "; ";
            pendingBreak = false;
        }
        line += c;
    }
    return line;
}

CArchiveClientBase::CArchiveClientBase(const CArchiveServer& description) : server(description) {
    // Each client prepares the DICOM support before any of its requests can run.
    InitDicomSupport();
}

bool CArchiveClientBase::CheckStudyUid(const std::string& uid, std::wstring& error) {
    if (IsValidUid(uid))
        return true;
    error = L"not a study UID: " + Utf8ToWide(uid);
    return false;
}

CRetrieveResult CArchiveClientBase::Retrieve(const std::string& studyInstanceUid,
                                             const std::vector<std::string>& seriesInstanceUids,
                                             const std::wstring& folder, CRetrieveMonitor& monitor) {
    CRetrieveResult result;
    // One invalid series UID fails the whole retrieve before anything is sent or any file is
    // touched.
    bool valid = IsValidUid(studyInstanceUid);
    for (const auto& uid : seriesInstanceUids)
        valid = valid && IsValidUid(uid);
    if (!valid) {
        result.message = L"not a valid study or series UID";
        return result;
    }
    // Temporary files that a killed retrieve left in the folder go before new ones arrive.
    CInstanceBatch::RemoveStaleTemporaries(folder);
    result = RetrieveChecked(studyInstanceUid, seriesInstanceUids, folder, monitor);
    // The monitor's count replaces whatever the protocol put into received.
    result.received = monitor.GetReceived();
    result.cancelled = monitor.IsCancelled();
    if (result.cancelled) {
        // A cancel always ends as a failure with the message "cancelled", even when the protocol
        // reported success.
        result.ok = false;
        result.message = L"cancelled";
    }
    return result;
}
