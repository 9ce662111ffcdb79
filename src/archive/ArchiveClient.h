#pragma once

#include <memory>
#include <string>
#include <vector>

#include "archive/ArchiveQuery.h"
#include "archive/ArchiveServer.h"
#include "archive/RetrieveMonitor.h"

// A connection to one archive over the protocol its description names. Every call is bounded by
// the server's time-out; a failure fills `error` with one line saying what went wrong (refused
// connection, unknown AE title, time-out, HTTP status, TLS error) and never holds a password.
class IArchiveClient {
public:
    virtual ~IArchiveClient() = default;

    // C-ECHO, or a QIDO-RS request for one study.
    virtual bool Echo(std::wstring& error) = 0;
    virtual bool FindStudies(const CStudyQuery& query, std::vector<CStudyMatch>& matches,
                             std::wstring& error) = 0;
    virtual bool FindSeries(const std::string& studyInstanceUid, std::vector<CSeriesMatch>& matches,
                            std::wstring& error) = 0;
    // Retrieves the study (or only `seriesInstanceUids` of it) into `folder`, which must exist.
    virtual CRetrieveResult Retrieve(const std::string& studyInstanceUid,
                                     const std::vector<std::string>& seriesInstanceUids,
                                     const std::wstring& folder, CRetrieveMonitor& monitor) = 0;
};

// The client for the server's protocol. The description must be valid (CArchiveServer::Validate).
std::unique_ptr<IArchiveClient> CreateArchiveClient(const CArchiveServer& server);

// The most matches one query keeps; the archive's further answers are dropped.
constexpr size_t kMaxArchiveMatches = 10000;
