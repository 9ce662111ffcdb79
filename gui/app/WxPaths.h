#pragma once

#include <string>

#include <wx/string.h>

// Paths between wx and the core. wx holds a file name that is not valid UTF-8 with each stray byte
// as a private-use character (its file-name converter); the core holds it with each such byte as
// U+DC80 to U+DCFF (util/Utf8.h). Both directions keep the file system's bytes, so a name from a
// drop or a file dialog opens the file it names.
std::wstring PathFromWx(const wxString& path);
wxString PathToWx(const std::wstring& path);
