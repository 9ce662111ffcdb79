#pragma once

#include <string>

// Text operations on paths; none of them touches the disk. Both '/' and '\' are read as
// separators; folders are written with the platform separator and end with one.

// The separator this platform writes.
#ifdef _WIN32
constexpr wchar_t kPathSeparator = L'\\';
#else
constexpr wchar_t kPathSeparator = L'/';
#endif

// Whether c is '/' or '\'.
bool IsPathSeparator(wchar_t c);

// The part after the last separator; a path without separators is returned whole.
std::wstring GetFileName(const std::wstring& path);
// The path up to and including the last `separator`; a path without it is returned whole.
std::wstring GetFolder(const std::wstring& path, wchar_t separator);
// The same, taking the last '/' or '\'.
std::wstring GetFolder(const std::wstring& path);
// Drops the last '.' and what follows, unless a separator follows that dot or there is no dot.
std::wstring RemoveExtension(const std::wstring& path);
// Whether the path ends with a separator, the mark of a folder.
bool EndsWithBackslash(const std::wstring& path);
// A copy with the platform separator appended, unless empty or already ending with '/' or '\'.
std::wstring AddTrailingBackslash(const std::wstring& path);
// A copy without any '/' or '\' (attribute values made into folder names).
std::wstring RemoveSlashes(const std::wstring& text);
