// Query and retrieve against a real Orthanc started for this suite on 127.0.0.1.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcobject.h>

#include "CliRunner.h"
#include "OrthancServer.h"
#include "TestFolder.h"
#include "app/SyntheticDicom.h"
#include "archive/ArchiveClient.h"
#include "util/Utf8.h"

namespace {

// Study A carries two series of its own (A1, A2), while studies B, C and D each get one series
// whose UID is the study UID plus ".1"; tests compare the sorted UID lists they get back against
// these constants.
const char* const kStudyA = "1.2.826.0.1.3680043.10.1001.1";
const char* const kSeriesA1 = "1.2.826.0.1.3680043.10.1001.1.1";
const char* const kSeriesA2 = "1.2.826.0.1.3680043.10.1001.1.2";
const char* const kStudyB = "1.2.826.0.1.3680043.10.1002.1";
const char* const kStudyC = "1.2.826.0.1.3680043.10.1003.1";
const char* const kStudyD = "1.2.826.0.1.3680043.10.1004.1";
const char* const kOurAet = "VELMORA";
// Twelve instances leave room for the cancelled retrieve, which stops after the second instance,
// to end well before the whole study has arrived.
const int kInstancesOfC = 12;

// One series to upload: the study attributes shared by its instances, plus the series UID,
// description and number of instances that SetUpTestSuite copies onto the image before uploading.
struct SeriesToLoad {
    CSyntheticImage study;
    std::string seriesUid;
    std::string description;
    int instances;
};

// Builds the archive contents: A is CT with 3+2=5 instances in two series, B is MR with a declared
// single-byte character set, C is CT with twelve instances, and D is OT with a UTF-8 character set
// for name and description; the dates 20240102, 20240315, 20230520 and 20220101 let the date-range
// cases select distinct subsets.
std::vector<SeriesToLoad> TestSeries() {
    std::vector<SeriesToLoad> all;
    CSyntheticImage a;
    a.patientName = "Doe^John";
    a.patientId = "P001";
    a.studyInstanceUid = kStudyA;
    a.studyDate = "20240102";
    a.modality = "CT";
    a.studyDescription = "Head";
    all.push_back({a, kSeriesA1, "Axial", 3});
    all.push_back({a, kSeriesA2, "Coronal", 2});
    CSyntheticImage b;
    // B's name bytes are single-byte text, so the client must convert them using this character
    // set to get the wide string expected in FindStudiesDecodesAttributesAndCounts.
    b.specificCharacterSet = "ISO_IR 100";
    b.patientName = "M\xFCller^J\xFCrgen";
    b.patientId = "P002";
    b.studyInstanceUid = kStudyB;
    b.studyDate = "20240315";
    b.modality = "MR";
    b.studyDescription = "Knee";
    all.push_back({b, std::string(kStudyB) + ".1", "Sagittal", 2});
    CSyntheticImage c;
    c.patientName = "Smith^Anna";
    c.patientId = "P003";
    c.studyInstanceUid = kStudyC;
    c.studyDate = "20230520";
    c.modality = "CT";
    c.studyDescription = "Chest";
    all.push_back({c, std::string(kStudyC) + ".1", "Thorax", kInstancesOfC});
    CSyntheticImage d;
    d.specificCharacterSet = "ISO_IR 192";
    d.patientName =
        "\xCE\xA0\xCE\xB1\xCF\x80\xCE\xB1\xCE\xB4\xCF\x8C\xCF\x80\xCE\xBF\xCF\x85\xCE\xBB\xCE\xBF\xCF\x82"
        "^\xCE\x9D\xCE\xAF\xCE\xBA\xCE\xBF\xCF\x82"; // Παπαδόπουλος^Νίκος
    d.patientId = "P004";
    d.studyInstanceUid = kStudyD;
    d.studyDate = "20220101";
    d.modality = "OT";
    d.studyDescription = "\xCE\xA9\xCE\xBC\xCE\xBF\xCF\x82"; // Ωμος
    all.push_back({d, std::string(kStudyD) + ".1", "One", 1});
    return all;
}

// Accession numbers are not in CSyntheticImage: they are given through Orthanc's answer only for A.
const wchar_t* const kGreekName = L"\u03A0\u03B1\u03C0\u03B1\u03B4\u03CC\u03C0\u03BF\u03C5\u03BB\u03BF\u03C2^"
                                  L"\u039D\u03AF\u03BA\u03BF\u03C2";

// Every file of a study folder: whole DICOM files named after their instance, no temporary file.
int CheckRetrievedFolder(const std::filesystem::path& folder) {
    // Walks only the top level of the folder and counts each entry, so a return equal to the
    // expected instance count also proves there are no extra files.
    int instances = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // A name starting with a dot counts as an unfinished temporary file.
        EXPECT_NE(name[0], '.') << "temporary file left: " << name;
        DcmFileFormat file;
        EXPECT_TRUE(file.loadFile(entry.path().string().c_str()).good()) << name;
        OFString uid;
        file.getDataset()->findAndGetOFString(DCM_SOPInstanceUID, uid);
        // Each file must be named exactly after the SOP Instance UID inside it plus ".dcm", which
        // also catches files that failed to load and so have no UID.
        EXPECT_EQ(name, std::string(uid.c_str()) + ".dcm");
        ++instances;
    }
    return instances;
}

// Sorting makes the comparison independent of the order in which the archive answers.
std::vector<std::string> StudyUids(const std::vector<CStudyMatch>& matches) {
    std::vector<std::string> uids;
    for (const auto& match : matches)
        uids.push_back(match.studyInstanceUid);
    std::sort(uids.begin(), uids.end());
    return uids;
}

} // namespace

// The integer parameter picks the protocol for TEST_P cases, while TEST_F cases build their
// servers directly; all share one Orthanc through the static members.
class ArchiveOrthancTest : public ::testing::TestWithParam<int> {
public:
    // Starts the server once for the suite and uploads every test series; on any failure it
    // returns early with startError filled, and SetUp then fails every test with that text.
    static void SetUpTestSuite() {
        orthanc = new COrthancServer;
        movePort = FindFreePort();
        if (!orthanc->Start(kOurAet, movePort, startError))
            return;
        for (const auto& series : TestSeries()) {
            CSyntheticImage image = series.study;
            image.seriesInstanceUid = series.seriesUid;
            image.seriesDescription = series.description;
            if (!orthanc->UploadSeries(image, series.instances, startError)) {
                // The suffix tells apart an upload failure from a start failure in the message
                // each test reports.
                startError += " (loading the test studies)";
                orthanc->Stop();
                return;
            }
        }
    }
    static void TearDownTestSuite() {
        delete orthanc;
        orthanc = nullptr;
    }

protected:
    void SetUp() override { ASSERT_TRUE(orthanc && orthanc->IsRunning()) << startError; }

    // Uses EXPECT_TRUE rather than ASSERT_TRUE because gtest only allows ASSERT in functions
    // returning void. movePort is the local port given to the client for C-MOVE; the default
    // method is C-GET.
    static CArchiveServer Dimse(CArchiveServer::RetrieveMethod method = CArchiveServer::RETRIEVE_GET) {
        CArchiveServer server;
        std::wstring error;
        EXPECT_TRUE(ParseArchiveAddress(Utf8ToWide(orthanc->GetDimseAddress()), server, error));
        server.ourAet = Utf8ToWide(kOurAet);
        server.retrieveMethod = method;
        server.movePort = movePort;
        server.timeoutSeconds = 10;
        return server;
    }
    // The DICOMweb server logs in with the fixed user and the password the running Orthanc
    // reports.
    static CArchiveServer Web() {
        CArchiveServer server;
        std::wstring error;
        EXPECT_TRUE(ParseArchiveAddress(Utf8ToWide(orthanc->GetDicomWebUrl()), server, error));
        server.user = Utf8ToWide(COrthancServer::kUser);
        server.password = Utf8ToWide(orthanc->GetPassword());
        server.timeoutSeconds = 10;
        return server;
    }
    // The archive of the parameter: 0 C-GET, 1 C-MOVE, 2 DICOMweb.
    static CArchiveServer ByParam(int which) {
        if (which == 2)
            return Web();
        return Dimse(which == 1 ? CArchiveServer::RETRIEVE_MOVE : CArchiveServer::RETRIEVE_GET);
    }
    // Returns a shell-style assignment prefix that RunCliLine gets as its environment; the CLI
    // commands below pass only --user, so the password reaches the CLI through this variable
    // alone.
    std::string CliEnvironment() const {
        return "VELMORA_PACS_PASSWORD=" + Quote(orthanc->GetPassword()) + " ";
    }

    // Shared by every test in the suite; set in SetUpTestSuite and released in TearDownTestSuite.
    static COrthancServer* orthanc;
    static int movePort;
    static std::string startError;
};

COrthancServer* ArchiveOrthancTest::orthanc = nullptr;
int ArchiveOrthancTest::movePort = 0;
std::string ArchiveOrthancTest::startError;

TEST_P(ArchiveOrthancTest, EchoAnswers) {
    std::wstring error;
    EXPECT_TRUE(CreateArchiveClient(ByParam(GetParam()))->Echo(error)) << WideToUtf8(error);
}

TEST_P(ArchiveOrthancTest, FindStudiesByEachFilter) {
    // The query fields are positional; each case name tells which slot is filled: name, patient
    // ID, date, modality, then description in the sixth slot.
    const struct {
        const char* name;
        CStudyQuery query;
        std::vector<std::string> expected;
    } cases[] = {
        {"everything", {}, {kStudyA, kStudyB, kStudyC, kStudyD}},
        {"name with wildcard", {L"Doe*", L"", L"", L"", L"", L""}, {kStudyA}},
        {"patient ID", {L"", L"P003", L"", L"", L"", L""}, {kStudyC}},
        {"one date", {L"", L"", L"20240102", L"", L"", L""}, {kStudyA}},
        {"date range", {L"", L"", L"20240101-20240331", L"", L"", L""}, {kStudyA, kStudyB}},
        {"open date range", {L"", L"", L"-20221231", L"", L"", L""}, {kStudyD}},
        {"modality", {L"", L"", L"", L"MR", L"", L""}, {kStudyB}},
        {"description", {L"", L"", L"", L"", L"", L"Chest"}, {kStudyC}},
        {"no match", {L"Nobody*", L"", L"", L"", L"", L""}, {}},
        // Orthanc's DICOMweb plugin matches no name with national characters; its DIMSE service does.
        {"national name", {L"M\u00FCller*", L"", L"", L"", L"", L""}, {kStudyB}},
    };
    auto client = CreateArchiveClient(ByParam(GetParam()));
    for (const auto& c : cases) {
        // Skips only the national-name case for DICOMweb, for the reason given in the case's
        // comment.
        if (GetParam() == 2 && std::string(c.name) == "national name")
            continue;
        std::vector<CStudyMatch> matches;
        std::wstring error;
        EXPECT_TRUE(client->FindStudies(c.query, matches, error)) << c.name << ": " << WideToUtf8(error);
        // Expected lists are sorted because StudyUids sorts its result too; for example the date
        // range 20240101-20240331 keeps A (20240102) and B (20240315) but not C (20230520).
        std::vector<std::string> expected = c.expected;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(StudyUids(matches), expected) << c.name;
    }
}

TEST_P(ArchiveOrthancTest, FindStudiesDecodesAttributesAndCounts) {
    std::vector<CStudyMatch> matches;
    std::wstring error;
    ASSERT_TRUE(CreateArchiveClient(ByParam(GetParam()))->FindStudies({}, matches, error))
        << WideToUtf8(error);
    std::map<std::string, CStudyMatch> byUid;
    for (const auto& match : matches)
        byUid[match.studyInstanceUid] = match;
    // All four studies must come back exactly once, keyed by UID.
    ASSERT_EQ(byUid.size(), 4u);
    const CStudyMatch& a = byUid[kStudyA];
    EXPECT_EQ(a.patientName, L"Doe^John");
    EXPECT_EQ(a.patientId, L"P001");
    EXPECT_EQ(a.patientBirthDate, L"19700101");
    EXPECT_EQ(a.studyDate, L"20240102");
    EXPECT_EQ(a.modalities, L"CT");
    EXPECT_EQ(a.studyDescription, L"Head");
    EXPECT_EQ(a.seriesCount, 2);
    // Counts come from the archive: 2 series holding 3+2=5 instances for A.
    EXPECT_EQ(a.instanceCount, 5);
    EXPECT_EQ(byUid[kStudyB].patientName, L"M\u00FCller^J\u00FCrgen");
    EXPECT_EQ(byUid[kStudyD].patientName, kGreekName);
    EXPECT_EQ(byUid[kStudyD].studyDescription, L"\u03A9\u03BC\u03BF\u03C2");
}

TEST_P(ArchiveOrthancTest, FindSeriesOfAStudy) {
    std::vector<CSeriesMatch> series;
    std::wstring error;
    ASSERT_TRUE(CreateArchiveClient(ByParam(GetParam()))->FindSeries(kStudyA, series, error))
        << WideToUtf8(error);
    ASSERT_EQ(series.size(), 2u);
    std::sort(series.begin(), series.end(), [](const CSeriesMatch& x, const CSeriesMatch& y) {
        return x.seriesInstanceUid < y.seriesInstanceUid;
    });
    EXPECT_EQ(series[0].seriesInstanceUid, kSeriesA1);
    EXPECT_EQ(series[0].seriesDescription, L"Axial");
    EXPECT_EQ(series[0].modality, L"CT");
    EXPECT_EQ(series[0].instanceCount, 3);
    EXPECT_EQ(series[1].seriesInstanceUid, kSeriesA2);
    EXPECT_EQ(series[1].instanceCount, 2);

    // An unknown study is not an error: the call succeeds and the reused vector must end up empty.
    EXPECT_TRUE(CreateArchiveClient(ByParam(GetParam()))->FindSeries("1.2.3.4.5.6", series, error));
    EXPECT_TRUE(series.empty());
}

TEST_P(ArchiveOrthancTest, RetrievesAStudyAndChosenSeries) {
    CTestFolder study;
    CRetrieveMonitor monitor;
    std::vector<std::wstring> arrived;
    // The received count must rise by exactly one per call, matching the number of paths seen so
    // far; the third argument is ignored.
    monitor.SetOnInstance([&](const std::wstring& path, int received, int) {
        arrived.push_back(path);
        EXPECT_EQ(received, static_cast<int>(arrived.size()));
    });
    auto client = CreateArchiveClient(ByParam(GetParam()));
    CRetrieveResult result = client->Retrieve(kStudyA, {}, study.Path().wstring(), monitor);
    EXPECT_TRUE(result.ok) << WideToUtf8(result.message);
    EXPECT_EQ(result.received, 5);
    EXPECT_EQ(arrived.size(), 5u);
    EXPECT_EQ(CheckRetrievedFolder(study.Path()), 5);

    CTestFolder one;
    CRetrieveMonitor seriesMonitor;
    // Selecting only series A2 yields its 2 instances, in a fresh folder with a fresh monitor so
    // nothing from the first retrieve is counted.
    result = client->Retrieve(kStudyA, {kSeriesA2}, one.Path().wstring(), seriesMonitor);
    EXPECT_TRUE(result.ok) << WideToUtf8(result.message);
    EXPECT_EQ(CheckRetrievedFolder(one.Path()), 2);
}

TEST_P(ArchiveOrthancTest, CancelledRetrieveKeepsWholeInstancesOnly) {
    CTestFolder study;
    CRetrieveMonitor monitor;
    monitor.SetOnInstance([&](const std::wstring&, int received, int) {
        // Cancels once the second instance has arrived; instances already under way may still
        // land, so the checks below allow any count from 2 to 11.
        if (received == 2)
            monitor.Cancel();
    });
    const CRetrieveResult result =
        CreateArchiveClient(ByParam(GetParam()))->Retrieve(kStudyC, {}, study.Path().wstring(), monitor);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.cancelled);
    EXPECT_GE(result.received, 2);
    EXPECT_LT(result.received, kInstancesOfC);
    // Every counted instance must be a whole, loadable file, and no partial file may remain.
    EXPECT_EQ(CheckRetrievedFolder(study.Path()), result.received);
}

INSTANTIATE_TEST_SUITE_P(
    Protocols, ArchiveOrthancTest, ::testing::Values(0, 1, 2), [](const ::testing::TestParamInfo<int>& info) {
        // Gives each protocol instance a readable name in test output instead of 0, 1, 2.
        return std::string(info.param == 0 ? "CGet" : info.param == 1 ? "CMove" : "DicomWeb");
    });

TEST_F(ArchiveOrthancTest, WrongCalledAeTitleIsRefused) {
    CArchiveServer server = Dimse();
    // A called AE title the server does not answer to must make the echo fail with a message
    // naming that title.
    server.calledAet = L"NOTORTHANC";
    std::wstring error;
    EXPECT_FALSE(CreateArchiveClient(server)->Echo(error));
    EXPECT_NE(error.find(L"refused the association"), std::wstring::npos) << WideToUtf8(error);
    EXPECT_NE(error.find(L"NOTORTHANC"), std::wstring::npos);
}

TEST_F(ArchiveOrthancTest, UnknownMoveDestinationReceivesNothing) {
    CArchiveServer server = Dimse(CArchiveServer::RETRIEVE_MOVE);
    // Orthanc was started knowing kOurAet, so a move to this other AE title must fail without
    // writing any file to the folder.
    server.ourAet = L"STRANGER";
    CTestFolder study;
    CRetrieveMonitor monitor;
    const CRetrieveResult result =
        CreateArchiveClient(server)->Retrieve(kStudyA, {}, study.Path().wstring(), monitor);
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.message.empty());
    EXPECT_TRUE(std::filesystem::is_empty(study.Path()));
    // Our listener must leave the process's reading rules as they were: DICOMDIR record types,
    // among other padded values, depend on them.
    EXPECT_TRUE(dcmEnableAutomaticInputDataCorrection.get());
}

TEST_F(ArchiveOrthancTest, WrongPasswordGivesTheHttpStatus) {
    CArchiveServer server = Web();
    server.password = L"not-the-password";
    std::wstring error;
    EXPECT_FALSE(CreateArchiveClient(server)->Echo(error));
    EXPECT_NE(error.find(L"401"), std::wstring::npos) << WideToUtf8(error);
    // The HTTP status must appear in the error, but the password that was sent must not.
    EXPECT_EQ(error.find(L"not-the-password"), std::wstring::npos);
}

TEST_F(ArchiveOrthancTest, ServerThatIsDownFailsQuickly) {
    // A freshly found free port has no listener, so both connection attempts below are refused
    // rather than left to the 10-second timeout; the 5-second bound checks this.
    const int closedPort = FindFreePort();
    CArchiveServer dimse = Dimse();
    dimse.port = closedPort;
    CArchiveServer web = Web();
    web.baseUrl = L"http://127.0.0.1:" + std::to_wstring(closedPort) + L"/dicom-web";
    // Each server is a copy that differs from the working ones only in port or base URL, so both
    // protocols face the same closed port.
    for (const CArchiveServer& server : {dimse, web}) {
        const auto start = std::chrono::steady_clock::now();
        std::wstring error;
        std::vector<CStudyMatch> matches;
        EXPECT_FALSE(CreateArchiveClient(server)->FindStudies({}, matches, error));
        EXPECT_TRUE(error.find(L"refused") != std::wstring::npos ||
                    error.find(L"cannot connect") != std::wstring::npos)
            << WideToUtf8(error);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    }
}

// The command line over the same archive.
TEST_F(ArchiveOrthancTest, CommandLineEchoFindAndGet) {
    const std::string dimse = orthanc->GetDimseAddress();
    const std::string web = orthanc->GetDicomWebUrl();
    const std::string user = std::string(" --user ") + COrthancServer::kUser;

    CCliRun run = RunCliWords({"pacs", "echo", dimse});
    EXPECT_EQ(run.status, 0) << run.err;
    run = RunCliLine("pacs echo " + Quote(web) + user, CliEnvironment());
    EXPECT_EQ(run.status, 0) << run.err;

    run = RunCliWords({"pacs", "find", dimse, "--patient", "Doe*"});
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.OutLines().size(), 1u);
    // The CLI prints one tab-separated line per study: UID, name, ID, birth date, study date,
    // modality, description, an empty column, then series count 2 and instance count 5.
    EXPECT_EQ(run.OutLines()[0],
              std::string(kStudyA) + "\tDoe^John\tP001\t19700101\t20240102\tCT\tHead\t\t2\t5");

    run = RunCliLine("pacs find " + Quote(web) + user + " --id P002", CliEnvironment());
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.OutLines().size(), 1u);
    // The CLI writes names as UTF-8, so B's name is searched for as its UTF-8 bytes.
    EXPECT_NE(run.OutLines()[0].find("M\xC3\xBCller^J\xC3\xBCrgen"), std::string::npos) << run.out;

    run =
        RunCliLine("pacs find " + Quote(web) + user + " --level series --study " + kStudyA, CliEnvironment());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.OutLines().size(), 2u);

    CTestFolder moved;
    run = RunCliWords({"pacs", "get", dimse, "--study", kStudyA, "--series", kSeriesA1, "--aet", kOurAet,
                       "--move-port", std::to_string(movePort), "--out", moved.File("out")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(CheckRetrievedFolder(moved.File("out")), 3);

    CTestFolder fetched;
    run = RunCliLine("pacs get " + Quote(web) + user + " --study " + kStudyA + " --out " +
                         Quote(fetched.File("out")),
                     CliEnvironment());
    EXPECT_EQ(run.status, 0) << run.err;
    // The DICOMweb get prints a single summary line with the instance count and output folder.
    EXPECT_EQ(run.out, "5 instances in " + fetched.File("out") + "\n");
    EXPECT_EQ(CheckRetrievedFolder(fetched.File("out")), 5);
}

// Usage mistakes must end with status 2 and runtime failures with status 1, each with a
// recognisable message on standard error.
TEST_F(ArchiveOrthancTest, CommandLineReportsFailuresAndUsage) {
    const struct {
        std::vector<std::string> words;
        int status;
        const char* message;
    } cases[] = {
        {{"pacs"}, 2, "needs echo, find, get or send"},
        {{"pacs", "echo"}, 2, "needs a SERVER"},
        {{"pacs", "echo", "ftp://127.0.0.1/"}, 2, "dicom://"},
        {{"pacs", "echo", "dicom://ORTHANC@127.0.0.1:notaport"}, 2, "not a port number"},
        {{"pacs", "find", "dicom://ORTHANC@127.0.0.1:104", "--date", "2024-01"}, 2, "YYYYMMDD"},
        {{"pacs", "find", "dicom://ORTHANC@127.0.0.1:104", "--level", "series"}, 2, "--study"},
        {{"pacs", "get", "dicom://ORTHANC@127.0.0.1:104", "--study", "1.2.3"}, 2, "--out"},
        {{"pacs", "get", "http://127.0.0.1:1/", "--study", "1.2.3", "--move-port", "5000", "--out", "/tmp/x"},
         2,
         "dicom://"},
        {{"pacs", "echo", "dicom://ORTHANC@127.0.0.1:" + std::to_string(FindFreePort())},
         1,
         "connection refused"},
        {{"pacs", "echo", "dicom://WRONG@127.0.0.1:" + std::to_string(orthanc->GetDicomPort())},
         1,
         "refused the association"},
    };
    for (const auto& c : cases) {
        const CCliRun run = RunCliWords(c.words);
        // The last word of each case labels the failure, since it usually differs from one case to
        // the next.
        EXPECT_EQ(run.status, c.status) << c.words.back() << ": " << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        if (c.status == 1) {
            // A runtime failure must be reported in exactly one line of standard error.
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        }
    }
}
