/*
 * Builds, once per object, the list of code pages a code_page_object reports: every known code
 * page or, when GetEnumFlags() includes CP_INSTALLED, only those whose iconv converters open in
 * both directions. Contains searches that list and fills it first if needed.
 */
#include "model/CodePageObject.h"

#include <algorithm>
#include <iconv.h>

#include "model/CharacterSet.h"

namespace rec {
namespace code_page {

namespace {

bool CanOpen(const char* to, const char* from) {
    if (!to || !from)
        return false;
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    iconv_close(cd);
    return true;
}

// A code page is installed when text can be converted both ways.
bool IsConvertible(int codePage) {
    return CanOpen("WCHAR_T", GetCodePageCharset(codePage, false)) &&
           CanOpen(GetCodePageCharset(codePage, true), "WCHAR_T");
}

} // namespace

const std::vector<int>& code_page_object::GetCodePages() {
    if (filled)
        return codePages;
    // Set before the loop, so the list is built only once per object, even when it ends up empty.
    filled = true;
    const bool installedOnly = (GetEnumFlags() & CP_INSTALLED) != 0;
    for (int codePage : GetKnownCodePages())
        if (!installedOnly || IsConvertible(codePage))
            codePages.push_back(codePage);
    return codePages;
}

bool code_page_object::Contains(int codePage) {
    const auto& list = GetCodePages();
    return std::find(list.begin(), list.end(), codePage) != list.end();
}

} // namespace code_page
} // namespace rec
