#pragma once

#include <string>

class DcmItem;

// Text from a report's file as one printable UTF-8 line: converted from the item's character set
// (`codePage`, see GetItemCodePage), line breaks and tabs as spaces, other control characters as '?',
// so a value can neither split its line nor drive the terminal.
std::string ReportLineText(const std::string& bytes, int codePage);

// "YYYY-MM-DD" from a DICOM date, "HH:MM[:SS]" from a time, both from a date-time; a value that is not
// in the expected form is returned as it stands.
std::string FormatReportDate(const std::string& value);
std::string FormatReportTime(const std::string& value);
std::string FormatReportDateTime(const std::string& value);
// A person name as "Family, Prefix Given Middle, Suffix" (the alphabetic group only); which order a
// culture writes names in is not guessed at.
std::string FormatReportPersonName(const std::string& value);
