#pragma once

#include <string>

// A DICOM time (TM, "HHMMSS.FFFFFF") read by position, for display; fractions are ignored.
class CVLTime {
public:
    // Empty text gives 00:00:00; positions past the end of the text read as 0.
    explicit CVLTime(const std::wstring& dicomTime = std::wstring());
    virtual ~CVLTime() = default;

    // Hour, then minute and second with two digits, joined by separator ("9:05:07" with ":").
    std::wstring Format(const std::wstring& separator) const;

    int hour = 0;
    int minute = 0;
    int second = 0;
};
