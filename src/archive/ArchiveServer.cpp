#include "archive/ArchiveServer.h"

namespace {

bool ParsePort(const std::wstring& text, int& port) {
    // At most five digits keeps the value below 100000, so the sum cannot overflow an int; "0" and
    // "65536" then fail the range check.
    if (text.empty() || text.size() > 5)
        return false;
    int value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9')
            return false;
        value = value * 10 + (c - L'0');
    }
    if (value < 1 || value > 65535)
        return false;
    port = value;
    return true;
}

bool IsValidHost(const std::wstring& host) {
    // Only letters, digits, '.', '-', '_' and ':' are taken, which covers names, IPv4 and bare
    // IPv6 literals such as "::1" (brackets are refused); 253 characters is the longest DNS name.
    if (host.empty() || host.size() > 253)
        return false;
    for (wchar_t c : host) {
        const bool ok = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
                        c == L'.' || c == L'-' || c == L':' || c == L'_';
        if (!ok)
            return false;
    }
    return true;
}

bool StartsWith(const std::wstring& text, const wchar_t* prefix) {
    return text.compare(0, std::wstring(prefix).size(), prefix) == 0;
}

} // namespace

bool IsValidAeTitle(const std::wstring& aet) {
    if (aet.empty() || aet.size() > 16)
        return false;
    bool hasVisible = false;
    for (wchar_t c : aet) {
        // Control characters and anything outside printable ASCII fail, as does backslash;
        // hasVisible makes a title of spaces only, such as "    ", fail.
        if (c < 0x20 || c > 0x7e || c == L'\\')
            return false;
        hasVisible = hasVisible || c != L' ';
    }
    return hasVisible;
}

bool IsValidUid(const std::string& uid) {
    if (uid.empty() || uid.size() > 64 || uid.front() == '.' || uid.back() == '.')
        return false;
    char previous = 0;
    for (char c : uid) {
        // A leading or trailing dot was refused above and two dots in a row are refused here, so
        // "1.2.3" passes but ".1", "1." and "1..2" fail.
        if (!((c >= '0' && c <= '9') || c == '.') || (c == '.' && previous == '.'))
            return false;
        previous = c;
    }
    return true;
}

bool ParseArchiveAddress(const std::wstring& text, CArchiveServer& server, std::wstring& error) {
    if (StartsWith(text, L"http://") || StartsWith(text, L"https://")) {
        const size_t hostStart = text.find(L"//") + 2;
        // hostEnd may be npos, and then substr takes the rest of the text as the authority.
        const size_t hostEnd = text.find_first_of(L"/?#", hostStart);
        const std::wstring authority = text.substr(hostStart, hostEnd - hostStart);
        if (authority.find(L'@') != std::wstring::npos) {
            error = L"give the user name and password apart, not inside the address";
            return false;
        }
        // The whole address is scanned, so a query, a fragment or whitespace anywhere in it
        // refuses the address, not only in the host part.
        if (authority.empty() || text.find_first_of(L"?# \t\r\n") != std::wstring::npos) {
            error = L"not a DICOMweb base address: " + text;
            return false;
        }
        server.protocol = CArchiveServer::PROTOCOL_DICOMWEB;
        server.baseUrl = text;
        while (!server.baseUrl.empty() && server.baseUrl.back() == L'/')
            server.baseUrl.pop_back();
        return true;
    }
    if (!StartsWith(text, L"dicom://")) {
        error = L"an archive is dicom://CALLED_AET@host:port or an http(s):// address, not " + text;
        return false;
    }
    const std::wstring rest = text.substr(8);
    const size_t at = rest.rfind(L'@');
    const size_t colon = rest.rfind(L':');
    if (at == std::wstring::npos || colon == std::wstring::npos || colon < at) {
        error = L"a DIMSE archive is dicom://CALLED_AET@host:port";
        return false;
    }
    // Filled in a copy so that `server` changes only when every part is valid; fields the address
    // does not carry, such as ourAet, are kept.
    CArchiveServer parsed = server;
    parsed.protocol = CArchiveServer::PROTOCOL_DIMSE;
    parsed.calledAet = rest.substr(0, at);
    parsed.host = rest.substr(at + 1, colon - at - 1);
    if (!IsValidAeTitle(parsed.calledAet)) {
        error = L"not an AE title: '" + parsed.calledAet + L"'";
        return false;
    }
    if (!IsValidHost(parsed.host)) {
        error = L"not a host name: '" + parsed.host + L"'";
        return false;
    }
    if (!ParsePort(rest.substr(colon + 1), parsed.port)) {
        error = L"not a port number: '" + rest.substr(colon + 1) + L"'";
        return false;
    }
    server = parsed;
    return true;
}

std::wstring CArchiveServer::Validate() const {
    if (protocol == PROTOCOL_DICOMWEB) {
        CArchiveServer probe;
        std::wstring error;
        if (!ParseArchiveAddress(baseUrl, probe, error) || probe.protocol != PROTOCOL_DICOMWEB)
            return error.empty() ? L"the DICOMweb address must start with http:// or https://" : error;
        if (!token.empty() && (!user.empty() || !password.empty()))
            return L"give either a user name and password or a token, not both";
        for (wchar_t c : user + password + token)
            if (c < 0x20 || c == 0x7f)
                return L"the user name, password and token may not hold control characters";
        // Basic authentication joins the user and password with ':', so a colon in the user name
        // would move the split.
        if (user.find(L':') != std::wstring::npos)
            return L"the user name may not hold ':'";
    } else {
        if (!IsValidAeTitle(calledAet))
            return L"the called AE title must be 1 to 16 printable characters";
        if (!IsValidHost(host))
            return L"the host name is missing or holds characters a host name cannot have";
        if (port < 1 || port > 65535)
            return L"the port must be between 1 and 65535";
        if (!IsValidAeTitle(ourAet))
            return L"our AE title must be 1 to 16 printable characters";
        if (retrieveMethod == RETRIEVE_MOVE && (movePort < 1 || movePort > 65535))
            return L"C-MOVE needs the local port, between 1 and 65535";
    }
    // Checked for both protocols, after either branch has passed.
    if (timeoutSeconds < 1 || timeoutSeconds > 3600)
        return L"the time-out must be between 1 and 3600 seconds";
    return L"";
}

std::wstring CArchiveServer::Describe() const {
    if (protocol == PROTOCOL_DICOMWEB)
        return baseUrl;
    return L"dicom://" + calledAet + L"@" + host + L":" + std::to_wstring(port);
}
