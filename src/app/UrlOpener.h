#pragma once

#include <functional>
#include <string>

#include "util/ScopedService.h"

// Opens web pages in the user's browser. The GUI installs the function that does it; the core
// only ever hands it http and https addresses, because addresses may come from outside (the update
// file).
using UrlOpener = std::function<bool(const std::wstring& url)>;

// Installs the opener (an empty function removes it) and returns the one it replaced.
UrlOpener SetUrlOpener(UrlOpener opener);
using CScopedUrlOpener = TScopedService<UrlOpener, SetUrlOpener>;
// True for an absolute http or https address with a host and without spaces or control characters.
bool IsWebAddress(const std::wstring& url);
// Opens url when it is a web address and an opener is installed; false otherwise.
bool OpenWebAddress(const std::wstring& url);
