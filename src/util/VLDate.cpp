/*
 * Reads a DICOM date by fixed character positions into year, month and day, and formats it as day,
 * English month name and year.
 */
#include "util/VLDate.h"

#include "util/IntField.h"

CVLDate::CVLDate(const std::wstring& dicomDate) {
    // Empty text leaves the defaults, which Format() turns into an empty string because year is 0.
    if (dicomDate.empty())
        return;
    year = ReadIntField(dicomDate, 0, 4);
    month = ReadIntField(dicomDate, 4, 2);
    day = ReadIntField(dicomDate, 6, 2);
}

std::wstring CVLDate::Format(const std::wstring& separator) const {
    // Fixed English names: the overlay and the printed page do not follow the locale.
    static const wchar_t* const monthNames[] = {L"January",   L"February", L"March",    L"April",
                                                L"May",       L"June",     L"July",     L"August",
                                                L"September", L"October",  L"November", L"December"};
    // month is checked before it indexes monthNames as month - 1.
    if (year == 0 || day == 0 || month < 1 || month > 12)
        return std::wstring();
    return std::to_wstring(day) + separator + monthNames[month - 1] + separator + std::to_wstring(year);
}
