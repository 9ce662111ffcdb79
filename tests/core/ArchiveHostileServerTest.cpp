// A hostile DICOMweb server, scripted: answers nested too deep, trickled, endless or lying, instances
// named like paths, links planted where instances land, secrets asked for over plain http. None may
// crash the client, hold it past its bounds, or put a file anywhere but the study folder.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcmetinf.h>

#include "CliRunner.h"
#include "FakeHttpServer.h"
#include "TestFolder.h"
#include "app/SyntheticDicom.h"
#include "archive/ArchiveClient.h"
#include "archive/DicomWebClient.h"
#include "archive/InstanceBatch.h"
#include "util/Utf8.h"

extern char** environ;

namespace {

const char* const kStudy = "1.2.826.0.1.3680043.10.2101";
const char* const kBoundary = "velmora-hostile-boundary";

std::string Head(const std::string& contentType, const std::string& extra = "") {
    return "HTTP/1.1 200 OK\r\nContent-Type: " + contentType + "\r\n" + extra + "Connection: close\r\n\r\n";
}

std::string MultipartType() {
    return std::string("multipart/related; type=\"application/dicom\"; boundary=") + kBoundary;
}

std::string Part(const std::string& bytes, const std::string& headers = "") {
    return std::string("--") + kBoundary + "\r\nContent-Type: application/dicom\r\n" + headers + "\r\n" +
           bytes + "\r\n";
}

std::string Closing() {
    return std::string("--") + kBoundary + "--\r\n";
}

// A small instance of `study` whose SOP Instance UID is `sop`, however hostile (written as given).
std::string Instance(const std::string& sop, const std::string& study = kStudy, unsigned size = 16) {
    CTestFolder folder;
    CSyntheticImage image;
    image.studyInstanceUid = study;
    image.seriesInstanceUid = study + ".1";
    image.rows = image.columns = size;
    const std::string path = folder.File("i.dcm");
    WriteSyntheticImage(image, path);
    DcmFileFormat file;
    file.loadFile(path.c_str());
    file.loadAllDataIntoMemory(); // the file is written over below
    const OFString uid(sop.data(), sop.size());
    file.getDataset()->putAndInsertOFStringArray(DCM_SOPInstanceUID, uid);
    file.getMetaInfo()->putAndInsertOFStringArray(DCM_MediaStorageSOPInstanceUID, uid);
    file.saveFile(path.c_str(), EXS_LittleEndianExplicit, EET_ExplicitLength, EGL_recalcGL, EPD_noChange, 0,
                  0, EWM_dontUpdateMeta);
    return ReadBytes(path);
}

CArchiveServer FakeArchive(const CFakeHttpServer& server, int timeoutSeconds = 1) {
    CArchiveServer archive;
    archive.protocol = CArchiveServer::PROTOCOL_DICOMWEB;
    archive.baseUrl = Utf8ToWide(server.GetUrl()) + L"/dicom-web";
    archive.timeoutSeconds = timeoutSeconds;
    return archive;
}

std::vector<std::string> Names(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

CRetrieveResult Retrieve(const CFakeHttpServer& server, const std::filesystem::path& folder) {
    CRetrieveMonitor monitor;
    return CreateArchiveClient(FakeArchive(server))->Retrieve(kStudy, {}, folder.wstring(), monitor);
}

struct ScopedBounds {
    explicit ScopedBounds(const CDicomWebClient::CAnswerBounds& bounds) {
        CDicomWebClient::SetAnswerBounds(bounds);
    }
    ~ScopedBounds() { CDicomWebClient::SetAnswerBounds({0, 0, 0}); }
};

struct ScopedLookup {
    explicit ScopedLookup(CDicomWebClient::HostLookup lookup) {
        CDicomWebClient::SetHostLookup(std::move(lookup));
    }
    ~ScopedLookup() { CDicomWebClient::SetHostLookup(nullptr); }
};

long ResidentKilobytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, 6, "VmRSS:") == 0)
            return std::stol(line.substr(6));
    return 0;
}

} // namespace

TEST(ArchiveHostileServerTest, DeepJsonIsRefusedWithoutRecursing) {
    const std::string deepArrays = std::string(100000, '[') + std::string(100000, ']');
    std::string deepObject = "[{\"0020000D\":{\"vr\":\"UI\",\"Value\":[\"1.2.3\"]},\"00081030\":";
    for (int i = 0; i < 100000; ++i)
        deepObject += "{\"a\":";
    deepObject += "1" + std::string(100000, '}') + "}]";
    // Quotes and brackets inside strings are text, not structure.
    const std::string bracketsInText =
        "[{\"0020000D\":{\"vr\":\"UI\",\"Value\":[\"" + std::string(1000, '[') + "\\\"\"]}}]";
    const struct {
        const char* name;
        std::string body;
        bool ok;
    } cases[] = {
        {"arrays", deepArrays, false}, {"objects", deepObject, false}, {"text", bracketsInText, true}};
    for (const auto& c : cases) {
        CFakeHttpServer server([&](int s, const std::string&) {
            CFakeHttpServer::SendAll(s, Head("application/dicom+json",
                                             "Content-Length: " + std::to_string(c.body.size()) + "\r\n") +
                                            c.body);
        });
        std::vector<CStudyMatch> studies;
        std::vector<CSeriesMatch> series;
        std::wstring studyError, seriesError;
        auto client = CreateArchiveClient(FakeArchive(server));
        EXPECT_EQ(client->FindStudies({}, studies, studyError), c.ok) << c.name;
        EXPECT_EQ(client->FindSeries(kStudy, series, seriesError), c.ok) << c.name;
        if (!c.ok) {
            EXPECT_NE(studyError.find(L"nests deeper than"), std::wstring::npos) << WideToUtf8(studyError);
            EXPECT_NE(seriesError.find(L"nests deeper than"), std::wstring::npos) << WideToUtf8(seriesError);
        }
    }
}

TEST(ArchiveHostileServerTest, TricklingServerEndsWithinTheTimeOut) {
    const std::string instance = Instance("1.2.826.0.1.3680043.10.2101.1.1");
    const std::string multipart = Head(MultipartType()) + Part(instance) + Closing();
    const std::string json = Head("application/dicom+json") + "[" + std::string(100000, ' ') + "]";
    const struct {
        const char* name;
        const std::string& answer;
        bool retrieve;
    } cases[] = {{"retrieve", multipart, true}, {"query", json, false}};
    for (const auto& c : cases) {
        // A byte every 20 ms: always something, never enough.
        CFakeHttpServer server([&](int s, const std::string&) {
            CFakeHttpServer::Trickle(s, c.answer, std::chrono::milliseconds(20), std::chrono::seconds(20));
        });
        CTestFolder study;
        const auto start = std::chrono::steady_clock::now();
        std::wstring error;
        if (c.retrieve) {
            const CRetrieveResult result = Retrieve(server, study.Path());
            EXPECT_FALSE(result.ok);
            error = result.message;
        } else {
            std::vector<CStudyMatch> matches;
            EXPECT_FALSE(CreateArchiveClient(FakeArchive(server))->FindStudies({}, matches, error));
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.name;
        EXPECT_NE(error.find(L"within 1 s"), std::wstring::npos) << c.name << ": " << WideToUtf8(error);
        EXPECT_TRUE(Names(study.Path()).empty()) << c.name;
    }
}

TEST(ArchiveHostileServerTest, EndlessAndLyingMultipartIsBounded) {
    ScopedBounds bounds({256 * 1024, 8 * 1024 * 1024, 20});
    const std::string one = Instance("1.2.826.0.1.3680043.10.2101.1.1");
    const std::string two = Instance("1.2.826.0.1.3680043.10.2101.1.2");
    const struct {
        const char* name;
        CFakeHttpServer::Script script;
        bool ok;
        int kept;
        const wchar_t* message;
    } cases[] = {
        {"endless part",
         [&](int s, const std::string&) {
             CFakeHttpServer::SendAll(s, Head(MultipartType()) + "--" + kBoundary +
                                             "\r\nContent-Type: application/dicom\r\n\r\n");
             CFakeHttpServer::SendEndlessly(s, std::string(65536, 'x'), std::chrono::seconds(20));
         },
         false, 0, L"an instance is larger than 262144 bytes"},
        {"endless skipped part",
         [&](int s, const std::string&) {
             CFakeHttpServer::SendAll(s, Head(MultipartType()) + "--" + kBoundary +
                                             "\r\nContent-Type: text/plain\r\n\r\n");
             CFakeHttpServer::SendEndlessly(s, std::string(65536, 'x'), std::chrono::seconds(20));
         },
         false, 0, L"answer is larger than 8 MB"},
        {"endless parts",
         [&](int s, const std::string&) {
             CFakeHttpServer::SendAll(s, Head(MultipartType()));
             CFakeHttpServer::SendEndlessly(
                 s, "--" + std::string(kBoundary) + "\r\nContent-Type: text/plain\r\n\r\nx\r\n",
                 std::chrono::seconds(20));
         },
         false, 0, L"more than 20 parts"},
        {"endless epilogue",
         [&](int s, const std::string&) {
             CFakeHttpServer::SendAll(s, Head(MultipartType()) + Part(one) + Closing());
             CFakeHttpServer::SendEndlessly(s, std::string(65536, 'e'), std::chrono::seconds(20));
         },
         true, 1, L""},
        {"part lying about its length and type",
         [&](int s, const std::string&) {
             CFakeHttpServer::SendAll(s, Head(MultipartType(), "Content-Length: 10\r\n") +
                                             Part(one, "Content-Length: 3\r\n") + Part(two) + Closing());
         },
         false, 0, L"incomplete"},
        {"one instance sent three times",
         [&](int s, const std::string&) {
             CFakeHttpServer::SendAll(s, Head(MultipartType()) + Part(one) + Part(two) + Part(one) +
                                             Part(one) + Closing());
         },
         true, 2, L""},
        {"instance of another study",
         [&](int s, const std::string&) {
             CFakeHttpServer::SendAll(
                 s, Head(MultipartType()) + Part(one) +
                        Part(Instance("1.2.826.0.1.3680043.10.2101.9.1", "1.2.826.0.1.3680043.10.2102")) +
                        Closing());
         },
         false, 1, L"1 parts of the answer belong to another study"},
        {"compressed answer",
         [&](int s, const std::string&) {
             CFakeHttpServer::SendAll(s, Head(MultipartType(), "Content-Encoding: gzip\r\n") +
                                             std::string(100000, '\x1f'));
         },
         false, 0, L"encoded as 'gzip'"},
    };
    for (const auto& c : cases) {
        CFakeHttpServer server(c.script);
        CTestFolder study;
        CRetrieveMonitor monitor;
        const auto start = std::chrono::steady_clock::now();
        const CRetrieveResult result =
            CreateArchiveClient(FakeArchive(server))->Retrieve(kStudy, {}, study.Path().wstring(), monitor);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.name;
        EXPECT_EQ(result.ok, c.ok) << c.name << ": " << WideToUtf8(result.message);
        EXPECT_NE(result.message.find(c.message), std::wstring::npos)
            << c.name << ": " << WideToUtf8(result.message);
        EXPECT_EQ(result.received, c.kept) << c.name;
        // Only whole instances of the study, each once; no temporary file left.
        EXPECT_EQ(Names(study.Path()).size(), static_cast<size_t>(c.kept)) << c.name;
    }
}

TEST(ArchiveHostileServerTest, DeeplyNestedPartIsRefusedWithoutATrace) {
    CTestFolder source;
    CSyntheticImage image;
    image.studyInstanceUid = kStudy;
    image.rows = image.columns = 8;
    ASSERT_TRUE(WriteNestedSequenceImage(image, source.File("deep.dcm"), 100000, false));
    const std::string deep = ReadBytes(source.File("deep.dcm"));
    const std::string good = Instance("1.2.826.0.1.3680043.10.2101.1.1");
    CFakeHttpServer server([&](int s, const std::string&) {
        CFakeHttpServer::SendAll(s, Head(MultipartType()) + Part(good) + Part(deep) + Closing());
    });
    CTestFolder study;
    const CRetrieveResult result = Retrieve(server, study.Path());
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.message.find(L"nest sequences deeper than 100 levels"), std::wstring::npos)
        << WideToUtf8(result.message);
    EXPECT_EQ(Names(study.Path()), std::vector<std::string>{"1.2.826.0.1.3680043.10.2101.1.1.dcm"});
}

TEST(ArchiveHostileServerTest, PathLikeUidsStayInTheFolderUnderTheirOwnNames) {
    const std::vector<std::string> uids = {
        "../../escaped", "a/b/c", std::string("1.2\0/../x", 9),     std::string(200, '7'),
        "/etc/passwd",   "..",    "1.2.826.0.1.3680043.10.2101.1.1"};
    std::string body;
    for (const auto& uid : uids)
        body += Part(Instance(uid));
    body += Closing();
    CFakeHttpServer server(
        [&](int s, const std::string&) { CFakeHttpServer::SendAll(s, Head(MultipartType()) + body); });
    CTestFolder root;
    const std::filesystem::path study = root.Path() / "study";
    std::filesystem::create_directory(study);
    // A numbered name already taken is not written over.
    WriteBytes((study / "instance-1.dcm").string(), "earlier");
    const CRetrieveResult result = Retrieve(server, study);
    EXPECT_TRUE(result.ok) << WideToUtf8(result.message);
    EXPECT_EQ(result.received, static_cast<int>(uids.size()));
    const std::vector<std::string> names = Names(study);
    EXPECT_EQ(names.size(), uids.size() + 1);
    for (const auto& name : names) {
        EXPECT_EQ(name.find('/'), std::string::npos);
        EXPECT_LE(name.size(), 80u) << name;
        EXPECT_NE(name[0], '.') << name;
    }
    EXPECT_EQ(ReadBytes((study / "instance-1.dcm").string()), "earlier");
    EXPECT_EQ(Names(root.Path()), std::vector<std::string>{"study"});
}

TEST(ArchiveHostileServerTest, PlantedLinkIsNotFollowed) {
    const std::string uid = "1.2.826.0.1.3680043.10.2101.1.1";
    const std::string instance = Instance(uid);
    CFakeHttpServer server([&](int s, const std::string&) {
        CFakeHttpServer::SendAll(s, Head(MultipartType()) + Part(instance) + Closing());
    });
    CTestFolder root;
    const std::filesystem::path study = root.Path() / "study";
    std::filesystem::create_directory(study);
    const std::string victim = root.File("victim");
    WriteBytes(victim, "precious");
    std::filesystem::create_symlink(victim, study / (uid + ".dcm"));
    const CRetrieveResult result = Retrieve(server, study);
    EXPECT_TRUE(result.ok) << WideToUtf8(result.message);
    EXPECT_EQ(ReadBytes(victim), "precious");
    EXPECT_TRUE(std::filesystem::is_symlink(study / (uid + ".dcm")));
    EXPECT_EQ(ReadBytes((study / (uid + "-2.dcm")).string()), instance);
}

TEST(ArchiveHostileServerTest, SecretGoesOverPlainHttpOnlyToLoopbackAddresses) {
    CFakeHttpServer server([](int s, const std::string&) {
        CFakeHttpServer::SendAll(s, Head("application/dicom+json", "Content-Length: 2\r\n") + "[]");
    });
    const std::string port = std::to_string(server.GetPort());
    const struct {
        const char* host;
        std::vector<std::string> addresses;
        bool sent;
    } cases[] = {
        {"127.attacker.example", {"203.0.113.7"}, false},
        {"127.0.0.1.attacker.example", {"127.0.0.1", "203.0.113.7"}, false},
        {"archive.example", {}, false},
        {"archive.example", {"127.0.0.1"}, true},
        {"127.0.0.1", {"127.0.0.1"}, true},
    };
    for (const auto& c : cases) {
        ScopedLookup lookup([&](const std::string& host) {
            EXPECT_EQ(host, c.host);
            return c.addresses;
        });
        const int before = server.GetConnectionCount();
        CArchiveServer archive = FakeArchive(server);
        archive.baseUrl = Utf8ToWide(std::string("http://") + c.host + ":" + port + "/dicom-web");
        archive.user = L"user";
        archive.password = L"secret";
        std::vector<CStudyMatch> matches;
        std::wstring error;
        EXPECT_EQ(CreateArchiveClient(archive)->FindStudies({}, matches, error), c.sent)
            << c.host << ": " << WideToUtf8(error);
        if (c.sent) {
            // The request went to the address that was checked.
            EXPECT_NE(server.GetLastRequest().find("Authorization: Basic"), std::string::npos);
        } else {
            EXPECT_NE(error.find(L"only over https"), std::wstring::npos) << WideToUtf8(error);
            EXPECT_EQ(server.GetConnectionCount(), before) << c.host;
        }
    }
}

TEST(ArchiveHostileServerTest, RetrieveOfManyInstancesStreamsInFlatMemory) {
    // 2,000 instances of 32 KB pixels each (about 70 MB) in one answer, made from one instance with
    // its UID changed in place.
    const std::string base = "1.2.826.0.1.3680043.10.2101.1.100000";
    const std::string instance = Instance(base, kStudy, 128);
    const int count = 2000;
    CFakeHttpServer server([&](int s, const std::string&) {
        if (!CFakeHttpServer::SendAll(s, Head(MultipartType())))
            return;
        for (int i = 0; i < count; ++i) {
            std::string bytes = instance;
            const std::string uid = base.substr(0, base.size() - 6) + std::to_string(100000 + i);
            for (size_t at = bytes.find(base); at != std::string::npos; at = bytes.find(base, at + 1))
                bytes.replace(at, base.size(), uid);
            if (!CFakeHttpServer::SendAll(s, Part(bytes)))
                return;
        }
        CFakeHttpServer::SendAll(s, Closing());
    });
    CTestFolder study;
    const long before = ResidentKilobytes();
    std::atomic<long> peak{before};
    std::atomic<bool> done{false};
    std::thread sampler([&] {
        while (!done) {
            peak = std::max(peak.load(), ResidentKilobytes());
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    const CRetrieveResult result = Retrieve(server, study.Path());
    done = true;
    sampler.join();
    EXPECT_TRUE(result.ok) << WideToUtf8(result.message);
    EXPECT_EQ(result.received, count);
    EXPECT_EQ(Names(study.Path()).size(), static_cast<size_t>(count));
    const long answerKilobytes = static_cast<long>(count * instance.size() / 1024);
    EXPECT_LT(peak - before, 24 * 1024) << "answer of " << answerKilobytes << " KB";
}

// A crash after the writes and before the sync leaves no file under a final name, only hidden
// temporary files that the next retrieve in the folder removes; a committed batch is whole.
TEST(ArchiveHostileServerTest, BatchIsDurableAsAWhole) {
    CTestFolder study;
    std::vector<std::string> instances;
    for (int i = 1; i <= 3; ++i)
        instances.push_back(Instance("1.2.826.0.1.3680043.10.2101.1." + std::to_string(i)));
    const auto writeAll = [&](CInstanceBatch& batch) {
        for (const auto& bytes : instances) {
            std::wstring error;
            CInstanceBatch::EVerdict verdict;
            if (!batch.Begin(error) || !batch.Write(bytes.data(), bytes.size(), error) ||
                !batch.End(verdict, error) || verdict != CInstanceBatch::KEPT)
                return false;
        }
        return true;
    };
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CRetrieveMonitor monitor;
        CInstanceBatch batch(study.Path().wstring(), kStudy, monitor);
        std::_Exit(writeAll(batch) ? 0 : 1); // no destructor, no commit: as if the power went
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::vector<std::string> names = Names(study.Path());
    EXPECT_EQ(names.size(), instances.size());
    for (const auto& name : names)
        EXPECT_EQ(name[0], '.') << name;
    CInstanceBatch::RemoveStaleTemporaries(study.Path().wstring());
    EXPECT_TRUE(Names(study.Path()).empty());

    CRetrieveMonitor monitor;
    std::vector<std::wstring> stored;
    monitor.SetOnInstance([&](const std::wstring& path, int, int) { stored.push_back(path); });
    {
        CInstanceBatch batch(study.Path().wstring(), kStudy, monitor);
        ASSERT_TRUE(writeAll(batch));
        EXPECT_TRUE(stored.empty()); // nothing is in place before the commit
        std::wstring error;
        ASSERT_TRUE(batch.Commit(error)) << WideToUtf8(error);
    }
    ASSERT_EQ(stored.size(), instances.size());
    for (size_t i = 0; i < instances.size(); ++i)
        EXPECT_EQ(ReadBytes(WideToUtf8(stored[i])), instances[i]);
    EXPECT_EQ(Names(study.Path()).size(), instances.size());
}

// The command line, killed or terminated in the middle of a retrieve: a kill leaves hidden
// temporary files that the next run removes at its start; a termination removes them at once.
TEST(ArchiveHostileServerTest, InterruptedCommandLineLeavesNoTemporaryFiles) {
    const std::string instance = Instance("1.2.826.0.1.3680043.10.2101.1.1", kStudy, 256);
    std::atomic<bool> fast{false};
    CFakeHttpServer server([&](int s, const std::string&) {
        const std::string start =
            Head(MultipartType()) + "--" + kBoundary + "\r\nContent-Type: application/dicom\r\n\r\n";
        if (fast) {
            CFakeHttpServer::SendAll(s, Head(MultipartType()) + Part(instance) + Closing());
            return;
        }
        CFakeHttpServer::SendAll(s, start + instance.substr(0, 70000));
        CFakeHttpServer::Trickle(s, instance.substr(70000), std::chrono::milliseconds(1),
                                 std::chrono::seconds(20));
    });
    CTestFolder out;
    const std::string folder = out.File("study");
    const std::string url = server.GetUrl() + "/dicom-web";
    const auto hidden = [&] {
        int count = 0;
        for (const auto& name : Names(folder))
            count += name[0] == '.';
        return count;
    };
    for (int signal : {SIGKILL, SIGTERM}) {
        std::vector<std::string> words = {CliPath(), "pacs",  "get",  url,         "--study",
                                          kStudy,    "--out", folder, "--timeout", "30"};
        std::vector<char*> argv;
        for (auto& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
        // Wait until its temporary file exists (the killed run's went at this one's start), then stop it.
        const std::string own = ".velmora-incoming-" + std::to_string(pid) + "-";
        const auto ownFile = [&] {
            for (const auto& name : Names(folder))
                if (name.compare(0, own.size(), own) == 0)
                    return true;
            return false;
        };
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end && (!std::filesystem::exists(folder) || !ownFile()))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(ownFile()) << signal;
        ASSERT_EQ(hidden(), 1) << signal;
        kill(pid, signal);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status)) << signal;
        EXPECT_EQ(hidden(), signal == SIGKILL ? 1 : 0) << signal;
    }
    // Nothing is left after the next run either (the SIGKILL's file went at its start).
    fast = true;
    const CCliRun run =
        RunCliLine("pacs get " + Quote(url) + " --study " + kStudy + " --out " + Quote(folder));
    EXPECT_EQ(run.status, 0) << run.Combined();
    EXPECT_EQ(Names(folder), std::vector<std::string>{"1.2.826.0.1.3680043.10.2101.1.1.dcm"});
}
