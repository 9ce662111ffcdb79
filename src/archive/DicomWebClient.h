#pragma once

#include <cstddef>

#include "archive/ArchiveClientBase.h"

// Query and retrieve over DICOMweb with libcurl: QIDO-RS for studies and series (JSON), WADO-RS
// for instances (multipart/related application/dicom, streamed part by part into the study
// folder). A password or token is sent only over https, or over http to this machine.
class CDicomWebClient : public CArchiveClientBase {
public:
    // Answers to queries larger than this are refused.
    static constexpr size_t kMaxQueryAnswerBytes = 64 * 1024 * 1024;
    // One instance larger than this ends the retrieve.
    static constexpr size_t kMaxInstanceBytes = size_t(4) * 1024 * 1024 * 1024;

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
    bool RetrieveOne(const std::string& path, const std::wstring& folder, CRetrieveMonitor& monitor,
                     std::wstring& error);
};
