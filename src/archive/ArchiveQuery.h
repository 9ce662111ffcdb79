#pragma once

#include <string>
#include <vector>

// What to search for. Empty fields match everything; the patient name may hold the wildcards '*'
// and '?'; dates are YYYYMMDD or a range YYYYMMDD-YYYYMMDD (either end may be left open).
struct CStudyQuery {
    std::wstring patientName;
    std::wstring patientId;
    std::wstring studyDate;
    std::wstring modality;
    std::wstring accessionNumber;
    std::wstring studyDescription;
};

// One study an archive answered with; texts already decoded from the answer's character set.
struct CStudyMatch {
    std::string studyInstanceUid;
    std::wstring patientName;
    std::wstring patientId;
    std::wstring patientBirthDate;
    std::wstring studyDate;
    std::wstring studyTime;
    std::wstring modalities;
    std::wstring studyDescription;
    std::wstring accessionNumber;
    int seriesCount = -1;   // -1 when the archive did not say
    int instanceCount = -1; // -1 when the archive did not say
};

// One series of a study.
struct CSeriesMatch {
    std::string studyInstanceUid;
    std::string seriesInstanceUid;
    std::wstring modality;
    std::wstring seriesNumber;
    std::wstring seriesDescription;
    int instanceCount = -1;
};

// A date filter as typed ("YYYYMMDD", "YYYYMMDD-YYYYMMDD", "-YYYYMMDD", "YYYYMMDD-"); empty is valid.
bool IsValidDateFilter(const std::wstring& text);
// A filter value that may travel to the archive: no control characters, no backslash (the DICOM
// value separator), at most 64 characters.
bool IsValidFilterText(const std::wstring& text);
// Empty when every field of the query may be sent, else the reason it may not.
std::wstring ValidateQuery(const CStudyQuery& query);
