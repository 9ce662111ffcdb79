#pragma once

#include <string>

// A DICOM date (DA, "YYYYMMDD") read by position, for display. Nothing is validated: Format() tells
// whether the numbers make a date.
class CVLDate {
public:
    // Empty text gives year 0, month 1, day 0; positions past the end of the text read as 0.
    explicit CVLDate(const std::wstring& dicomDate = std::wstring());
    virtual ~CVLDate() = default;

    // Day, English month name and year joined by separator ("5-March-2013" with "-");
    // empty when year or day is 0 or the month is not 1 to 12.
    std::wstring Format(const std::wstring& separator) const;

    int year = 0;
    int month = 1;
    int day = 0;
};
