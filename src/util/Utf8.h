#pragma once

#include <string>

// Conversions between the core's wide text and UTF-8, the encoding of paths and files on this platform.
// Invalid UTF-8 bytes become U+FFFD; nothing is dropped silently.
std::wstring Utf8ToWide(const std::string& text);
// Characters U+DC80 to U+DCFF (which PathToWide makes of bytes that are not UTF-8) become those bytes
// again; any other surrogate or value past U+10FFFF becomes U+FFFD.
std::string WideToUtf8(const std::wstring& text);

// A path as the file system gave it, in wide text that WideToUtf8 turns back into the same bytes:
// each byte that is not part of valid UTF-8 becomes U+DC80 to U+DCFF, so any file name can be opened.
std::wstring PathToWide(const std::string& bytes);
// Text fit to show: the characters that stand for bytes that were not UTF-8 become U+FFFD.
std::wstring ReplaceEscapedBytes(const std::wstring& text);
