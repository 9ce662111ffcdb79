// DICOMweb answers a real archive will not give, from a scripted server: none may crash, hang past
// the time-out, or leave more on disk than the whole instances that arrived.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <poll.h>
#include <sys/socket.h>
#include <thread>

#include "FakeHttpServer.h"
#include "TestFolder.h"
#include "app/SyntheticDicom.h"
#include "archive/ArchiveClient.h"
#include "util/Utf8.h"

namespace {

const char* const kBoundary = "velmora-test-boundary";

std::string Instance(int number) {
    CTestFolder folder;
    CSyntheticImage image;
    image.studyInstanceUid = "1.2.826.0.1.3680043.10.2001";
    image.seriesInstanceUid = "1.2.826.0.1.3680043.10.2001.1";
    image.instanceNumber = number;
    image.rows = image.columns = 16;
    const std::string path = folder.File("i.dcm");
    WriteSyntheticImage(image, path);
    return ReadBytes(path);
}

std::string Part(const std::string& bytes) {
    return std::string("--") + kBoundary + "\r\nContent-Type: application/dicom\r\n\r\n" + bytes + "\r\n";
}

std::string Head(const std::string& contentType, const std::string& length) {
    return "HTTP/1.1 200 OK\r\nContent-Type: " + contentType + "\r\nContent-Length: " + length +
           "\r\nConnection: close\r\n\r\n";
}

std::string MultipartType() {
    return std::string("multipart/related; type=\"application/dicom\"; boundary=") + kBoundary;
}

// Waits until the client closes the connection (or `limit` passes), as a stalled server would.
void WaitForClose(int socket, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    char byte;
    while (std::chrono::steady_clock::now() < end) {
        pollfd readable{socket, POLLIN, 0};
        if (poll(&readable, 1, 50) > 0 && recv(socket, &byte, 1, 0) <= 0)
            return;
    }
}

struct Folder {
    int instances = 0;
    int others = 0;
};

Folder Inspect(const std::filesystem::path& folder) {
    Folder found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name[0] != '.' && name.size() > 4 && name.compare(name.size() - 4, 4, ".dcm") == 0)
            ++found.instances;
        else
            ++found.others;
    }
    return found;
}

CArchiveServer FakeArchive(const CFakeHttpServer& server) {
    CArchiveServer archive;
    archive.protocol = CArchiveServer::PROTOCOL_DICOMWEB;
    archive.baseUrl = Utf8ToWide(server.GetUrl()) + L"/dicom-web";
    archive.timeoutSeconds = 1;
    return archive;
}

} // namespace

TEST(ArchiveDicomWebFaultTest, BrokenRetrievesKeepOnlyWholeInstances) {
    const std::string one = Instance(1), two = Instance(2), three = Instance(3);
    const std::string whole = Part(one) + Part(two) + Part(three) + "--" + kBoundary + "--\r\n";
    const struct {
        const char* name;
        CFakeHttpServer::Script script;
        int kept;
        const wchar_t* message;
    } cases[] = {
        {"cut in the middle",
         [&](int s, const std::string&) {
             const std::string body = Part(one) + Part(two).substr(0, 300);
             CFakeHttpServer::SendAll(s, Head(MultipartType(), std::to_string(whole.size())) + body);
         },
         1, L"broke off"},
        {"no closing boundary",
         [&](int s, const std::string&) {
             const std::string body = Part(one) + Part(two) + Part(three);
             CFakeHttpServer::SendAll(s, Head(MultipartType(), std::to_string(body.size())) + body);
         },
         2, L"incomplete"},
        {"huge declared length",
         [&](int s, const std::string&) {
             CFakeHttpServer::SendAll(s, Head(MultipartType(), "999999999999999") + Part(one) + Part(two) +
                                             Part(three));
         },
         2, L"broke off"},
        {"wrong content type",
         [&](int s, const std::string&) {
             CFakeHttpServer::SendAll(s, Head("application/json", std::to_string(whole.size())) + whole);
         },
         0, L"application/json"},
        {"multipart of another type",
         [&](int s, const std::string&) {
             const std::string type =
                 std::string("multipart/related; type=\"image/jpeg\"; boundary=") + kBoundary;
             CFakeHttpServer::SendAll(s, Head(type, std::to_string(whole.size())) + whole);
         },
         0, L"image/jpeg"},
        {"part that is not DICOM",
         [&](int s, const std::string&) {
             const std::string body = Part(one) + Part(std::string(5000, 'x')) + "--" + kBoundary + "--\r\n";
             CFakeHttpServer::SendAll(s, Head(MultipartType(), std::to_string(body.size())) + body);
         },
         1, L"not DICOM"},
        {"error status",
         [&](int s, const std::string&) {
             CFakeHttpServer::SendAll(s, "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found");
         },
         0, L"404"},
        {"slow server past the time-out",
         [&](int s, const std::string&) {
             CFakeHttpServer::SendAll(s, Head(MultipartType(), std::to_string(whole.size())) + Part(one) +
                                             Part(two).substr(0, 100));
             WaitForClose(s, std::chrono::seconds(10));
         },
         1, L"within 1 s"},
    };
    for (const auto& c : cases) {
        CFakeHttpServer server(c.script);
        CTestFolder study;
        CRetrieveMonitor monitor;
        const auto start = std::chrono::steady_clock::now();
        const CRetrieveResult result =
            CreateArchiveClient(FakeArchive(server))
                ->Retrieve("1.2.826.0.1.3680043.10.2001", {}, study.Path().wstring(), monitor);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.name;
        EXPECT_FALSE(result.ok) << c.name;
        EXPECT_NE(result.message.find(c.message), std::wstring::npos)
            << c.name << ": " << WideToUtf8(result.message);
        EXPECT_EQ(result.received, c.kept) << c.name;
        const Folder found = Inspect(study.Path());
        EXPECT_EQ(found.instances, c.kept) << c.name;
        EXPECT_EQ(found.others, 0) << c.name;
    }
}

TEST(ArchiveDicomWebFaultTest, WholeAnswerInSmallPiecesArrives) {
    const std::string body = Part(Instance(1)) + Part(Instance(2)) + "--" + kBoundary + "--\r\n";
    CFakeHttpServer server([&](int s, const std::string&) {
        const std::string answer = Head(MultipartType(), std::to_string(body.size())) + body;
        // Small writes, so delimiters fall across the pieces the client reads.
        for (size_t i = 0; i < answer.size(); i += 7)
            if (!CFakeHttpServer::SendAll(s, answer.substr(i, 7)))
                return;
    });
    CTestFolder study;
    CRetrieveMonitor monitor;
    const CRetrieveResult result =
        CreateArchiveClient(FakeArchive(server))
            ->Retrieve("1.2.826.0.1.3680043.10.2001", {"1.2.826.0.1.3680043.10.2001.1"},
                       study.Path().wstring(), monitor);
    EXPECT_TRUE(result.ok) << WideToUtf8(result.message);
    EXPECT_EQ(Inspect(study.Path()).instances, 2);
    EXPECT_NE(server.GetLastRequest().find("GET /dicom-web/studies/1.2.826.0.1.3680043.10.2001/series/"
                                           "1.2.826.0.1.3680043.10.2001.1 "),
              std::string::npos)
        << server.GetLastRequest();
}

TEST(ArchiveDicomWebFaultTest, BrokenQueryAnswersFailCleanly) {
    const struct {
        const char* name;
        std::string answer;
        bool stall;
        const wchar_t* message;
    } cases[] = {
        {"not JSON", Head("application/dicom+json", "9") + "not json!", false, L"not a DICOM JSON"},
        {"JSON object", Head("application/dicom+json", "2") + "{}", false, L"not a DICOM JSON"},
        {"cut short", Head("application/dicom+json", "100") + "[{\"0020000D\":", false, L"broke off"},
        {"stalls", Head("application/dicom+json", "100") + "[", true, L"within 1 s"},
        {"unauthorised", "HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n", false, L"401"},
    };
    for (const auto& c : cases) {
        CFakeHttpServer server([&](int s, const std::string&) {
            CFakeHttpServer::SendAll(s, c.answer);
            if (c.stall)
                WaitForClose(s, std::chrono::seconds(10));
        });
        std::vector<CStudyMatch> matches;
        std::wstring error;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(CreateArchiveClient(FakeArchive(server))->FindStudies({}, matches, error)) << c.name;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.name;
        EXPECT_NE(error.find(c.message), std::wstring::npos) << c.name << ": " << WideToUtf8(error);
        EXPECT_TRUE(matches.empty());
    }
}

TEST(ArchiveDicomWebFaultTest, QueryTravelsEscapedAndTokenOnlyWhereSafe) {
    CFakeHttpServer server([](int s, const std::string&) {
        CFakeHttpServer::SendAll(s, Head("application/dicom+json", "2") + "[]");
    });
    CArchiveServer archive = FakeArchive(server);
    archive.token = L"secret-token";
    CStudyQuery query;
    query.patientName = L"M\u00FCller&x=1*";
    std::vector<CStudyMatch> matches;
    std::wstring error;
    ASSERT_TRUE(CreateArchiveClient(archive)->FindStudies(query, matches, error)) << WideToUtf8(error);
    const std::string request = server.GetLastRequest();
    EXPECT_NE(request.find("PatientName=M%C3%BCller%26x%3D1*"), std::string::npos) << request;
    EXPECT_NE(request.find("Authorization: Bearer secret-token"), std::string::npos) << request;

    // The same token is not sent in clear to another machine.
    archive.baseUrl = L"http://archive.invalid/dicom-web";
    EXPECT_FALSE(CreateArchiveClient(archive)->FindStudies(query, matches, error));
    EXPECT_NE(error.find(L"only over https"), std::wstring::npos) << WideToUtf8(error);
}
