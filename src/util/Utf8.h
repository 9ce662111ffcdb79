#pragma once

#include <string>

// Conversions between the core's wide text and UTF-8, the encoding of paths and files on this platform.
// Invalid UTF-8 bytes become U+FFFD; nothing is dropped silently.
std::wstring Utf8ToWide(const std::string& text);
std::string WideToUtf8(const std::wstring& text);
