/*
 * Runs a real Orthanc server as a child process for tests and talks to its REST API with libcurl.
 * Start picks two free loopback ports and a random password and writes a JSON configuration into
 * the test folder. It then forks and execs Orthanc with its output sent to a log file, and polls
 * GET /system until it answers, the child exits, or 60 seconds pass. Request, Upload and
 * UploadSeries rely on the ports and password that Start sets, so they only work after it
 * succeeds. Stop, also run by the destructor, sends SIGTERM and escalates to SIGKILL after 20
 * seconds.
 */
#include "OrthancServer.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <curl/curl.h>

namespace {

// Reads the given number of bytes from /dev/urandom and writes each as two lowercase hex digits,
// high nibble first, so 16 bytes give 32 characters and a byte 0xA3 becomes "a3".
std::string RandomHex(size_t bytes) {
    std::ifstream random("/dev/urandom", std::ios::binary);
    std::string text;
    static const char digits[] = "0123456789abcdef";
    for (size_t i = 0; i < bytes; ++i) {
        const int c = random.get();
        text += digits[(c >> 4) & 15];
        text += digits[c & 15];
    }
    return text;
}

// The libcurl write callback. It appends each chunk to the std::string given as WRITEDATA and
// returns the full byte count, because returning less makes libcurl abort the transfer.
size_t Collect(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// Quotes text for the JSON configuration, escaping only double quotes and backslashes, so each
// backslash in a path is doubled.
std::string JsonString(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

} // namespace

// Binding to port 0 lets the kernel choose a free port, which getsockname reads back before the
// socket is closed; any failed step leaves the result at 0.
int FindFreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

// Lists the files of the installed orthanc-dicomweb package with dpkg and keeps the last readable
// path ending in .so. No package or no dpkg gives no output and so an empty result.
std::string FindDicomWebPlugin() {
    FILE* pipe = popen("dpkg -L orthanc-dicomweb 2>/dev/null", "r");
    if (!pipe)
        return "";
    std::string found;
    char line[4096];
    while (fgets(line, sizeof line, pipe)) {
        std::string path(line);
        // fgets keeps the line ending, which would defeat both the suffix test and access.
        while (!path.empty() && (path.back() == '\n' || path.back() == '\r'))
            path.pop_back();
        // The plugin folder's link is what Orthanc's own configuration names.
        if (path.size() > 3 && path.compare(path.size() - 3, 3, ".so") == 0 &&
            access(path.c_str(), R_OK) == 0)
            found = path;
    }
    pclose(pipe);
    return found;
}

COrthancServer::~COrthancServer() {
    // Keeps the child process from outliving the object.
    Stop();
}

std::string COrthancServer::GetDimseAddress() const {
    return std::string("dicom://") + kAet + "@127.0.0.1:" + std::to_string(dicomPort);
}

std::string COrthancServer::LogTail() const {
    std::ifstream log(folder.File("orthanc.log"));
    std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    // Only the last 2000 characters are kept, so error messages stay short but still show how the
    // log ends.
    return text.size() > 2000 ? text.substr(text.size() - 2000) : text;
}

bool COrthancServer::Start(const std::string& ourAet, int movePort, std::string& error) {
    // The plugin is looked up first, so a missing package fails before any port or file is
    // claimed.
    const std::string plugin = FindDicomWebPlugin();
    if (plugin.empty()) {
        error = "the orthanc-dicomweb plugin is not installed";
        return false;
    }
    httpPort = FindFreePort();
    dicomPort = FindFreePort();
    // Each probe socket is closed before the next one opens, so the system may hand out the same
    // port twice; the loop retries until the two differ.
    while (dicomPort == httpPort)
        dicomPort = FindFreePort();
    password = RandomHex(16);
    const std::string config = folder.File("orthanc.json");
    {
        std::ofstream out(config);
        out << "{\n"
            << "  \"Name\": \"VelmoraTest\",\n"
            << "  \"StorageDirectory\": " << JsonString(folder.File("storage")) << ",\n"
            << "  \"IndexDirectory\": " << JsonString(folder.File("index")) << ",\n"
            << "  \"HttpPort\": " << httpPort << ",\n"
            << "  \"DicomPort\": " << dicomPort << ",\n"
            << "  \"DicomAet\": \"" << kAet << "\",\n"
            << "  \"DicomCheckCalledAet\": true,\n"
            << "  \"DefaultEncoding\": \"Utf8\",\n"
            << "  \"DicomCheckModalityHost\": true,\n"
            << "  \"RemoteAccessAllowed\": false,\n"
            << "  \"AuthenticationEnabled\": true,\n"
            << "  \"RegisteredUsers\": { \"" << kUser << "\": \"" << password << "\" },\n"
            << "  \"Plugins\": [ " << JsonString(plugin) << " ],\n"
            << "  \"DicomModalities\": { \"velmora\": [ " << JsonString(ourAet) << ", \"127.0.0.1\", "
            << movePort << " ] },\n"
            << "  \"DicomWeb\": { \"Enable\": true, \"Root\": \"/dicom-web/\", \"EnableWado\": false },\n"
            << "  \"DicomScpTimeout\": 30,\n"
            << "  \"StorageCompression\": false,\n"
            << "  \"SaveJobs\": false,\n"
            << "  \"HttpDescribeErrors\": true,\n"
            << "  \"HttpCompressionEnabled\": false\n"
            << "}\n";
        // A failed write shows in the stream state here, before the stream is closed.
        if (!out) {
            error = "cannot write the Orthanc configuration";
            return false;
        }
    }
    const std::string logPath = folder.File("orthanc.log");
    // The parent's pid is taken before fork so that the child can compare it with getppid.
    const pid_t parent = getpid();
    pid = fork();
    if (pid == 0) {
        // The server ends with the process that started it, even when that one crashes.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died between fork and prctl, the death signal was never armed; the child's
        // parent has then changed, so it quits at once.
        if (getppid() != parent)
            _exit(127);
        // The log is truncated on each start, so LogTail shows only this run; stdin reads from
        // /dev/null.
        const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int none = open("/dev/null", O_RDONLY);
        if (log < 0 || none < 0 || dup2(log, STDOUT_FILENO) < 0 || dup2(log, STDERR_FILENO) < 0 ||
            dup2(none, STDIN_FILENO) < 0)
            _exit(127);
        // execlp searches PATH for the Orthanc binary and only returns on failure.
        execlp("Orthanc", "Orthanc", config.c_str(), static_cast<char*>(nullptr));
        // _exit rather than exit, so that the child neither flushes stdio buffers nor runs exit
        // handlers copied from the test process.
        _exit(127);
    }
    if (pid < 0) {
        pid = -1;
        error = "cannot start Orthanc";
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // WNOHANG makes this a non-blocking check. A match means the child already exited and is
        // reaped here, leaving Stop nothing to wait for.
        if (waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            error = "Orthanc ended at start-up (is the orthanc package installed?):\n" + LogTail();
            return false;
        }
        std::string body;
        // A 200 from /system means the HTTP side is up with the configured credentials. A failed
        // connection gives 0, and the loop polls again after 50 ms.
        if (Request("GET", "/system", "", body) == 200)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    error = "Orthanc did not answer within 60 s:\n" + LogTail();
    // Stop kills the silent child, so a failed Start leaves no process behind.
    Stop();
    return false;
}

void COrthancServer::Stop() {
    // pid is -1 before any start, after a failed start and after an earlier Stop, so repeated
    // calls do nothing.
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int status = 0;
    // waitpid returns 0 while the child runs; any other value, including an error, ends the wait.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid = -1;
}

// Returns the HTTP status, or 0 when curl cannot be set up or the transfer fails. The response is
// appended to body.
long COrthancServer::Request(const std::string& method, const std::string& path, const std::string& payload,
                             std::string& body) {
    CURL* curl = curl_easy_init();
    if (!curl)
        return 0;
    const std::string url = GetRestUrl() + path;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // CUSTOMREQUEST sets the verb for any method; for POST the options below also supply the body.
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    curl_easy_setopt(curl, CURLOPT_USERNAME, kUser);
    curl_easy_setopt(curl, CURLOPT_PASSWORD, password.c_str());
    // NOSIGNAL keeps libcurl from using signals for its timeouts, which matters in a multithreaded
    // test process.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 5L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
    if (method == "POST") {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, payload.data());
        // An explicit size sends binary DICOM data whole even when it contains zero bytes; without
        // it libcurl would measure the payload with strlen.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(payload.size()));
    }
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    long status = 0;
    if (curl_easy_perform(curl) == CURLE_OK)
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    return status;
}

// series is taken by value, so its size and instance number can be overwritten without touching
// the caller's copy.
bool COrthancServer::UploadSeries(CSyntheticImage series, int instances, std::string& error) {
    CTestFolder files;
    series.rows = series.columns = 32;
    // Stops at the first failure, and instances already sent stay stored.
    for (int i = 1; i <= instances; ++i) {
        series.instanceNumber = i;
        const std::string path = files.File(std::to_string(i) + ".dcm");
        if (!WriteSyntheticImage(series, path)) {
            error = "cannot write " + path;
            return false;
        }
        if (!Upload(ReadBytes(path), error))
            return false;
    }
    return true;
}

bool COrthancServer::Upload(const std::string& dicomBytes, std::string& error) {
    std::string body;
    const long status = Request("POST", "/instances", dicomBytes, body);
    // Only 200 counts as success. Any other status, or 0 for no answer, is reported with the body.
    if (status == 200)
        return true;
    error = "POST /instances answered " + std::to_string(status) + ": " + body;
    return false;
}
