/*
 * Tests version parsing and ordering, web-address filtering, help-link addresses and the update
 * checker end to end against a loopback HTTP server. The server's thread accepts one connection at
 * a time, records each request under a mutex and answers with canned responses built by Ok, Entry
 * and VersionFile. The fixture points the checker at that server and records messages, download
 * questions and opened pages. Each checker test creates a server, sets the checker's host to it,
 * runs CheckForUpdates or DownloadText, then compares what was recorded and what the server
 * received.
 */
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "ScopedEnvironment.h"
#include "ScopedServices.h"
#include "app/MemorySettingsStore.h"
#include "app/UpdateChecker.h"
#include "app/UrlOpener.h"
#include "app/VLSetting.h"
#include "app/Version.h"
#include "app/WebLinks.h"
#include "document/BusyCursor.h"
#include "util/Utf8.h"

namespace {
using Clock = std::chrono::steady_clock;

// A tiny HTTP server on 127.0.0.1 and a free port. Each connection gets the next of the given
// responses (the last one repeats); a silent server accepts and never answers. It lives at most
// 20 seconds whatever happens.
class CTestHttpServer {
public:
    // On any socket, bind or listen failure it returns early with port still 0 and no thread,
    // which the tests catch through ASSERT_NE(server.Port(), 0).
    explicit CTestHttpServer(std::vector<std::string> responses, bool silent = false)
        : responses(std::move(responses)), silent(silent) {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system pick a free port; getsockname then reads back the one chosen.
        address.sin_port = 0;
        if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            listen(listener, 8) != 0)
            return;
        socklen_t length = sizeof(address);
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        // Started last because Run reads listener, responses and the deadline, which must already
        // be set.
        thread = std::thread([this] { Run(); });
    }
    // Setting stop first makes every loop in the thread end within one 20 ms poll or 10 ms sleep.
    // Joining before closing the listener keeps Run from polling a closed descriptor.
    ~CTestHttpServer() {
        stop = true;
        if (thread.joinable())
            thread.join();
        if (listener >= 0)
            close(listener);
    }

    int Port() const { return port; }
    std::wstring Host() const { return L"http://127.0.0.1:" + std::to_wstring(port); }
    // Returns a copy under the lock because Run appends from its own thread.
    std::vector<std::string> Requests() {
        std::lock_guard<std::mutex> lock(mutex);
        return requests;
    }

private:
    // Every loop tests this, so even a client that never sends or never reads cannot hold the
    // thread past the 20 s deadline.
    bool TimeLeft() const { return !stop && Clock::now() < deadline; }

    void Run() {
        size_t served = 0;
        while (TimeLeft()) {
            pollfd waiting{listener, POLLIN, 0};
            // The short poll timeout lets the loop notice stop or the deadline between
            // connections.
            if (poll(&waiting, 1, 20) <= 0)
                continue;
            const int client = accept(listener, nullptr, nullptr);
            if (client < 0)
                continue;
            const std::string request = ReadRequest(client);
            {
                std::lock_guard<std::mutex> lock(mutex);
                requests.push_back(request);
            }
            // Holds the connection open without answering until stop or the deadline, so only the
            // checker's own timeout can end the request.
            if (silent) {
                while (TimeLeft())
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            } else if (!responses.empty()) {
                // With two responses, connections one, two and three get responses 0, 1 and 1.
                Send(client, responses[std::min(served++, responses.size() - 1)]);
            }
            close(client);
        }
    }

    // Reads only up to the blank line that ends the headers; a GET has no body. On close or
    // deadline it returns whatever arrived.
    std::string ReadRequest(int client) {
        std::string request;
        char buffer[1024];
        while (TimeLeft() && request.find("\r\n\r\n") == std::string::npos) {
            pollfd readable{client, POLLIN, 0};
            if (poll(&readable, 1, 20) <= 0)
                continue;
            const ssize_t got = recv(client, buffer, sizeof(buffer), 0);
            if (got <= 0)
                break;
            request.append(buffer, static_cast<size_t>(got));
        }
        return request;
    }

    // Waiting for POLLOUT lets a large response go out in pieces as the client reads. MSG_NOSIGNAL
    // makes a write to a closed socket return an error instead of raising SIGPIPE in the test
    // process.
    void Send(int client, const std::string& response) {
        size_t sent = 0;
        while (sent < response.size() && TimeLeft()) {
            pollfd writable{client, POLLOUT, 0};
            if (poll(&writable, 1, 20) <= 0)
                continue;
            const ssize_t put = send(client, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
            if (put <= 0)
                return; // the client closed the connection
            sent += static_cast<size_t>(put);
        }
    }

    std::vector<std::string> responses;
    bool silent;
    int listener = -1;
    int port = 0;
    std::atomic<bool> stop{false};
    // Fixed at construction, so the server's whole life is capped at 20 s.
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(20);
    std::mutex mutex;
    std::vector<std::string> requests;
    std::thread thread;
};

// Content-Length counts the body's bytes, and Connection: close tells the client the connection
// ends after this response.
std::string Ok(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

// Values are inserted without escaping, so a test can build any name, version or address text.
std::string Entry(const std::string& name, const std::string& version, const std::string& url) {
    return "<application><name>" + name + "</name><latest_version>" + version +
           "</latest_version><description>Release notes</description><url>" + url + "</url></application>";
}

// The root element here is new_version; the "wrong root" case uses a different one to get
// UPDATE_WRONG_INFORMATION.
std::string VersionFile(const std::string& entries) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<new_version>" + entries + "</new_version>\n";
}

// The running version every fixture test compares against: "0.7.7.5231" equals it and gives
// UPDATE_LATEST.
const CVersion kRunning{0, 7, 7, 5231};

// The update check against a loopback server, with messages, the download question and the
// opened pages recorded.
class UpdateCheckerTest : public testing::Test {
protected:
    UpdateCheckerTest() {
        // Both spellings are set so no proxy from the environment handles the loopback requests.
        environment.Set("no_proxy", "*");
        environment.Set("NO_PROXY", "*");
        checker.SetPath(L"downloads/version.xml");
        checker.SetTimeout(3000);
        // Records the question text and answers yes, so a newer version goes on to open its page.
        checker.SetDownloadQuestion([this](const std::wstring& text) {
            questions.push_back(text);
            return true;
        });
    }

    CScopedEnvironment environment;
    CMessageRecorder messages;
    CUrlRecorder pages;
    CUpdateChecker checker;
    std::vector<std::wstring> questions;
};
} // namespace

// A part is read only when a dot follows it: "3.4" has one dot and gives major 3 only, and "12"
// has none and gives all zeros. Leading spaces, signs and trailing letters in the cases show how
// loosely each part is read. 70000 keeps 70000 − 65536 = 4464.
TEST(Version, ParseReadsPartsOnlyUpToTheDotsPresent) {
    struct Case {
        const wchar_t* text;
        CVersion expected;
    };
    const Case cases[] = {
        {L"0.7.7.5231", {0, 7, 7, 5231}},
        {L"0.7.8", {0, 7, 0, 0}}, // build and revision need a third dot
        {L"3.4", {3, 0, 0, 0}},
        {L"12", {0, 0, 0, 0}},
        {L"", {0, 0, 0, 0}},
        {L" 1.-2.+3.4x", {1, -2, 3, 4}},
        {L"a.b.c.d", {0, 0, 0, 0}},
        {L"1.2.3.4.5", {1, 2, 3, 4}},
        {L"70000.1.1.1", {4464, 1, 1, 1}}, // 16 bits
    };
    for (const auto& c : cases) {
        const CVersion v = ParseVersion(c.text);
        EXPECT_EQ(v.major, c.expected.major) << WideToUtf8(c.text);
        EXPECT_EQ(v.minor, c.expected.minor) << WideToUtf8(c.text);
        EXPECT_EQ(v.build, c.expected.build) << WideToUtf8(c.text);
        EXPECT_EQ(v.revision, c.expected.revision) << WideToUtf8(c.text);
    }
    // The revision is shown as the build number in parentheses and the third part is shown as the
    // last dotted one.
    EXPECT_EQ(VersionText({0, 7, 8, 1}), L"0.7.8 (Build 1)");
}

// Parts are compared major, minor, build, revision in turn: {0,6,99,9999} against {0,7,0,0} is
// settled by minor 6 < 7 whatever follows.
TEST(Version, FirstUnequalPartDecides) {
    struct Case {
        CVersion a, b;
        bool newer;
    };
    const Case cases[] = {
        {{1, 0, 0, 0}, {0, 7, 7, 5231}, true},    {{0, 7, 8, 1}, {0, 7, 7, 5231}, true},
        {{0, 7, 7, 5232}, {0, 7, 7, 5231}, true}, {{0, 7, 7, 5231}, {0, 7, 7, 5231}, false},
        {{0, 7, 0, 0}, {0, 7, 7, 5231}, false},   {{0, 6, 99, 9999}, {0, 7, 0, 0}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsNewer(c.a, c.b), c.newer) << VersionText(c.a).size();
}

TEST(UrlOpener, OpensOnlyWebAddresses) {
    // Held in an optional so the recorder can be destroyed before the last call.
    std::optional<CUrlRecorder> pages(std::in_place);
    // The scheme matches regardless of case; the refused list covers other schemes, a missing
    // host, a space, a newline and no scheme at all.
    const std::vector<std::wstring> accepted{L"http://velmora.org/",
                                             L"HTTPS://velmora.org/download.html?x=1"};
    const std::vector<std::wstring> refused{L"file:///etc/passwd",
                                            L"javascript:alert(1)",
                                            L"ftp://velmora.org/",
                                            L"https://",
                                            L"http:///path",
                                            L"https://velmora.org/a b",
                                            L"https://velmora.org/\n--arg",
                                            L"velmora.org",
                                            L""};
    for (const auto& url : accepted)
        EXPECT_TRUE(OpenWebAddress(url)) << WideToUtf8(url);
    for (const auto& url : refused)
        EXPECT_FALSE(OpenWebAddress(url)) << WideToUtf8(url);
    EXPECT_EQ(pages->opened, accepted);
    pages.reset();
    // The test expects false once the recorder is gone, even for a valid address.
    EXPECT_FALSE(OpenWebAddress(L"https://velmora.org/"));
}

TEST(WebLinks, PagesOfTheSettingsHost) {
    // A host with or without a trailing slash gives the same page address; unknown id 40004 gives
    // an empty string.
    EXPECT_EQ(GetWebLinkAddress(ID_HELP_WEBSITE, L"https://velmora.org"), L"https://velmora.org/");
    EXPECT_EQ(GetWebLinkAddress(ID_HELP_FEEDBACK, L"https://velmora.org/"),
              L"https://velmora.org/contacts.html");
    EXPECT_EQ(GetWebLinkAddress(ID_HELP_DONATE, L"https://velmora.org"), L"https://velmora.org/donate.html");
    EXPECT_EQ(GetWebLinkAddress(ID_HELP_HISTORY, L"https://velmora.org"),
              L"https://velmora.org/velmora-viewer/history.html");
    EXPECT_EQ(GetWebLinkAddress(40004, L"https://velmora.org"), L"");

    CVLSetting settings(std::make_shared<CMemorySettingsStore>());
    EXPECT_EQ(settings.GetUpdateHost(), L"https://velmora.org");
    EXPECT_EQ(settings.GetUpdatePath(), L"downloads/version.xml");
    EXPECT_EQ(settings.GetUpdateTimeout(), 30000);
    // A stored zero is read back as the 30000 default.
    settings.SetUpdateTimeout(0);
    EXPECT_EQ(settings.GetUpdateTimeout(), 30000); // zero would mean no limit

    CUrlRecorder pages;
    const auto global = GetSettings();
    ASSERT_TRUE(global);
    // The process-wide settings are changed here, so the old value, or the key's absence, is saved
    // and put back at the end for other tests.
    const bool hadHost = global->GetStore()->HasKey(L"update_host");
    const std::wstring savedHost = global->GetUpdateHost();
    global->SetUpdateHost(L"https://example.test");
    EXPECT_TRUE(OpenWebLink(ID_HELP_DONATE));
    global->SetUpdateHost(L"file:///tmp");
    // A non-web host yields a non-web link, which is not opened; only the first link reaches the
    // recorder.
    EXPECT_FALSE(OpenWebLink(ID_HELP_DONATE));
    if (hadHost)
        global->SetUpdateHost(savedHost);
    else
        global->GetStore()->DeleteKey(L"update_host");
    EXPECT_EQ(pages.opened, std::vector<std::wstring>{L"https://example.test/donate.html"});
}

TEST_F(UpdateCheckerTest, AnswersFromTheVersionFile) {
    struct Case {
        const char* label;
        std::string response;
        CUpdateChecker::Result result;
        std::wstring message;  // empty: none
        std::wstring question; // empty: not asked
        std::wstring opened;   // empty: nothing opened
    };
    const std::string download = "https://velmora.org/download.html";
    const Case cases[] = {
        {"newer", Ok(VersionFile(Entry("Velmora", "0.7.8.1", download))), CUpdateChecker::UPDATE_NEWER, L"",
         L"New version 0.7.8 (Build 1) was released", L"https://velmora.org/download.html"},
        {"newer major, smaller revision", Ok(VersionFile(Entry("Velmora", "1.0.0.0", download))),
         CUpdateChecker::UPDATE_NEWER, L"", L"New version 1.0.0 (Build 0) was released",
         L"https://velmora.org/download.html"},
        {"equal", Ok(VersionFile(Entry("Velmora", "0.7.7.5231", download))), CUpdateChecker::UPDATE_LATEST,
         L"You have the latest version.", L"", L""},
        {"missing third dot", Ok(VersionFile(Entry("Velmora", "0.7.8", download))),
         CUpdateChecker::UPDATE_LATEST, L"You have the latest version.", L"", L""},
        {"second entry",
         Ok(VersionFile(Entry("Other", "9.9.9.9", "https://other.test/") + "\n" +
                        Entry("Velmora", "0.8.0.0", "https://velmora.org/new.html"))),
         CUpdateChecker::UPDATE_NEWER, L"", L"New version 0.8.0 (Build 0) was released",
         L"https://velmora.org/new.html"},
        {"no entry", Ok(VersionFile(Entry("velmora", "9.9.9.9", download))), CUpdateChecker::UPDATE_NO_ENTRY,
         L"", L"", L""},
        {"wrong root", Ok("<versions>" + Entry("Velmora", "9.9.9.9", download) + "</versions>"),
         CUpdateChecker::UPDATE_WRONG_INFORMATION, L"Wrong download information.", L"", L""},
        {"file address", Ok(VersionFile(Entry("Velmora", "1.0.0.0", "file:///etc/passwd"))),
         CUpdateChecker::UPDATE_NEWER, L"", L"New version 1.0.0 (Build 0) was released", L""},
        {"script address", Ok(VersionFile(Entry("Velmora", "1.0.0.0", "javascript:alert(1)"))),
         CUpdateChecker::UPDATE_NEWER, L"", L"New version 1.0.0 (Build 0) was released", L""},
        {"404", "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n",
         CUpdateChecker::UPDATE_DOWNLOAD_FAILED, L"(HTTP status 404)", L"", L""},
        {"404 with a version file",
         "HTTP/1.1 404 Not Found\r\nConnection: close\r\n\r\n" +
             VersionFile(Entry("Velmora", "1.0.0.0", download)),
         CUpdateChecker::UPDATE_DOWNLOAD_FAILED, L"(HTTP status 404)", L"", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A server per case gives each case a fresh port and response and is joined at the end of
        // the iteration.
        CTestHttpServer server({c.response});
        ASSERT_NE(server.Port(), 0);
        checker.SetHost(server.Host());
        // Recorders are cleared each round so every case is checked on its own output.
        messages.messages.clear();
        questions.clear();
        pages.opened.clear();

        EXPECT_EQ(checker.CheckForUpdates(kRunning), c.result);
        if (c.message.empty()) {
            EXPECT_TRUE(messages.messages.empty());
        } else {
            ASSERT_EQ(messages.messages.size(), 1u);
            // The message need only contain the expected text, not equal it.
            EXPECT_NE(messages.messages[0].find(c.message), std::wstring::npos)
                << WideToUtf8(messages.messages[0]);
        }
        EXPECT_EQ(questions,
                  c.question.empty() ? std::vector<std::wstring>{} : std::vector<std::wstring>{c.question});
        EXPECT_EQ(pages.opened,
                  c.opened.empty() ? std::vector<std::wstring>{} : std::vector<std::wstring>{c.opened});

        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), 1u);
        // rfind with position 0 is a starts-with test on the request line.
        EXPECT_EQ(requests[0].rfind("GET /downloads/version.xml HTTP/1.1\r\n", 0), 0u) << requests[0];
        EXPECT_NE(requests[0].find("Cache-Control: no-cache\r\n"), std::string::npos);
    }
}

TEST_F(UpdateCheckerTest, CancelledDownloadOpensNothing) {
    CTestHttpServer server({Ok(VersionFile(Entry("Velmora", "1.0.0.0", "https://velmora.org/d.html")))});
    checker.SetHost(server.Host());
    // Answering no still reports UPDATE_NEWER; only opening the page is skipped.
    checker.SetDownloadQuestion([](const std::wstring&) { return false; });
    EXPECT_EQ(checker.CheckForUpdates(kRunning), CUpdateChecker::UPDATE_NEWER);
    EXPECT_TRUE(pages.opened.empty());
}

TEST_F(UpdateCheckerTest, BusyCursorCoversTheDownloadButNotTheQuestion) {
    CBusyCursorRecorder busy;
    CTestHttpServer server({Ok(VersionFile(Entry("Velmora", "1.0.0.0", "https://velmora.org/d.html")))});
    checker.SetHost(server.Host());
    int depthAtQuestion = -1;
    checker.SetDownloadQuestion([&](const std::wstring&) {
        depthAtQuestion = busy.depth;
        return false;
    });
    EXPECT_EQ(checker.CheckForUpdates(kRunning), CUpdateChecker::UPDATE_NEWER);
    EXPECT_EQ(busy.begun, 1);
    // Depth 0 inside the question and one begun cursor show the busy cursor was ended before
    // asking, after covering the download.
    EXPECT_EQ(depthAtQuestion, 0);
    EXPECT_EQ(busy.depth, 0);
}

TEST_F(UpdateCheckerTest, SilentServerEndsAtTheTimeOut) {
    CTestHttpServer server({}, true);
    checker.SetHost(server.Host());
    // 500 against a server that never answers; the elapsed-time bound shows the check stopped on
    // its own timeout.
    checker.SetTimeout(500);
    const auto start = Clock::now();
    EXPECT_EQ(checker.CheckForUpdates(kRunning), CUpdateChecker::UPDATE_DOWNLOAD_FAILED);
    // Far below the server's own 20 s life: the check gave up by itself.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_TRUE(questions.empty());
}

TEST_F(UpdateCheckerTest, OversizedBodyIsRefused) {
    // Several mebibytes of filler; the test expects the text to be refused as too large without
    // relying on any exact limit.
    const std::string big(8 * 1024 * 1024, 'x');
    const std::string withLength = Ok(VersionFile(Entry("Velmora", "1.0.0.0", "https://velmora.org/") + big));
    // Without a length the size is only known while reading.
    const std::string withoutLength =
        "HTTP/1.0 200 OK\r\n\r\n" + VersionFile(Entry("Velmora", "1.0.0.0", "https://velmora.org/") + big);
    // With Content-Length the size is known from the headers. With HTTP/1.0 and no length, the
    // body ends when the connection closes.
    for (const auto& response : {withLength, withoutLength}) {
        CTestHttpServer server({response});
        checker.SetHost(server.Host());
        messages.messages.clear();
        std::string bytes;
        // DownloadText is called directly, so the result is the raw download without any parsing;
        // refusal leaves bytes empty and gives one message.
        EXPECT_FALSE(checker.DownloadText(server.Host(), L"downloads/version.xml", bytes));
        EXPECT_TRUE(bytes.empty());
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_NE(messages.messages[0].find(L"too large"), std::wstring::npos);
    }
}

TEST_F(UpdateCheckerTest, OnlyWebHostsAreFetched) {
    std::string bytes;
    // A file host is refused before any connection, with one message.
    EXPECT_FALSE(checker.DownloadText(L"file:///etc", L"passwd", bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(messages.messages.size(), 1u);
}

TEST_F(UpdateCheckerTest, MangledVersionFilesNeverCrash) {
    const std::string good = VersionFile(Entry("Other", "1.2.3.4", "https://o.test/") +
                                         Entry("Velmora", "0.8.0.1", "https://velmora.org/d.html"));
    std::vector<std::string> responses;
    // Cuts every 9 bytes from 0, so the first response has an empty body and none is whole.
    for (size_t cut = 0; cut < good.size(); cut += 9)
        responses.push_back(Ok(good.substr(0, cut)));
    for (size_t at = 0; at < good.size(); at += 11) {
        std::string flipped = good;
        // Each copy has one byte changed, 11 bytes apart.
        flipped[at] = static_cast<char>(flipped[at] ^ 0xA5);
        responses.push_back(Ok(flipped));
    }
    responses.push_back(Ok(std::string("\xEF\xBB\xBF<new_version><application><name>Velmora</name>"
                                       "<latest_version>\xFF\xFE.9.9.9</latest_version>")));
    CTestHttpServer server(responses);
    checker.SetHost(server.Host());
    // One check per response, so each prepared body is served exactly once before the last would
    // repeat. Every answer is a 200, so any failure means parsing, not downloading, went wrong.
    for (size_t i = 0; i < responses.size(); ++i) {
        const auto result = checker.CheckForUpdates(kRunning);
        EXPECT_NE(result, CUpdateChecker::UPDATE_DOWNLOAD_FAILED) << i;
    }
    // Whatever a mangled file yields, only web addresses may be opened.
    for (const auto& url : pages.opened)
        EXPECT_TRUE(IsWebAddress(url));
}
