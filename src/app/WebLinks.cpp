/*
 * Maps the help menu's link commands to pages on the web host kept in the settings, then opens the
 * page in the browser.
 */
#include "app/WebLinks.h"

#include "app/UrlOpener.h"
#include "app/VLSetting.h"

std::wstring GetWebLinkAddress(int command, const std::wstring& host) {
    const wchar_t* page = nullptr;
    switch (command) {
    case ID_HELP_WEBSITE:
        page = L"";
        break;
    case ID_HELP_FEEDBACK:
        page = L"contacts.html";
        break;
    case ID_HELP_DONATE:
        page = L"donate.html";
        break;
    case ID_HELP_HISTORY:
        page = L"velmora-viewer/history.html";
        break;
    default:
        return std::wstring();
    }
    std::wstring base = host;
    while (!base.empty() && base.back() == L'/')
        base.pop_back();
    return base + L"/" + page;
}

bool OpenWebLink(int command) {
    const auto settings = GetSettings();
    if (!settings)
        return false;
    // A failing browser start shows nothing; the caller may ignore the result.
    return OpenWebAddress(GetWebLinkAddress(command, settings->GetUpdateHost()));
}
