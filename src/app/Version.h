#pragma once

#include <cstdint>
#include <string>

// A release number: major, minor, build and revision.
struct CVersion {
    int16_t major = 0;
    int16_t minor = 0;
    int16_t build = 0;
    int16_t revision = 0;
};

// Reads "major.minor.build.revision". Major is read only when the text holds a dot, minor only with
// a second dot, build and revision only with a third; each part is a C-style decimal integer
// (leading spaces and a sign allowed, stops at the first other character, 0 without digits).
CVersion ParseVersion(const std::wstring& text);
// True when a is a later release than b; the first unequal part decides.
bool IsNewer(const CVersion& a, const CVersion& b);
// "major.minor.build (Build revision)".
std::wstring VersionText(const CVersion& version);
// The version of the running program.
CVersion GetRunningVersion();
