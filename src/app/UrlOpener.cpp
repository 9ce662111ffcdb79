/*
 * Holds the single process-wide opener and gates every call to it: SetUrlOpener swaps the stored
 * function and returns the previous one, and OpenWebAddress runs the opener only for an address
 * IsWebAddress accepts.
 */
#include "app/UrlOpener.h"

#include <cwctype>
#include <utility>

namespace {
UrlOpener& Opener() {
    // A function-local static, so it exists on first use by either the setter or a caller.
    static UrlOpener opener;
    return opener;
}

bool StartsWithNoCase(const std::wstring& text, const std::wstring& prefix) {
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (static_cast<wchar_t>(std::towlower(text[i])) != prefix[i])
            return false;
    return true;
}
} // namespace

UrlOpener SetUrlOpener(UrlOpener opener) {
    return std::exchange(Opener(), std::move(opener));
}

bool IsWebAddress(const std::wstring& url) {
    size_t hostStart = 0;
    if (StartsWithNoCase(url, L"http://"))
        hostStart = 7;
    else if (StartsWithNoCase(url, L"https://"))
        hostStart = 8;
    else
        return false;
    if (hostStart >= url.size() || url[hostStart] == L'/' || url[hostStart] == L'?' || url[hostStart] == L'#')
        return false;
    for (wchar_t c : url)
        if (c <= L' ' || c == 0x7F)
            return false;
    return true;
}

bool OpenWebAddress(const std::wstring& url) {
    if (!IsWebAddress(url) || !Opener())
        return false;
    return Opener()(url);
}
