#pragma once

#include <string>

// The Help menu's links to pages of the product's web host.
enum WebLinkCommand {
    ID_HELP_FEEDBACK = 40002, // "&Give Feedback..."
    ID_HELP_WEBSITE = 40003,  // "Visit &Website..."
    ID_HELP_DONATE = 40033,   // "&Donate"
    ID_HELP_HISTORY = 40034,  // "&Version History"
};

// The page behind a link command on the given web host ("https://velmora.org"); empty for other
// commands.
std::wstring GetWebLinkAddress(int command, const std::wstring& host);
// Opens the page of a link command on the web host of the settings; false when nothing was opened.
bool OpenWebLink(int command);
