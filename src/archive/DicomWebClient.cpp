/*
 * Talks DICOMweb over libcurl. QIDO-RS searches for studies and series come back as DICOM JSON and
 * are turned into match records. WADO-RS retrieves stream a multipart answer through
 * CMultipartReader into a CInstanceBatch, one part at a time. CHttpGet wraps one curl handle per
 * request: its header callback records the content encoding, its write callback runs the caller's
 * check once before the first body byte and then hands bytes to a body handler, and its progress
 * callback ends cancelled or stalled transfers. Before a request that carries a password or token,
 * MaySendSecret decides whether it may go and pins the addresses it checked. Answer bounds and the
 * host look-up are process-wide.
 */
#include "archive/DicomWebClient.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <nlohmann/json.hpp>

#include "archive/ArchiveCache.h"
#include "archive/InstanceBatch.h"
#include "archive/MoveStorageScp.h"
#include "archive/MultipartReader.h"
#include "imaging/DicomSupport.h"
#include "model/DicomNestingCheck.h"
#include "util/Utf8.h"

namespace {

void InitCurl() {
    static std::once_flag once;
    // curl_global_init must run once before handles are made; call_once runs it for the first
    // caller only, whichever thread that is.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CDicomWebClient::CAnswerBounds& Bounds() {
    // Process-wide bounds read by every CInstanceSink; each sink copies them when it is built, so
    // SetAnswerBounds affects only retrieves started afterwards.
    static CDicomWebClient::CAnswerBounds bounds;
    return bounds;
}

CDicomWebClient::HostLookup& Lookup() {
    // When set through SetHostLookup, MaySendSecret calls this instead of ResolveHostAddresses.
    static CDicomWebClient::HostLookup lookup;
    return lookup;
}

bool IsLoopbackNumeric(const std::string& address) {
    // A text test on numeric addresses as the resolver returns them: the leading "127." covers the
    // IPv4 loopback range, and "::1" is the IPv6 loopback.
    return address.compare(0, 4, "127.") == 0 || address == "::1" ||
           address.compare(0, 14, "::ffff:127.") == 0;
}

// Whether a password or token may travel to `url`: always over https; over plain http only to
// this machine, judged by the addresses the name resolves to (a name is only text: "127.x.example"
// may lie anywhere). The addresses checked are the ones the request is pinned to, in `pin`
// (a CURLOPT_RESOLVE entry), so that a second look-up cannot answer differently.
bool MaySendSecret(const std::string& url, std::string& pin) {
    // Cleared first so that a refusal, or an https address, leaves no resolve entry behind.
    pin.clear();
    CURLU* parts = curl_url();
    if (!parts)
        return false;
    char* scheme = nullptr;
    char* host = nullptr;
    char* port = nullptr;
    // Starts false: a URL curl cannot split, or one without scheme, host or port, refuses the
    // secret.
    bool allowed = false;
    // CURLU_DEFAULT_PORT fills in the scheme's port when the URL has none (80 for http), so a pin
    // always carries a port.
    if (curl_url_set(parts, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(parts, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(parts, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl_url_get(parts, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
        // Over https the secret travels inside TLS whatever the name resolves to, so no pin is
        // made.
        if (std::string(scheme) == "https") {
            allowed = true;
        } else {
            std::string name = host;
            // A bracketed IPv6 literal such as "[::1]" is looked up as "::1".
            if (name.size() > 2 && name.front() == '[' && name.back() == ']')
                name = name.substr(1, name.size() - 2);
            const std::vector<std::string> addresses = Lookup() ? Lookup()(name) : ResolveHostAddresses(name);
            // True only when the look-up gave at least one address; then every address must be
            // loopback, and a single other address refuses the secret.
            allowed = !addresses.empty();
            std::string list;
            for (const std::string& address : addresses) {
                allowed = allowed && IsLoopbackNumeric(address);
                list += (list.empty() ? "" : ",") +
                        (address.find(':') != std::string::npos ? "[" + address + "]" : address);
            }
            // A numeric host is its own address; a name is pinned to the addresses checked.
            unsigned char numeric[sizeof(in6_addr)];
            if (allowed && inet_pton(AF_INET, name.c_str(), numeric) != 1 &&
                inet_pton(AF_INET6, name.c_str(), numeric) != 1)
                pin = std::string(host) + ":" + port + ":" + list;
        }
    }
    // curl_free accepts a null pointer, so parts that were never obtained are freed the same way.
    curl_free(scheme);
    curl_free(host);
    curl_free(port);
    curl_url_cleanup(parts);
    return allowed;
}

// At most this many levels of arrays and objects in a JSON answer; DICOM JSON needs a handful
// (sequences add two each), and the parser recurses once per level.
constexpr int kMaxJsonDepth = 64;

// Whether the JSON text nests deeper than kMaxJsonDepth, found without recursion before parsing.
bool JsonNestsTooDeep(const std::string& text) {
    // Quotes open and close strings, and a backslash skips the next character, so brackets inside
    // strings, and an escaped quote, do not move depth.
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // Returns at the first bracket past 64, so an answer opening 65 arrays in a row is
            // refused without reading further.
            if (++depth > kMaxJsonDepth)
                return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

std::string Escape(CURL* curl, const std::wstring& text) {
    // Percent-encodes the UTF-8 form of a query value: "SMITH J*" becomes "SMITH%20J*".
    const std::string utf8 = WideToUtf8(text);
    char* escaped = curl_easy_escape(curl, utf8.c_str(), static_cast<int>(utf8.size()));
    // A null result from curl gives an empty value.
    std::string result = escaped ? escaped : "";
    curl_free(escaped);
    // The matching wildcards travel as themselves: archives do not read an escaped '*' as one.
    for (const auto& [code, wildcard] : {std::pair<const char*, char>{"%2A", '*'}, {"%3F", '?'}})
        for (size_t at = result.find(code); at != std::string::npos; at = result.find(code, at + 1))
            result.replace(at, 3, 1, wildcard);
    return result;
}

// What a body handler tells the transfer: go on, stop with a failure, or stop because all that
// matters has arrived.
enum EBodyAnswer { BODY_MORE, BODY_FAILED, BODY_ENOUGH };

// One GET on a curl handle with our limits, credentials and time-outs.
class CHttpGet {
public:
    using BodyHandler = std::function<EBodyAnswer(const char* data, size_t length)>;

    // At least this many bytes must arrive in every span of the time-out, or the transfer ends: a
    // server that trickles its answer a byte at a time cannot hold us.
    static constexpr curl_off_t kMinProgressBytes = 1024;
    // The response headers together.
    static constexpr size_t kMaxHeaderBytes = 64 * 1024;

    // `pin` (host:port:addresses) fixes the addresses the name was checked against; `encoded` lets
    // the server compress the answer (curl inflates it; the body handler bounds the inflated size).
    CHttpGet(const CArchiveServer& server, const std::string& url, const char* accept, bool wholeTimeout,
             const std::string& pin, bool encoded)
        : server(server), timeoutSeconds(server.timeoutSeconds) {
        InitCurl();
        // When the handle cannot be made the constructor stops here, and Perform reports the
        // failure.
        curl = curl_easy_init();
        if (!curl)
            return;
        // Emptied so Describe can tell whether curl wrote an error text.
        errorText[0] = 0;
        // curl keeps using this list during the transfer without copying it, so it is owned here
        // and freed only in the destructor.
        headers = curl_slist_append(headers, (std::string("Accept: ") + accept).c_str());
        // The pin becomes CURLOPT_RESOLVE, so curl connects to the very addresses MaySendSecret
        // checked rather than looking the name up again.
        if (!pin.empty())
            resolve = curl_slist_append(resolve, pin.c_str());
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        if (resolve)
            curl_easy_setopt(curl, CURLOPT_RESOLVE, resolve);
        // curl refuses any other scheme, even in a base address that reached it.
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        // Redirects could carry the credentials elsewhere: not followed.
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
        // Keeps curl from using signals for its time-outs.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(timeoutSeconds));
        // Queries pass true and get a cap on the whole request; retrieves pass false, since a
        // large study may take long, and rely on OnProgress to end a stall.
        if (wholeTimeout)
            curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(timeoutSeconds));
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
        curl_easy_setopt(curl, CURLOPT_USERAGENT, "Velmora/" VELMORA_VERSION);
        if (encoded)
            curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
        // Fewer, larger pieces for a large answer.
        curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 512L * 1024);
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &CHttpGet::OnHeader);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CHttpGet::OnWrite);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &CHttpGet::OnProgress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
        if (!server.token.empty()) {
            // A token wins over user and password; Validate refuses a server that has both.
            curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_BEARER);
            // curl copies string options, so the temporary UTF-8 text may go away after this call.
            curl_easy_setopt(curl, CURLOPT_XOAUTH2_BEARER, WideToUtf8(server.token).c_str());
        } else if (!server.user.empty() || !server.password.empty()) {
            curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
            curl_easy_setopt(curl, CURLOPT_USERNAME, WideToUtf8(server.user).c_str());
            curl_easy_setopt(curl, CURLOPT_PASSWORD, WideToUtf8(server.password).c_str());
        }
    }
    ~CHttpGet() {
        // curl_slist_free_all accepts a null list, so lists never built need no test.
        curl_slist_free_all(headers);
        curl_slist_free_all(resolve);
        if (curl)
            curl_easy_cleanup(curl);
    }
    CHttpGet(const CHttpGet&) = delete;
    CHttpGet& operator=(const CHttpGet&) = delete;

    // Runs the request. `check` sees the status, content type and content encoding before the first
    // byte of the body and may refuse it (with a reason); `body` takes the bytes. False with the
    // reason in `error`.
    bool Perform(std::function<bool(long status, const std::string& contentType,
                                    const std::string& contentEncoding, std::wstring& reason)>
                     check,
                 BodyHandler body, const CRetrieveMonitor* cancel, std::wstring& error) {
        // Null when curl_easy_init failed in the constructor.
        if (!curl) {
            error = L"cannot start an HTTP request";
            return false;
        }
        // Kept in members because the static callbacks reach them only through `this`.
        checkResponse = std::move(check);
        handleBody = std::move(body);
        monitor = cancel;
        const CURLcode code = curl_easy_perform(curl);
        // Read whatever the outcome, for Check below.
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        // When no body arrives OnWrite never ran, so the check runs here: a 204 with an empty body
        // passes GetJson's check, while a 401 with an empty body fails with StatusText.
        if (code == CURLE_OK && !checked) {
            // No body at all: the check still decides (an empty answer or an error status).
            checked = true;
            if (!Check())
                return Failed(error);
        }
        // BODY_ENOUGH makes OnWrite return 0, which curl reports as CURLE_WRITE_ERROR; `enough`
        // marks that case as success.
        if (code == CURLE_OK || (code == CURLE_WRITE_ERROR && enough))
            return true;
        // Describe prefers the reason a callback set over curl's own code.
        error = Describe(code);
        return false;
    }

private:
    bool Failed(std::wstring& error) {
        // The reason comes from the response check, through Check.
        error = reason;
        return false;
    }

    bool Check() {
        // contentEncoding comes from OnHeader; the reason filled by checkResponse lands in the
        // member that Failed and Describe read.
        char* type = nullptr;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type);
        return !checkResponse || checkResponse(status, type ? type : "", contentEncoding, reason);
    }

    std::wstring Describe(CURLcode code) const {
        // Order: the reason a callback gave, then cancellation, then curl's code; only the base
        // address is named, which holds no credentials.
        if (!reason.empty())
            return reason;
        if (monitor && monitor->IsCancelled())
            return L"cancelled";
        const std::wstring where = server.baseUrl;
        switch (code) {
        case CURLE_COULDNT_CONNECT:
            return L"cannot connect to " + where + L" (connection refused or unreachable)";
        case CURLE_COULDNT_RESOLVE_HOST:
            return L"unknown host in " + where;
        case CURLE_OPERATION_TIMEDOUT:
            return L"no answer from " + where + L" within " + std::to_wstring(timeoutSeconds) + L" s";
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
            return L"the answer of " + where + L" broke off";
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
            return L"TLS error with " + where + L": " +
                   OneLine(errorText[0] ? errorText : curl_easy_strerror(code));
        default:
            return L"HTTP request to " + where + L" failed: " +
                   OneLine(errorText[0] ? errorText : curl_easy_strerror(code));
        }
    }

    // curl's error text may hold line breaks; they are joined into one line.
    static std::wstring OneLine(const std::string& text) { return Utf8ToWide(JoinLines(text)); }

    static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
        // Called for each header line, status lines included; returning anything other than
        // `length` aborts the transfer.
        auto* self = static_cast<CHttpGet*>(user);
        const size_t length = size * count;
        self->headerBytes += length;
        // The cap covers all header lines together: 65 lines of 1 KiB each exceed 64 KiB.
        if (self->headerBytes > kMaxHeaderBytes) {
            self->reason = L"the headers of the answer of " + self->server.baseUrl + L" are too long";
            return 0;
        }
        std::string line(data, length);
        const size_t colon = line.find(':');
        if (colon != std::string::npos) {
            std::string name = line.substr(0, colon);
            for (char& c : name)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (name == "content-encoding") {
                std::string value = line.substr(colon + 1);
                const size_t first = value.find_first_not_of(" \t");
                const size_t last = value.find_last_not_of(" \t\r\n");
                // Trimmed: "Content-Encoding:  gzip\r\n" is stored as "gzip".
                self->contentEncoding =
                    first == std::string::npos ? "" : value.substr(first, last - first + 1);
            }
        } else if (line.compare(0, 5, "HTTP/") == 0) {
            self->contentEncoding.clear(); // a new response (after 100 Continue)
        }
        return length;
    }

    static size_t OnWrite(char* data, size_t size, size_t count, void* user) {
        // The first chunk of the body triggers the check, so nothing reaches the handler before
        // the status and type are accepted.
        auto* self = static_cast<CHttpGet*>(user);
        const size_t length = size * count;
        if (!self->checked) {
            self->checked = true;
            if (!self->Check())
                return 0;
        }
        // Cancellation is seen on every chunk as well as in OnProgress.
        if (self->monitor && self->monitor->IsCancelled())
            return 0;
        // Without a handler the body is read and dropped.
        if (!self->handleBody)
            return length;
        switch (self->handleBody(data, length)) {
        case BODY_MORE:
            return length;
        case BODY_ENOUGH:
            self->enough = true;
            return 0;
        case BODY_FAILED:
            break;
        }
        // A handler that failed without saying why still gets a reason.
        if (self->reason.empty())
            self->reason = L"the answer could not be taken";
        return 0;
    }

    // Cancels on request, and ends a transfer that did not move forward by kMinProgressBytes within
    // the time-out, headers included (curl's own low-speed check averages over several seconds, so
    // a burst followed by a stall, or a trickle, would outlive it).
    static int OnProgress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) {
        // Returning non-zero makes curl abort the transfer.
        auto* self = static_cast<CHttpGet*>(user);
        if (self->monitor && self->monitor->IsCancelled())
            return 1;
        const auto now = std::chrono::steady_clock::now();
        // The first call sets the mark, and every gain of 1024 bytes moves it. With a 30 s
        // time-out, 500 bytes at the mark and 900 bytes 40 s later is "too slowly", while still
        // 500 is "no answer". Once `enough` is set the mark keeps moving, so the transfer is not
        // failed while it ends.
        if (self->markTime.time_since_epoch().count() == 0 ||
            received - self->markBytes >= kMinProgressBytes || self->enough) {
            self->markBytes = received;
            self->markTime = now;
        } else if (now - self->markTime > std::chrono::seconds(self->timeoutSeconds)) {
            const std::wstring within = L" within " + std::to_wstring(self->timeoutSeconds) + L" s";
            self->reason = received == self->markBytes
                               ? L"no answer from " + self->server.baseUrl + within
                               : L"the answer of " + self->server.baseUrl + L" comes too slowly (less than " +
                                     std::to_wstring(kMinProgressBytes) + L" bytes" + within + L")";
            return 1;
        }
        return 0;
    }

    // A reference: the server passed to the constructor must outlive the request.
    const CArchiveServer& server;
    int timeoutSeconds;
    CURL* curl = nullptr;
    curl_slist* headers = nullptr;
    curl_slist* resolve = nullptr;
    // curl writes its error text here.
    char errorText[CURL_ERROR_SIZE];
    std::function<bool(long, const std::string&, const std::string&, std::wstring&)> checkResponse;
    BodyHandler handleBody;
    const CRetrieveMonitor* monitor = nullptr;
    // Makes the response check run once, from OnWrite or, when there is no body, from Perform.
    bool checked = false;
    bool enough = false;
    long status = 0;
    size_t headerBytes = 0;
    std::string contentEncoding;
    // The bytes received and the time at the last mark OnProgress set.
    curl_off_t markBytes = 0;
    std::chrono::steady_clock::time_point markTime{};
    std::wstring reason;
};

std::wstring StatusText(long status) {
    return L"the archive answered with HTTP status " + std::to_wstring(status);
}

// The text of the first value of `tag` in a DICOM JSON object; several values joined by '\'.
std::wstring JsonText(const nlohmann::json& object, const char* tag) {
    // Empty when the tag is absent, not an object, or has no Value array. Example: "CT" and "MR"
    // give "CT\MR"; a person name gives its Alphabetic part; 2.5 becomes "2.500000".
    const auto element = object.find(tag);
    if (element == object.end() || !element->is_object())
        return L"";
    const auto values = element->find("Value");
    if (values == element->end() || !values->is_array())
        return L"";
    std::string text;
    for (const auto& value : *values) {
        if (!text.empty())
            text += '\\';
        if (value.is_string()) {
            text += value.get<std::string>();
        } else if (value.is_number_integer()) {
            text += std::to_string(value.get<long long>());
        } else if (value.is_number()) {
            text += std::to_string(value.get<double>());
        } else if (value.is_object()) {
            const auto alphabetic = value.find("Alphabetic");
            if (alphabetic != value.end() && alphabetic->is_string())
                text += alphabetic->get<std::string>();
        }
    }
    return Utf8ToWide(text);
}

int JsonCount(const nlohmann::json& object, const char* tag) {
    const std::wstring text = JsonText(object, tag);
    // -1 when the value is absent, not digits only, or longer than nine digits, which keeps it
    // within an int: "12\3" gives -1.
    if (text.empty() || text.size() > 9)
        return -1;
    int value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9')
            return -1;
        value = value * 10 + (c - L'0');
    }
    return value;
}

bool ParseMatches(const std::string& body, std::vector<nlohmann::json>& objects, std::wstring& error) {
    if (body.empty())
        return true; // 204 No Content: nothing matched
    // Checked before parsing because the parser recurses once per level.
    if (JsonNestsTooDeep(body)) {
        error = L"the archive's answer nests deeper than " + std::to_wstring(kMaxJsonDepth) + L" levels";
        return false;
    }
    // With exceptions off, bad JSON comes back as a discarded value rather than throwing.
    const nlohmann::json answer = nlohmann::json::parse(body, nullptr, false);
    if (answer.is_discarded() || !answer.is_array()) {
        error = L"the archive's answer is not a DICOM JSON list";
        return false;
    }
    // Objects are appended, not replaced; items that are not objects are skipped, and once
    // kMaxArchiveMatches are held the rest are ignored.
    for (const auto& item : answer) {
        if (objects.size() >= kMaxArchiveMatches)
            break;
        if (item.is_object())
            objects.push_back(item);
    }
    return true;
}

// Takes each application/dicom part of a WADO-RS answer into the batch as it streams in, within
// the bounds of one part, one answer and the number of parts.
class CInstanceSink : public IMultipartSink {
public:
    CInstanceSink(CInstanceBatch& target, CRetrieveMonitor& progress, const std::wstring& where)
        : batch(target), monitor(progress), folder(where) {}

    bool BeginPart(const std::string& contentType) override {
        if (monitor.IsCancelled())
            return false;
        // The part count is checked before anything else about the part.
        if (++parts > bounds.parts) {
            error = L"the archive's answer holds more than " + std::to_wstring(bounds.parts) + L" parts";
            return false;
        }
        // A part without a content type is taken as DICOM; any other type is skipped, but it still
        // counts against the part limit and the answer's size.
        skipping = !contentType.empty() && contentType.compare(0, 17, "application/dicom") != 0;
        size = 0;
        // Only DICOM parts open an instance in the batch.
        return skipping || batch.Begin(error);
    }
    bool PartData(const char* data, size_t length) override {
        // `total` counts skipped parts too; `size` is checked against the instance limit only for
        // DICOM parts.
        size += length;
        total += length;
        if (total > bounds.answerBytes) {
            error = L"the archive's answer is larger than " + Megabytes(bounds.answerBytes);
            return false;
        }
        if (skipping)
            return true;
        if (size > bounds.instanceBytes) {
            error = L"an instance is larger than " + Megabytes(bounds.instanceBytes);
            return false;
        }
        return batch.Write(data, length, error);
    }
    bool EndPart() override {
        if (skipping)
            return !monitor.IsCancelled();
        CInstanceBatch::EVerdict verdict = CInstanceBatch::KEPT;
        // A refused verdict is counted, not treated as a failure; only an error from End stops the
        // answer.
        if (!batch.End(verdict, error))
            return false;
        if (verdict == CInstanceBatch::NOT_DICOM)
            ++notDicom;
        else if (verdict == CInstanceBatch::TOO_DEEP)
            ++tooDeep;
        else if (verdict == CInstanceBatch::OTHER_STUDY)
            ++otherStudy;
        // Full batches are committed as they fill, so instances reach the folder in groups during
        // the transfer.
        if (batch.IsFull() && !batch.Commit(error))
            return false;
        return !monitor.IsCancelled();
    }
    void AbortPart() override {
        // A skipped part never began an instance in the batch, so there is nothing to abort.
        if (!skipping)
            batch.Abort();
    }

    // The parts that were not taken, as one line; empty when every part was.
    std::wstring Refused() const {
        std::wstring text;
        const auto add = [&](int count, const std::wstring& what) {
            // Two non-DICOM parts and one from another study give "2 parts of the answer were not
            // DICOM files; 1 parts of the answer belong to another study".
            if (count > 0)
                text += (text.empty() ? L"" : L"; ") + std::to_wstring(count) + what;
        };
        add(notDicom, L" parts of the answer were not DICOM files");
        add(tooDeep, L" parts of the answer nest sequences deeper than " +
                         std::to_wstring(kMaxSequenceDepth) + L" levels");
        add(otherStudy, L" parts of the answer belong to another study");
        return text;
    }

    std::wstring error;

private:
    static std::wstring Megabytes(uint64_t bytes) {
        // Rounded down: 3,500,000 gives "3 MB", 1000 gives "1000 bytes".
        return bytes >= (uint64_t(1) << 20) ? std::to_wstring(bytes >> 20) + L" MB"
                                            : std::to_wstring(bytes) + L" bytes";
    }

    // A copy made when the sink is built, so bounds changed during a retrieve do not affect it.
    const CDicomWebClient::CAnswerBounds bounds = Bounds();
    CInstanceBatch& batch;
    CRetrieveMonitor& monitor;
    std::wstring folder;
    uint64_t size = 0;
    uint64_t total = 0;
    size_t parts = 0;
    int notDicom = 0;
    int tooDeep = 0;
    int otherStudy = 0;
    bool skipping = false;
};

} // namespace

CDicomWebClient::CDicomWebClient(const CArchiveServer& description) : CArchiveClientBase(description) {}

bool CDicomWebClient::CheckSecret(std::string& pin, std::wstring& error) const {
    // Without a password or token nothing needs checking and no pin is made, so the name is looked
    // up as usual.
    pin.clear();
    const bool secret = !server.password.empty() || !server.token.empty();
    if (secret && !MaySendSecret(WideToUtf8(server.baseUrl), pin)) {
        error = L"a password or token is sent only over https, or over http to this machine";
        return false;
    }
    return true;
}

void CDicomWebClient::SetAnswerBounds(const CAnswerBounds& bounds) {
    const CAnswerBounds defaults;
    // A zero field keeps the default: {0, 1 << 30, 0} changes only the answer size.
    Bounds().instanceBytes = bounds.instanceBytes ? bounds.instanceBytes : defaults.instanceBytes;
    Bounds().answerBytes = bounds.answerBytes ? bounds.answerBytes : defaults.answerBytes;
    Bounds().parts = bounds.parts ? bounds.parts : defaults.parts;
}

CDicomWebClient::CAnswerBounds CDicomWebClient::GetAnswerBounds() {
    return Bounds();
}

void CDicomWebClient::SetHostLookup(HostLookup lookup) {
    // An empty function makes MaySendSecret use ResolveHostAddresses again.
    Lookup() = std::move(lookup);
}

bool CDicomWebClient::GetJson(const std::string& path, std::string& body, std::wstring& error) {
    std::string pin;
    if (!CheckSecret(pin, error))
        return false;
    // The path is appended to the base address, which ParseArchiveAddress stored without a
    // trailing slash.
    CHttpGet get(server, WideToUtf8(server.baseUrl) + path, "application/dicom+json", true, pin, true);
    body.clear();
    return get.Perform(
        [](long status, const std::string&, const std::string&, std::wstring& reason) {
            if (status == 200 || status == 204)
                return true;
            reason = StatusText(status);
            return false;
        },
        [&](const char* data, size_t length) {
            // Counted after inflation: a compressed answer is bounded by what it becomes.
            if (body.size() + length > kMaxQueryAnswerBytes) {
                return BODY_FAILED;
            }
            body.append(data, length);
            return BODY_MORE;
        },
        nullptr, error);
}

bool CDicomWebClient::Echo(std::wstring& error) {
    std::string body;
    // The smallest query: success needs status 200 or 204 and an empty body or a JSON list.
    if (!GetJson("/studies?limit=1", body, error))
        return false;
    std::vector<nlohmann::json> objects;
    return ParseMatches(body, objects, error);
}

bool CDicomWebClient::FindStudies(const CStudyQuery& query, std::vector<CStudyMatch>& matches,
                                  std::wstring& error) {
    // Cleared first so a failure returns no matches.
    matches.clear();
    error = ValidateQuery(query);
    if (!error.empty())
        return false;
    InitCurl();
    // This handle serves only curl_easy_escape and is cleaned up before the request.
    CURL* escaper = curl_easy_init();
    if (!escaper) {
        error = L"cannot start an HTTP request";
        return false;
    }
    // The includefield parameters ask for attributes that a study search might otherwise not
    // return.
    std::string path = "/studies?includefield=00100030&includefield=00080061&includefield=00081030"
                       "&includefield=00201206&includefield=00201208&includefield=00080050";
    // Each entry refers to a query string; only non-empty ones become filters.
    const struct {
        const char* key;
        const std::wstring& value;
    } filters[] = {{"PatientName", query.patientName},
                   {"PatientID", query.patientId},
                   {"StudyDate", query.studyDate},
                   {"ModalitiesInStudy", query.modality},
                   {"AccessionNumber", query.accessionNumber},
                   {"StudyDescription", query.studyDescription}};
    for (const auto& filter : filters)
        if (!filter.value.empty())
            path += std::string("&") + filter.key + "=" + Escape(escaper, filter.value);
    curl_easy_cleanup(escaper);
    std::string body;
    std::vector<nlohmann::json> objects;
    if (!GetJson(path, body, error) || !ParseMatches(body, objects, error))
        return false;
    for (const auto& object : objects) {
        CStudyMatch match;
        match.studyInstanceUid = WideToUtf8(JsonText(object, "0020000D"));
        // A match without a valid study UID is dropped, since that UID goes into later request
        // paths as it is.
        if (!IsValidUid(match.studyInstanceUid))
            continue;
        match.patientName = JsonText(object, "00100010");
        match.patientId = JsonText(object, "00100020");
        match.patientBirthDate = JsonText(object, "00100030");
        match.studyDate = JsonText(object, "00080020");
        match.studyTime = JsonText(object, "00080030");
        match.modalities = JsonText(object, "00080061");
        match.studyDescription = JsonText(object, "00081030");
        match.accessionNumber = JsonText(object, "00080050");
        // -1 when the archive gave no usable count.
        match.seriesCount = JsonCount(object, "00201206");
        match.instanceCount = JsonCount(object, "00201208");
        matches.push_back(std::move(match));
    }
    return true;
}

bool CDicomWebClient::FindSeries(const std::string& studyInstanceUid, std::vector<CSeriesMatch>& matches,
                                 std::wstring& error) {
    matches.clear();
    // The study UID is written into the path unescaped, so nothing is requested when CheckStudyUid
    // refuses it.
    if (!CheckStudyUid(studyInstanceUid, error))
        return false;
    std::string body;
    std::vector<nlohmann::json> objects;
    if (!GetJson("/studies/" + studyInstanceUid +
                     "/series?includefield=0008103E&includefield=00200011&includefield=00201209",
                 body, error) ||
        !ParseMatches(body, objects, error))
        return false;
    for (const auto& object : objects) {
        CSeriesMatch match;
        match.studyInstanceUid = studyInstanceUid;
        match.seriesInstanceUid = WideToUtf8(JsonText(object, "0020000E"));
        // As with studies, a series without a valid UID is dropped.
        if (!IsValidUid(match.seriesInstanceUid))
            continue;
        match.modality = JsonText(object, "00080060");
        match.seriesNumber = JsonText(object, "00200011");
        match.seriesDescription = JsonText(object, "0008103E");
        match.instanceCount = JsonCount(object, "00201209");
        matches.push_back(std::move(match));
    }
    return true;
}

bool CDicomWebClient::RetrieveOne(const std::string& path, CInstanceBatch& batch, CRetrieveMonitor& monitor,
                                  const std::wstring& folder, std::wstring& error) {
    std::string pin;
    if (!CheckSecret(pin, error))
        return false;
    CInstanceSink sink(batch, monitor, folder);
    // Made only inside the response check, once the boundary is known.
    std::unique_ptr<CMultipartReader> reader;
    // No compression is asked for: instances are compressed already when worth it, and an inflated
    // answer could grow without bound before a part ends.
    CHttpGet get(server, WideToUtf8(server.baseUrl) + path,
                 "multipart/related; type=\"application/dicom\"; transfer-syntax=*", false, pin, false);
    const bool transferred = get.Perform(
        [&](long status, const std::string& contentType, const std::string& encoding, std::wstring& reason) {
            if (status != 200) {
                reason = StatusText(status);
                return false;
            }
            // "identity" is the one encoding accepted, since none was asked for.
            if (!encoding.empty() && encoding != "identity") {
                reason = L"the archive sent its answer encoded as '" + Utf8ToWide(encoding) +
                         L"', which was not asked for";
                return false;
            }
            std::string type;
            // Gives the boundary and the type parameter; an answer with no type parameter is
            // accepted.
            const std::string boundary = ParseMultipartBoundary(contentType, &type);
            if (boundary.empty() || (!type.empty() && type != "application/dicom")) {
                reason = L"the archive answered with '" + Utf8ToWide(contentType) +
                         L"', not multipart/related application/dicom";
                return false;
            }
            reader = std::make_unique<CMultipartReader>(boundary, sink);
            return true;
        },
        [&](const char* data, size_t length) {
            // The guard covers a body reaching the handler with no reader.
            if (!reader || !reader->Feed(data, length))
                return BODY_FAILED;
            // The epilogue is not read: a server that keeps sending after the closing boundary
            // cannot hold the retrieve.
            return reader->IsDone() ? BODY_ENOUGH : BODY_MORE;
        },
        &monitor, error);
    bool ok = transferred;
    if (reader) {
        // Ends the reader; false when the closing boundary never came.
        const bool complete = reader->Finish();
        if (ok && !complete) {
            error = L"the archive's answer is incomplete: " + Utf8ToWide(reader->GetError());
            ok = false;
        }
        // The sink's error explains why the reader stopped, so it wins, except after a cancel,
        // where the transfer's "cancelled" stays.
        if (!sink.error.empty() && !monitor.IsCancelled())
            error = sink.error;
        else if (!ok && error.empty())
            error = Utf8ToWide(reader->GetError());
    } else if (ok) {
        error = L"the archive sent no instances";
        ok = false;
    }
    const std::wstring refused = sink.Refused();
    // Refused parts turn success into failure with their counts as the message, while the
    // instances taken stay in the batch.
    if (ok && !refused.empty()) {
        error = refused;
        ok = false;
    }
    return ok;
}

CRetrieveResult CDicomWebClient::RetrieveChecked(const std::string& studyInstanceUid,
                                                 const std::vector<std::string>& seriesInstanceUids,
                                                 const std::wstring& folder, CRetrieveMonitor& monitor) {
    CRetrieveResult result;
    std::vector<std::string> paths;
    // No series means the whole study in one request; otherwise one request per series.
    if (seriesInstanceUids.empty())
        paths.push_back("/studies/" + studyInstanceUid);
    for (const auto& series : seriesInstanceUids)
        paths.push_back("/studies/" + studyInstanceUid + "/series/" + series);
    // One batch across all requests, so instances from every path go into the same commit.
    CInstanceBatch batch(folder, studyInstanceUid, monitor);
    result.ok = true;
    for (const auto& path : paths) {
        // The first failing path stops the loop and its error becomes the message.
        if (!RetrieveOne(path, batch, monitor, folder, result.message)) {
            result.ok = false;
            break;
        }
    }
    // What arrived whole is kept, after a failure or a cancel too.
    std::wstring error;
    // Runs after success, failure or cancel alike; a commit error replaces the message.
    if (!batch.Commit(error)) {
        result.ok = false;
        result.message = error;
    }
    return result;
}
