/*
 * Turns raw DICOM values into text for a report line. ReportLineText converts the characters and
 * neutralises control characters. The Format functions reshape dates, times and person names, and
 * return any value they do not recognise unchanged.
 */
#include "report/ReportText.h"

#include <cctype>

#include "model/CharacterSet.h"
#include "util/Utf8.h"

std::string ReportLineText(const std::string& bytes, int codePage) {
    std::string text = WideToUtf8(ToWide(bytes, codePage == 0 ? CP_UTF8 : codePage));
    // Only single bytes below 0x20, and 0x7F, are touched, so the multibyte sequences of non-ASCII
    // characters pass through.
    for (char& c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u == '\n' || u == '\r' || u == '\t')
            c = ' ';
        else if (u < 0x20 || u == 0x7F)
            c = '?';
    }
    // Trailing padding and line breaks turned into spaces say nothing.
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

namespace {

bool AllDigits(const std::string& text, size_t from, size_t count) {
    // A text that is too short counts as not digits, which is how FormatReportTime leaves out
    // missing seconds.
    if (text.size() < from + count)
        return false;
    for (size_t i = from; i < from + count; ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return false;
    return true;
}

} // namespace

std::string FormatReportDate(const std::string& value) {
    if (value.size() != 8 || !AllDigits(value, 0, 8))
        return value;
    return value.substr(0, 4) + "-" + value.substr(4, 2) + "-" + value.substr(6, 2);
}

std::string FormatReportTime(const std::string& value) {
    if (!AllDigits(value, 0, 4))
        return value;
    std::string text = value.substr(0, 2) + ":" + value.substr(2, 2);
    // "093015.5" gives "09:30:15", with the fraction dropped, and "0930" gives "09:30".
    if (AllDigits(value, 4, 2))
        text += ":" + value.substr(4, 2);
    return text;
}

std::string FormatReportDateTime(const std::string& value) {
    if (!AllDigits(value, 0, 8))
        return value;
    std::string text = FormatReportDate(value.substr(0, 8));
    // An offset from UTC (+hhmm) stays as it is written.
    const size_t offset = value.find_first_of("+-", 8);
    // "YYYYMMDD0930+0100" splits into the time "0930" and the offset "+0100"; a bare date leaves
    // the time empty.
    const std::string time = value.substr(8, offset == std::string::npos ? std::string::npos : offset - 8);
    if (!time.empty())
        text += " " + FormatReportTime(time);
    if (offset != std::string::npos)
        text += " " + value.substr(offset);
    return text;
}

std::string FormatReportPersonName(const std::string& value) {
    // Only the first (alphabetic) group of a name with ideographic or phonetic groups.
    const std::string name = value.substr(0, value.find('='));
    std::string parts[5];
    size_t part = 0;
    for (char c : name) {
        if (c == '^') {
            // Groups past the fifth are ignored.
            if (++part == 5)
                break;
        } else {
            parts[part] += c;
        }
    }
    std::string given;
    for (size_t i : {size_t(3), size_t(1), size_t(2)}) // prefix, given, middle
        if (!parts[i].empty())
            given += (given.empty() ? "" : " ") + parts[i];
    // "A^B^C^D^E" gives "A, D B C, E", and empty groups are skipped along with their separators.
    std::string text = parts[0];
    if (!given.empty())
        text += (text.empty() ? "" : ", ") + given;
    if (!parts[4].empty())
        text += (text.empty() ? "" : ", ") + parts[4];
    return text;
}
