/*
 * Converts doubles to and from stored text in the classic locale, so the decimal point stays '.'
 * whatever the user's locale.
 */
#include "app/SettingsStore.h"

#include <limits>
#include <locale>
#include <sstream>

std::wstring FormatStoredDouble(double value) {
    std::wostringstream text;
    text.imbue(std::locale::classic());
    // Seventeen significant digits, so for example 0.1 is written as 0.10000000000000001 and reads
    // back as the same double.
    text.precision(std::numeric_limits<double>::max_digits10);
    text << value;
    return text.str();
}

bool ParseStoredDouble(const std::wstring& text, double& value) {
    std::wistringstream stream(text);
    stream.imbue(std::locale::classic());
    double parsed = 0;
    if (!(stream >> parsed))
        return false;
    // Trailing spaces are skipped before the end test, so "1.5 " parses while "1.5x" and an empty
    // text fail.
    stream >> std::ws;
    if (!stream.eof())
        return false;
    value = parsed;
    return true;
}
