#pragma once

#include <string>

#include "document/CommandIds.h"

// The page behind a link command on the given web host ("https://velmora.org"); empty for other
// commands.
std::wstring GetWebLinkAddress(int command, const std::wstring& host);
// Opens the page of a link command on the web host of the settings; false when nothing was opened.
bool OpenWebLink(int command);
