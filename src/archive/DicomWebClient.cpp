#include "archive/DicomWebClient.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include "archive/ArchiveCache.h"
#include "archive/MultipartReader.h"
#include "imaging/DicomSupport.h"
#include "util/ReplacementFile.h"
#include "util/Utf8.h"

namespace {

void InitCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool IsLoopbackAddress(const std::string& url) {
    const size_t hostStart = url.find("//");
    if (hostStart == std::string::npos)
        return false;
    std::string host = url.substr(hostStart + 2, url.find_first_of("/?#", hostStart + 2) - hostStart - 2);
    if (!host.empty() && host[0] == '[')
        return host.compare(0, 5, "[::1]") == 0;
    host = host.substr(0, host.find(':'));
    return host == "localhost" || host == "127.0.0.1" || host.compare(0, 4, "127.") == 0;
}

std::string Escape(CURL* curl, const std::wstring& text) {
    const std::string utf8 = WideToUtf8(text);
    char* escaped = curl_easy_escape(curl, utf8.c_str(), static_cast<int>(utf8.size()));
    std::string result = escaped ? escaped : "";
    curl_free(escaped);
    // The matching wildcards travel as themselves: archives do not read an escaped '*' as one.
    for (const auto& [code, wildcard] : {std::pair<const char*, char>{"%2A", '*'}, {"%3F", '?'}})
        for (size_t at = result.find(code); at != std::string::npos; at = result.find(code, at + 1))
            result.replace(at, 3, 1, wildcard);
    return result;
}

// One GET on a curl handle with our limits, credentials and time-outs.
class CHttpGet {
public:
    using BodyHandler = std::function<bool(const char* data, size_t length)>;

    CHttpGet(const CArchiveServer& server, const std::string& url, const char* accept, bool wholeTimeout)
        : server(server), timeoutSeconds(server.timeoutSeconds) {
        InitCurl();
        curl = curl_easy_init();
        if (!curl)
            return;
        errorText[0] = 0;
        headers = curl_slist_append(headers, (std::string("Accept: ") + accept).c_str());
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        // Redirects could carry the credentials elsewhere: not followed.
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(timeoutSeconds));
        // A transfer that stalls for the time-out ends; a long one that keeps moving goes on.
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(timeoutSeconds));
        if (wholeTimeout)
            curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(timeoutSeconds));
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
        curl_easy_setopt(curl, CURLOPT_USERAGENT, "Velmora/" VELMORA_VERSION);
        curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CHttpGet::OnWrite);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &CHttpGet::OnProgress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
        if (!server.token.empty()) {
            curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_BEARER);
            curl_easy_setopt(curl, CURLOPT_XOAUTH2_BEARER, WideToUtf8(server.token).c_str());
        } else if (!server.user.empty() || !server.password.empty()) {
            curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
            curl_easy_setopt(curl, CURLOPT_USERNAME, WideToUtf8(server.user).c_str());
            curl_easy_setopt(curl, CURLOPT_PASSWORD, WideToUtf8(server.password).c_str());
        }
    }
    ~CHttpGet() {
        curl_slist_free_all(headers);
        if (curl)
            curl_easy_cleanup(curl);
    }
    CHttpGet(const CHttpGet&) = delete;
    CHttpGet& operator=(const CHttpGet&) = delete;

    CURL* Handle() const { return curl; }

    // Runs the request. `check` sees the status and content type before the first byte of the body
    // and may refuse it (with a reason); `body` takes the bytes. False with the reason in `error`.
    bool Perform(std::function<bool(long status, const std::string& contentType, std::wstring& reason)> check,
                 BodyHandler body, const CRetrieveMonitor* cancel, std::wstring& error) {
        if (!curl) {
            error = L"cannot start an HTTP request";
            return false;
        }
        checkResponse = std::move(check);
        handleBody = std::move(body);
        monitor = cancel;
        const CURLcode code = curl_easy_perform(curl);
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        if (code == CURLE_OK && !checked) {
            // No body at all: the check still decides (an empty answer or an error status).
            char* type = nullptr;
            curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type);
            checked = true;
            if (checkResponse && !checkResponse(status, type ? type : "", reason)) {
                error = reason;
                return false;
            }
        }
        if (code == CURLE_OK)
            return true;
        error = Describe(code);
        return false;
    }

    long GetStatus() const { return status; }

private:
    std::wstring Describe(CURLcode code) const {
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
                   Utf8ToWide(errorText[0] ? errorText : curl_easy_strerror(code));
        default:
            return L"HTTP request to " + where + L" failed: " +
                   Utf8ToWide(errorText[0] ? errorText : curl_easy_strerror(code));
        }
    }

    static size_t OnWrite(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<CHttpGet*>(user);
        const size_t length = size * count;
        if (!self->checked) {
            self->checked = true;
            long code = 0;
            char* type = nullptr;
            curl_easy_getinfo(self->curl, CURLINFO_RESPONSE_CODE, &code);
            curl_easy_getinfo(self->curl, CURLINFO_CONTENT_TYPE, &type);
            if (self->checkResponse && !self->checkResponse(code, type ? type : "", self->reason))
                return 0;
        }
        if (self->monitor && self->monitor->IsCancelled())
            return 0;
        if (self->handleBody && !self->handleBody(data, length)) {
            if (self->reason.empty())
                self->reason = L"the answer could not be taken";
            return 0;
        }
        return length;
    }

    // Cancels on request, and ends a transfer on which nothing arrived for the time-out (curl's own
    // low-speed check averages over several seconds, so a burst followed by a stall would outlive it).
    static int OnProgress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) {
        auto* self = static_cast<CHttpGet*>(user);
        if (self->monitor && self->monitor->IsCancelled())
            return 1;
        const auto now = std::chrono::steady_clock::now();
        if (received != self->lastReceived || self->lastProgress.time_since_epoch().count() == 0) {
            self->lastReceived = received;
            self->lastProgress = now;
        } else if (received > 0 && now - self->lastProgress > std::chrono::seconds(self->timeoutSeconds)) {
            self->reason = L"no answer from " + self->server.baseUrl + L" within " +
                           std::to_wstring(self->timeoutSeconds) + L" s";
            return 1;
        }
        return 0;
    }

    const CArchiveServer& server;
    int timeoutSeconds;
    CURL* curl = nullptr;
    curl_slist* headers = nullptr;
    char errorText[CURL_ERROR_SIZE];
    std::function<bool(long, const std::string&, std::wstring&)> checkResponse;
    BodyHandler handleBody;
    const CRetrieveMonitor* monitor = nullptr;
    bool checked = false;
    long status = 0;
    curl_off_t lastReceived = 0;
    std::chrono::steady_clock::time_point lastProgress{};
    std::wstring reason;
};

std::wstring StatusText(long status) {
    return L"the archive answered with HTTP status " + std::to_wstring(status);
}

// The text of the first value of `tag` in a DICOM JSON object; several values joined by '\'.
std::wstring JsonText(const nlohmann::json& object, const char* tag) {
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
    const nlohmann::json answer = nlohmann::json::parse(body, nullptr, false);
    if (answer.is_discarded() || !answer.is_array()) {
        error = L"the archive's answer is not a DICOM JSON list";
        return false;
    }
    for (const auto& item : answer) {
        if (objects.size() >= kMaxArchiveMatches)
            break;
        if (item.is_object())
            objects.push_back(item);
    }
    return true;
}

// Stores each application/dicom part of a WADO-RS answer in the study folder as it ends.
class CInstanceSink : public IMultipartSink {
public:
    CInstanceSink(const std::wstring& target, CRetrieveMonitor& progress)
        : folder(target), monitor(progress) {}

    bool BeginPart(const std::string& contentType) override {
        if (monitor.IsCancelled())
            return false;
        skipping = !contentType.empty() && contentType.compare(0, 17, "application/dicom") != 0;
        if (skipping)
            return true;
        file = std::make_unique<CReplacementFile>(IncomingInstancePath(folder));
        size = 0;
        if (!file->IsOpen()) {
            error = L"cannot create a file in " + folder + L": " + DescribeWriteError(file->GetError());
            return false;
        }
        return true;
    }
    bool PartData(const char* data, size_t length) override {
        if (skipping)
            return true;
        if (size + length > CDicomWebClient::kMaxInstanceBytes) {
            error = L"an instance is larger than the limit";
            return false;
        }
        if (std::fwrite(data, 1, length, file->GetFile()) != length) {
            file->Fail(errno);
            error = L"cannot write in " + folder + L": " + DescribeWriteError(file->GetError());
            return false;
        }
        size += length;
        return true;
    }
    bool EndPart() override {
        if (skipping)
            return !monitor.IsCancelled();
        // The name comes from the contents, read back by path: they must be out of the buffer.
        if (std::fflush(file->GetFile()) != 0) {
            error = L"cannot write in " + folder + L": " + DescribeWriteError(errno);
            return false;
        }
        const std::string uid = ReadSopInstanceUid(file->GetTemporaryPath());
        if (uid.empty()) {
            ++rejected;
            file.reset();
        } else {
            const std::wstring path =
                InstanceFilePath(folder, InstanceFileName(uid, monitor.GetReceived() + 1));
            const int failure = file->Commit(path);
            file.reset();
            if (failure) {
                error = L"cannot put an instance in place in " + folder + L": " + DescribeWriteError(failure);
                return false;
            }
            monitor.InstanceStored(path);
        }
        return !monitor.IsCancelled();
    }
    // The temporary file goes with the replacement file.
    void AbortPart() override { file.reset(); }

    std::wstring error;
    int rejected = 0;

private:
    std::wstring folder;
    CRetrieveMonitor& monitor;
    std::unique_ptr<CReplacementFile> file;
    size_t size = 0;
    bool skipping = false;
};

} // namespace

CDicomWebClient::CDicomWebClient(const CArchiveServer& description) : CArchiveClientBase(description) {}

bool CDicomWebClient::GetJson(const std::string& path, std::string& body, std::wstring& error) {
    const std::string base = WideToUtf8(server.baseUrl);
    const bool secret = !server.password.empty() || !server.token.empty();
    if (secret && base.compare(0, 8, "https://") != 0 && !IsLoopbackAddress(base)) {
        error = L"a password or token is sent only over https";
        return false;
    }
    CHttpGet get(server, base + path, "application/dicom+json", true);
    body.clear();
    return get.Perform(
        [](long status, const std::string&, std::wstring& reason) {
            if (status == 200 || status == 204)
                return true;
            reason = StatusText(status);
            return false;
        },
        [&](const char* data, size_t length) {
            if (body.size() + length > kMaxQueryAnswerBytes)
                return false;
            body.append(data, length);
            return true;
        },
        nullptr, error);
}

bool CDicomWebClient::Echo(std::wstring& error) {
    std::string body;
    if (!GetJson("/studies?limit=1", body, error))
        return false;
    std::vector<nlohmann::json> objects;
    return ParseMatches(body, objects, error);
}

bool CDicomWebClient::FindStudies(const CStudyQuery& query, std::vector<CStudyMatch>& matches,
                                  std::wstring& error) {
    matches.clear();
    error = ValidateQuery(query);
    if (!error.empty())
        return false;
    InitCurl();
    CURL* escaper = curl_easy_init();
    if (!escaper) {
        error = L"cannot start an HTTP request";
        return false;
    }
    std::string path = "/studies?includefield=00100030&includefield=00080061&includefield=00081030"
                       "&includefield=00201206&includefield=00201208&includefield=00080050";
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
        match.seriesCount = JsonCount(object, "00201206");
        match.instanceCount = JsonCount(object, "00201208");
        matches.push_back(std::move(match));
    }
    return true;
}

bool CDicomWebClient::FindSeries(const std::string& studyInstanceUid, std::vector<CSeriesMatch>& matches,
                                 std::wstring& error) {
    matches.clear();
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

bool CDicomWebClient::RetrieveOne(const std::string& path, const std::wstring& folder,
                                  CRetrieveMonitor& monitor, std::wstring& error) {
    const std::string base = WideToUtf8(server.baseUrl);
    const bool secret = !server.password.empty() || !server.token.empty();
    if (secret && base.compare(0, 8, "https://") != 0 && !IsLoopbackAddress(base)) {
        error = L"a password or token is sent only over https";
        return false;
    }
    CInstanceSink sink(folder, monitor);
    std::unique_ptr<CMultipartReader> reader;
    CHttpGet get(server, base + path, "multipart/related; type=\"application/dicom\"; transfer-syntax=*",
                 false);
    const bool transferred = get.Perform(
        [&](long status, const std::string& contentType, std::wstring& reason) {
            if (status != 200) {
                reason = StatusText(status);
                return false;
            }
            std::string type;
            const std::string boundary = ParseMultipartBoundary(contentType, &type);
            if (boundary.empty() || (!type.empty() && type != "application/dicom")) {
                reason = L"the archive answered with '" + Utf8ToWide(contentType) +
                         L"', not multipart/related application/dicom";
                return false;
            }
            reader = std::make_unique<CMultipartReader>(boundary, sink);
            return true;
        },
        [&](const char* data, size_t length) { return reader && reader->Feed(data, length); }, &monitor,
        error);
    bool ok = transferred;
    if (reader) {
        const bool complete = reader->Finish();
        if (ok && !complete) {
            error = L"the archive's answer is incomplete: " + Utf8ToWide(reader->GetError());
            ok = false;
        }
        if (!sink.error.empty() && !monitor.IsCancelled())
            error = sink.error;
        else if (!ok && error.empty())
            error = Utf8ToWide(reader->GetError());
    } else if (ok) {
        error = L"the archive sent no instances";
        ok = false;
    }
    if (ok && sink.rejected > 0) {
        error = std::to_wstring(sink.rejected) + L" parts of the answer were not DICOM files";
        ok = false;
    }
    return ok;
}

CRetrieveResult CDicomWebClient::RetrieveChecked(const std::string& studyInstanceUid,
                                                 const std::vector<std::string>& seriesInstanceUids,
                                                 const std::wstring& folder, CRetrieveMonitor& monitor) {
    CRetrieveResult result;
    std::vector<std::string> paths;
    if (seriesInstanceUids.empty())
        paths.push_back("/studies/" + studyInstanceUid);
    for (const auto& series : seriesInstanceUids)
        paths.push_back("/studies/" + studyInstanceUid + "/series/" + series);
    result.ok = true;
    for (const auto& path : paths) {
        if (!RetrieveOne(path, folder, monitor, result.message)) {
            result.ok = false;
            break;
        }
    }
    return result;
}
