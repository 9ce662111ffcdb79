/*
 * Checks a study query before it is sent: each text filter for its length and forbidden
 * characters, and the date as one day or an open or closed range. ValidateQuery returns the reason
 * for the first field that fails, or an empty string when all pass.
 */
#include "archive/ArchiveQuery.h"

namespace {

bool IsDate(const std::wstring& text) {
    if (text.size() != 8)
        return false;
    for (wchar_t c : text)
        if (c < L'0' || c > L'9')
            return false;
    // Month (1 to 12) and day (1 to 31) are range-checked apart from each other; the year may be
    // any four digits.
    const int month = (text[4] - L'0') * 10 + (text[5] - L'0');
    const int day = (text[6] - L'0') * 10 + (text[7] - L'0');
    return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

} // namespace

bool IsValidDateFilter(const std::wstring& text) {
    if (text.empty())
        return true;
    const size_t dash = text.find(L'-');
    if (dash == std::wstring::npos)
        return IsDate(text);
    const std::wstring from = text.substr(0, dash);
    const std::wstring to = text.substr(dash + 1);
    // A lone "-" has no ends and is refused; with one end open, only the other end must be a date.
    if (from.empty() && to.empty())
        return false;
    return (from.empty() || IsDate(from)) && (to.empty() || IsDate(to)) &&
           (from.empty() || to.empty() || from <= to);
}

bool IsValidFilterText(const std::wstring& text) {
    if (text.size() > 64)
        return false;
    for (wchar_t c : text)
        if (c < 0x20 || c == 0x7f || c == L'\\')
            return false;
    return true;
}

std::wstring ValidateQuery(const CStudyQuery& query) {
    // The references tie each label to its field of the query; the fields are checked in this
    // order, the date last, and the first failure is reported.
    const struct {
        const wchar_t* label;
        const std::wstring& value;
    } fields[] = {
        {L"patient name", query.patientName},
        {L"patient ID", query.patientId},
        {L"modality", query.modality},
        {L"accession number", query.accessionNumber},
        {L"description", query.studyDescription},
    };
    for (const auto& field : fields)
        if (!IsValidFilterText(field.value))
            return std::wstring(L"the ") + field.label +
                   L" may not hold control characters or '\\' (at most 64 characters)";
    if (!IsValidDateFilter(query.studyDate))
        return L"the date must be YYYYMMDD or YYYYMMDD-YYYYMMDD";
    return L"";
}
