#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "archive/ArchiveClientBase.h"

class CInstanceBatch;

// Query and retrieve over DICOMweb with libcurl: QIDO-RS for studies and series (JSON), WADO-RS
// for instances (multipart/related application/dicom, streamed part by part into the study
// folder). A password or token is sent only over https, or over http to an address of this machine.
class CDicomWebClient : public CArchiveClientBase {
public:
    // Answers to queries larger than this are refused.
    static constexpr size_t kMaxQueryAnswerBytes = 64 * 1024 * 1024;
    // One instance larger than this ends the retrieve.
    static constexpr uint64_t kMaxInstanceBytes = uint64_t(2) * 1024 * 1024 * 1024;
    // One multipart answer larger than this, or of more parts, ends the retrieve.
    static constexpr uint64_t kMaxAnswerBytes = uint64_t(64) * 1024 * 1024 * 1024;
    static constexpr size_t kMaxParts = 200000;

    // The bounds a retrieve applies; tests make them small (zeros restore the constants above).
    struct CAnswerBounds {
        uint64_t instanceBytes = kMaxInstanceBytes;
        uint64_t answerBytes = kMaxAnswerBytes;
        size_t parts = kMaxParts;
    };
    static void SetAnswerBounds(const CAnswerBounds& bounds);
    static CAnswerBounds GetAnswerBounds();

    // Looks up the numeric addresses of a host name; tests put in their own.
    using HostLookup = std::function<std::vector<std::string>(const std::string& host)>;
    // Replaces the system's look-up (an empty one restores it).
    static void SetHostLookup(HostLookup lookup);

    explicit CDicomWebClient(const CArchiveServer& server);

    bool Echo(std::wstring& error) override;
    bool FindStudies(const CStudyQuery& query, std::vector<CStudyMatch>& matches,
                     std::wstring& error) override;
    bool FindSeries(const std::string& studyInstanceUid, std::vector<CSeriesMatch>& matches,
                    std::wstring& error) override;

protected:
    CRetrieveResult RetrieveChecked(const std::string& studyInstanceUid,
                                    const std::vector<std::string>& seriesInstanceUids,
                                    const std::wstring& folder, CRetrieveMonitor& monitor) override;

private:
    // GET of base + `path` with an Accept header; the body (at most kMaxQueryAnswerBytes) in `body`.
    bool GetJson(const std::string& path, std::string& body, std::wstring& error);
    bool RetrieveOne(const std::string& path, CInstanceBatch& batch, CRetrieveMonitor& monitor,
                     const std::wstring& folder, std::wstring& error);
    // False with the reason when a password or token may not travel to the server; otherwise the
    // addresses the request is pinned to in `pin` (empty when there is no secret or over https).
    bool CheckSecret(std::string& pin, std::wstring& error) const;
};
