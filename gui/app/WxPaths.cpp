#include "app/WxPaths.h"

#include "util/Utf8.h"

std::wstring PathFromWx(const wxString& path) {
    if (path.empty())
        return std::wstring();
    const wxScopedCharBuffer bytes = path.mb_str(*wxConvFileName);
    // Text the converter cannot take (it holds no file name's bytes) is kept as it is.
    if (bytes.length() == 0)
        return path.ToStdWstring();
    return PathToWide(std::string(bytes.data(), bytes.length()));
}

wxString PathToWx(const std::wstring& path) {
    if (path.empty())
        return wxString();
    const std::string bytes = WideToUtf8(path);
    const wxString converted(bytes.data(), *wxConvFileName, bytes.size());
    return converted.empty() ? wxString(path) : converted;
}
