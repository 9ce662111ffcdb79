/*
 * Checks for a newer release by fetching an XML file over HTTP or HTTPS with libcurl. The
 * constructor takes host, path and time-out from the settings, and CheckForUpdates downloads under
 * a busy cursor through DownloadText. It then finds the application's entry and compares its
 * version with the running one, reporting through the message service or the ask callback.
 * WriteBody is curl's write callback; it shares a Transfer record with DownloadText to flag
 * non-200 answers and oversized bodies. latestVersion and url are cleared at each check and hold
 * the matched entry afterwards.
 */
#include "app/UpdateChecker.h"

#include <curl/curl.h>
#include <mutex>
#include <utility>

#include "app/UrlOpener.h"
#include "app/VLSetting.h"
#include "document/BusyCursor.h"
#include "util/MessageService.h"
#include "util/Utf8.h"
#include "util/XmlDocument.h"

namespace {
const wchar_t kApplicationName[] = L"Velmora";

// curl_global_init must run once before any easy handle is made; call_once guarantees this across
// threads.
void InitCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Shared with WriteBody through CURLOPT_WRITEDATA; body points at the caller's string and the
// flags tell DownloadText why a transfer stopped.
struct Transfer {
    CURL* curl = nullptr;
    std::string* body = nullptr;
    bool tooLarge = false;
    bool notOk = false;
};

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    long status = 0;
    curl_easy_getinfo(transfer->curl, CURLINFO_RESPONSE_CODE, &status);
    // No body is read unless the answer is 200; returning less than given stops the transfer.
    if (status != 200) {
        transfer->notOk = true;
        return 0;
    }
    const size_t length = size * count;
    // Checked before appending, so a body at kMaxBodySize - 10 given 20 more bytes stops with
    // nothing of that chunk kept.
    if (transfer->body->size() + length > CUpdateChecker::kMaxBodySize) {
        transfer->tooLarge = true;
        return 0;
    }
    transfer->body->append(data, length);
    return length;
}

// Exactly one slash joins the parts: host "h/" with path "/p" gives "h/p", and an empty path gives
// "h/".
std::wstring JoinAddress(const std::wstring& host, const std::wstring& path) {
    std::wstring base = host;
    while (!base.empty() && base.back() == L'/')
        base.pop_back();
    size_t start = 0;
    while (start < path.size() && path[start] == L'/')
        ++start;
    return base + L"/" + path.substr(start);
}

// All-blank text gives an empty string.
std::wstring Trimmed(const std::wstring& text) {
    const size_t first = text.find_first_not_of(L" \t\r\n");
    if (first == std::wstring::npos)
        return std::wstring();
    const size_t last = text.find_last_not_of(L" \t\r\n");
    return text.substr(first, last - first + 1);
}

// The text of the next element named `name` inside the current one, searched after the previous.
std::wstring NextText(CXmlDocument& xml, const wchar_t* name) {
    // A missing element gives an empty string.
    return xml.FindElement(name) ? xml.GetText() : std::wstring();
}
} // namespace

CUpdateChecker::CUpdateChecker() {
    // Without settings, host, path and time-out keep their member defaults.
    if (const auto settings = GetSettings()) {
        host = settings->GetUpdateHost();
        path = settings->GetUpdatePath();
        timeout = settings->GetUpdateTimeout();
    }
}

bool CUpdateChecker::DownloadText(const std::wstring& hostName, const std::wstring& filePath,
                                  std::string& bytes) {
    // Cleared first, and again on every failure, so a false return always leaves bytes empty.
    bytes.clear();
    const std::wstring address = JoinAddress(hostName, filePath);
    // Only web addresses are fetched, whatever the settings hold.
    if (!IsWebAddress(address)) {
        GetMessageService().ShowMessage(L"The update address " + address +
                                        L" is not an http or https address.");
        return false;
    }
    InitCurl();
    CURL* curl = curl_easy_init();
    if (!curl) {
        GetMessageService().ShowMessage(L"The update check could not start.");
        return false;
    }
    Transfer transfer;
    transfer.curl = curl;
    transfer.body = &bytes;
    const std::string url = WideToUtf8(address);
    // A time-out of 0 or less means 30000 ms. The same limit bounds both the connection and the
    // whole transfer, redirects included.
    const long limit = timeout > 0 ? timeout : 30000;
    curl_slist* headers = nullptr;
    // Asks caches and proxies not to serve an old copy of the file.
    headers = curl_slist_append(headers, "Cache-Control: no-cache");
    headers = curl_slist_append(headers, "Pragma: no-cache");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // Both the first request and up to 5 redirects are limited to HTTP and HTTPS.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, limit);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, limit);
    // Keeps curl's time-outs from relying on signals, which a multithreaded program cannot use
    // safely.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Rejects a declared size over the limit before any body arrives; WriteBody covers bodies sent
    // without a size.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxBodySize));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Velmora/" VELMORA_VERSION);

    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    // Read before cleanup, since the handle is freed two lines below.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);

    // The HTTP status is tested first: a 404 is reported with its status rather than as the write
    // error curl returns after WriteBody stops. Status 0, meaning no answer, falls through to the
    // curl code.
    if (transfer.notOk || (status != 0 && status != 200)) {
        bytes.clear();
        GetMessageService().ShowMessage(L"The update information could not be downloaded from " + address +
                                        L" (HTTP status " + std::to_wstring(status) + L").");
        return false;
    }
    // Tested before the general error, because an oversized body also ends with a curl error code.
    if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        bytes.clear();
        GetMessageService().ShowMessage(L"The update information from " + address + L" is too large.");
        return false;
    }
    if (code != CURLE_OK) {
        bytes.clear();
        GetMessageService().ShowMessage(L"The update information could not be downloaded from " + address +
                                        L": " + Utf8ToWide(curl_easy_strerror(code)) + L".");
        return false;
    }
    return true;
}

CUpdateChecker::Result CUpdateChecker::CheckForUpdates(const CVersion& running) {
    // Cleared so that every failure return leaves both empty.
    latestVersion.clear();
    url.clear();
    std::string bytes;
    bool downloaded = false;
    {
        // The request blocks the window for up to the time-out.
        CBusyCursor busy;
        downloaded = DownloadText(host, path, bytes);
    }
    if (!downloaded)
        return UPDATE_DOWNLOAD_FAILED;

    CXmlDocument xml;
    // The body is taken as UTF-8.
    xml.SetDocument(Utf8ToWide(bytes).c_str());
    if (!xml.FindElement(L"new_version")) {
        GetMessageService().ShowMessage(L"Wrong download information.");
        return UPDATE_WRONG_INFORMATION;
    }
    xml.EnterElement();
    std::wstring name;
    while (xml.FindElement(L"application")) {
        xml.EnterElement();
        // Reads go in the element order expected in each entry; the description is read only to
        // move past it.
        name = NextText(xml, L"name");
        latestVersion = NextText(xml, L"latest_version");
        NextText(xml, L"description");
        url = NextText(xml, L"url");
        xml.LeaveElement();
        // The first entry with the application's own name wins. If none matches, name holds the
        // last entry's name (empty for no entries) and the check below clears what the loop
        // filled.
        if (name == kApplicationName)
            break;
    }
    if (name != kApplicationName) {
        latestVersion.clear();
        url.clear();
        return UPDATE_NO_ENTRY;
    }

    const CVersion latest = ParseVersion(latestVersion);
    // An equal version is not newer, so it reports the latest version.
    if (!IsNewer(latest, running)) {
        GetMessageService().ShowMessage(L"You have the latest version.");
        return UPDATE_LATEST;
    }
    const std::wstring text = L"New version " + VersionText(latest) + L" was released";
    // Without an ask callback there is no prompt, yet the result is still UPDATE_NEWER; the url is
    // trimmed before it is opened.
    if (ask && ask(text))
        OpenWebAddress(Trimmed(url)); // anything but an http or https address is ignored
    return UPDATE_NEWER;
}
