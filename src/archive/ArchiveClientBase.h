#pragma once

#include "archive/ArchiveClient.h"

// `text` on one line: the lines of a multi-line condition text (DCMTK's, curl's) joined by "; ".
std::string JoinLines(const std::string& text);

// What the clients of both protocols share: the server's description, the check of the UIDs
// before a retrieve goes out, and how a retrieve ends (the monitor's count of whole instances, and
// a cancel reported as such whatever the protocol answered).
class CArchiveClientBase : public IArchiveClient {
public:
    explicit CArchiveClientBase(const CArchiveServer& server);

    CRetrieveResult Retrieve(const std::string& studyInstanceUid,
                             const std::vector<std::string>& seriesInstanceUids, const std::wstring& folder,
                             CRetrieveMonitor& monitor) final;

protected:
    // The protocol's retrieve, with UIDs already checked; `received` and `cancelled` are filled in
    // afterwards.
    virtual CRetrieveResult RetrieveChecked(const std::string& studyInstanceUid,
                                            const std::vector<std::string>& seriesInstanceUids,
                                            const std::wstring& folder, CRetrieveMonitor& monitor) = 0;
    // False with "not a study UID: ..." in `error` when `uid` may not go into a request.
    static bool CheckStudyUid(const std::string& uid, std::wstring& error);

    const CArchiveServer server;
};
