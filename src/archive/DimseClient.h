#pragma once

#include "archive/ArchiveClientBase.h"

// Query and retrieve over DIMSE with DCMTK's DcmSCU: C-ECHO, C-FIND in the Study Root model, and
// C-GET or C-MOVE (to CMoveStorageScp on the configured port). One association per call.
class CDimseClient : public CArchiveClientBase {
public:
    explicit CDimseClient(const CArchiveServer& server);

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
    CRetrieveResult RetrieveWithGet(const std::vector<std::string>& studies,
                                    const std::vector<std::string>& series, const std::wstring& folder,
                                    CRetrieveMonitor& monitor);
    CRetrieveResult RetrieveWithMove(const std::vector<std::string>& studies,
                                     const std::vector<std::string>& series, const std::wstring& folder,
                                     CRetrieveMonitor& monitor);
};
