/*
 * Turns dotted release text into a CVersion, compares two versions part by part and formats one
 * for display. ParseVersion cuts the text at its first three dots and converts each piece with
 * PartValue. GetRunningVersion feeds it the build's version text with a revision part appended.
 */
#include "app/Version.h"

#include <cwchar>
#include <string>

#include "util/Utf8.h"

namespace {
// Like the C library's conversion to int, narrowed to the record's 16 bits.
int16_t PartValue(const std::wstring& text) {
    // wcstol skips leading spaces, takes a sign and stops at the first non-digit, so "12abc" gives
    // 12 and an empty piece gives 0.
    const long value = std::wcstol(text.c_str(), nullptr, 10);
    // The narrowing keeps only what fits in int16_t, so a part outside -32768..32767 does not keep
    // its value.
    return static_cast<int16_t>(value);
}
} // namespace

CVersion ParseVersion(const std::wstring& text) {
    CVersion version;
    const size_t first = text.find(L'.');
    if (first == std::wstring::npos)
        return version;
    version.major = PartValue(text.substr(0, first));
    const size_t second = text.find(L'.', first + 1);
    if (second == std::wstring::npos)
        return version;
    version.minor = PartValue(text.substr(first + 1, second - first - 1));
    const size_t third = text.find(L'.', second + 1);
    if (third == std::wstring::npos)
        return version;
    version.build = PartValue(text.substr(second + 1, third - second - 1));
    // Everything after the third dot goes to the revision, and wcstol stops at the next dot, so
    // "1.2.3.4.5" reads revision 4.
    version.revision = PartValue(text.substr(third + 1));
    return version;
}

bool IsNewer(const CVersion& a, const CVersion& b) {
    if (a.major != b.major)
        return a.major > b.major;
    if (a.minor != b.minor)
        return a.minor > b.minor;
    if (a.build != b.build)
        return a.build > b.build;
    return a.revision > b.revision;
}

std::wstring VersionText(const CVersion& version) {
    return std::to_wstring(version.major) + L"." + std::to_wstring(version.minor) + L"." +
           std::to_wstring(version.build) + L" (Build " + std::to_wstring(version.revision) + L")";
}

CVersion GetRunningVersion() {
    // The project version has three parts; the fourth (revision) is appended so all are read.
    return ParseVersion(Utf8ToWide(VELMORA_VERSION ".0"));
}
