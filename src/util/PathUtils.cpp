/*
 * Splits and rewrites paths as plain text, reading both '/' and '\' as separators so that paths
 * written by either system work.
 */
#include "util/PathUtils.h"

#include <algorithm>

bool IsPathSeparator(wchar_t c) {
    return c == L'/' || c == L'\\';
}

static size_t FindLastSeparator(const std::wstring& path) {
    const size_t slash = path.rfind(L'/');
    const size_t backslash = path.rfind(L'\\');
    // rfind gives npos when a kind is absent, so each missing kind defers to the other; when both
    // occur, the later one wins, and "a/b\c" splits at index 3.
    if (slash == std::wstring::npos)
        return backslash;
    if (backslash == std::wstring::npos)
        return slash;
    return std::max(slash, backslash);
}

std::wstring GetFileName(const std::wstring& path) {
    const size_t last = FindLastSeparator(path);
    return last == std::wstring::npos ? path : path.substr(last + 1);
}

// Looks only for the given separator: "a\b/c" with '/' gives "a\b/".
std::wstring GetFolder(const std::wstring& path, wchar_t separator) {
    const size_t last = path.rfind(separator);
    // The separator is kept, so a file name can be appended directly.
    return last == std::wstring::npos ? path : path.substr(0, last + 1);
}

std::wstring GetFolder(const std::wstring& path) {
    const size_t last = FindLastSeparator(path);
    return last == std::wstring::npos ? path : path.substr(0, last + 1);
}

std::wstring RemoveExtension(const std::wstring& path) {
    const size_t dot = path.rfind(L'.');
    if (dot == std::wstring::npos)
        return path;
    const size_t separator = FindLastSeparator(path);
    // A dot inside a folder name, as in "v1.2/file", is not an extension, so the path is returned
    // unchanged.
    if (separator != std::wstring::npos && separator > dot)
        return path;
    return path.substr(0, dot);
}

bool EndsWithBackslash(const std::wstring& path) {
    return !path.empty() && IsPathSeparator(path.back());
}

std::wstring AddTrailingBackslash(const std::wstring& path) {
    // An empty path stays empty rather than becoming the root.
    if (path.empty() || IsPathSeparator(path.back()))
        return path;
    return path + kPathSeparator;
}

std::wstring RemoveSlashes(const std::wstring& text) {
    std::wstring result;
    result.reserve(text.size());
    for (wchar_t c : text)
        if (!IsPathSeparator(c))
            result += c;
    return result;
}
