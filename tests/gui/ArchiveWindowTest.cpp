// The archive windows against a real Orthanc started for this suite on 127.0.0.1: the "Archives"
// options page and the Query/Retrieve dialog, with the retrieved study opening in the main frame.
#include <gtest/gtest.h>

#include <filesystem>

#include <wx/aui/auibook.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include "DialogTestSupport.h"
#include "GuiTestSupport.h"
#include "OrthancServer.h"
#include "ScopedEnvironment.h"
#include "ScopedServices.h"
#include "TestFolder.h"
#include "app/ChildFrame.h"
#include "app/MainFrame.h"
#include "app/SyntheticDicom.h"
#include "app/VelmoraApp.h"
#include "archive/ArchiveCache.h"
#include "archive/ArchiveServerList.h"
#include "archive/ArchivesPage.h"
#include "archive/ArrivingStudy.h"
#include "archive/QueryRetrieveDlg.h"
#include "dialogs/OptionDlg.h"
#include "document/CommandIds.h"
#include "document/VelmoraDoc.h"
#include "layout/LayoutSetting.h"
#include "layout/LayoutShape.h"
#include "layout/ViewportLayout.h"
#include "model/DicomContainer.h"
#include "model/ImageWalk.h"
#include "model/NodeLabel.h"
#include "util/Utf8.h"

namespace {

// Two studies: the first has two series of 4 and 3 instances (7 in all), the other has one series
// with a single instance.
const char* const kStudyUid = "1.2.826.0.1.3680043.10.2001.1";
const char* const kOtherStudyUid = "1.2.826.0.1.3680043.10.2002.1";
// Used both as the AE title the server is started with and as ours in each DIMSE entry.
const char* const kOurAet = "VELMORA";
const int kFirstSeriesInstances = 4;
const int kSecondSeriesInstances = 3;

// Counts the images of a child frame's document; 0 when the child or its container is null.
size_t ImageCount(CChildFrame* child) {
    CDicomContainer* container = child ? child->GetDocument()->GetContainer() : nullptr;
    size_t count = 0;
    if (container)
        ForEachImage(*container, [&count](CDCMImageObject&) { ++count; });
    return count;
}

} // namespace

// One archive server serves the whole suite and is started once. Each test gets a fresh home
// folder, environment, settings store and message recorder, and TearDown undoes the main frame, a
// standalone dialog and the session secrets.
class ArchiveWindowTest : public ::testing::Test {
public:
    // A failed start is not fatal here: the reason stays in startError, and each SetUp asserts on
    // it, so every test fails with that reason.
    static void SetUpTestSuite() {
        orthanc = new COrthancServer;
        if (!orthanc->Start(kOurAet, FindFreePort(), startError))
            return;
        struct {
            const char* study;
            const char* name;
            const char* date;
            int series;
            int instances;
        } const loads[] = {{kStudyUid, "Window^Walter", "20240601", 1, kFirstSeriesInstances},
                           {kStudyUid, "Window^Walter", "20240601", 2, kSecondSeriesInstances},
                           {kOtherStudyUid, "Archer^Amy", "20230101", 1, 1}};
        for (const auto& load : loads) {
            CSyntheticImage series;
            series.patientName = load.name;
            // The patient ID follows the name's first letter, giving W1 for Window^Walter and A1
            // for Archer^Amy.
            series.patientId = load.name[0] == 'W' ? "W1" : "A1";
            series.studyInstanceUid = load.study;
            // Series UID is the study UID plus "." and the series number, e.g. the first study's
            // UID followed by ".2".
            series.seriesInstanceUid = std::string(load.study) + "." + std::to_string(load.series);
            series.seriesDescription = "Series " + std::to_string(load.series);
            series.studyDate = load.date;
            series.modality = "CT";
            if (!orthanc->UploadSeries(series, load.instances, startError)) {
                // Stopping makes IsRunning false, so every SetUp fails with the upload's reason.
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
    void SetUp() override {
        // Fatal when the suite's server is absent, which skips the test body.
        ASSERT_TRUE(orthanc && orthanc->IsRunning()) << startError;
        // Puts the user folders the application uses below this test's own folder.
        environment.SetUserFoldersBelow(home.Path().string());
    }
    void TearDown() override {
        // A dialog of the main frame goes with the frame.
        if (dialog && !dialog->GetParent())
            dialog->Destroy();
        // Destroy only schedules deletion, so the loop is pumped until the frame is really gone
        // before the next test starts a new one.
        if (CMainFrame* frame = wxGetApp().GetMainFrame()) {
            frame->CloseAllDocuments();
            wxGetApp().ExitInstance();
            frame->Destroy();
            EXPECT_TRUE(PumpUntil([frame] { return !wxTheApp->IsScheduledForDestruction(frame); }));
        }
        // Forgets the secrets remembered by SetServers, so the next test starts with none.
        RememberSessionSecrets({});
    }
    CMainFrame* Start() {
        // -cd is passed on as the command line of the start-up.
        EXPECT_TRUE(wxGetApp().InitInstance({L"-cd"}));
        // Installed after InitInstance, so messages from then on go to the test's recorder.
        SetMessageService(&messages);
        return wxGetApp().GetMainFrame();
    }
    // A DIMSE entry from the server's address, with a fixed name, our AE title, a 10 second
    // timeout and no credentials.
    static CArchiveServer Dimse() {
        CArchiveServer server;
        std::wstring error;
        EXPECT_TRUE(ParseArchiveAddress(Utf8ToWide(orthanc->GetDimseAddress()), server, error));
        server.name = L"Local Orthanc";
        server.ourAet = Utf8ToWide(kOurAet);
        server.timeoutSeconds = 10;
        return server;
    }
    // A DICOMweb entry from the server's URL, with the server's user and password.
    static CArchiveServer Web() {
        CArchiveServer server;
        std::wstring error;
        EXPECT_TRUE(ParseArchiveAddress(Utf8ToWide(orthanc->GetDicomWebUrl()), server, error));
        server.name = L"Local DICOMweb";
        server.user = Utf8ToWide(COrthancServer::kUser);
        server.password = Utf8ToWide(orthanc->GetPassword());
        server.timeoutSeconds = 10;
        return server;
    }
    // Puts the servers in the settings, their secrets in the session.
    void SetServers(const std::vector<CArchiveServer>& servers) {
        // Saves to whatever store GetSettings holds at the time, so a test that starts the
        // application must call this after Start.
        CArchiveServerList list;
        list.Servers() = servers;
        // The application's start-up puts its own store in place of the test's.
        ASSERT_TRUE(list.Save(*GetSettings()->GetStore()));
        RememberSessionSecrets(servers);
    }
    CQueryRetrieveDlg& OpenQueryRetrieve(CMainFrame* frame) {
        // With a frame, the dialog comes from running ID_QUERY_RETRIEVE and is found by name among
        // the frame's children; without one, it is created with no parent, and TearDown destroys
        // it.
        if (frame) {
            frame->BuildRouter().Execute(ID_QUERY_RETRIEVE);
            dialog = FindNamed<CQueryRetrieveDlg>(frame, "query_retrieve_dialog");
        } else {
            dialog = new CQueryRetrieveDlg(nullptr, nullptr);
        }
        EXPECT_NE(dialog, nullptr);
        return *dialog;
    }
    static void SearchFor(CQueryRetrieveDlg& qr, const wchar_t* name) {
        // ChangeValue sets the field without a text event; Search runs asynchronously, so the loop
        // is pumped for up to 20000 ms until the query ends.
        FindNamed<wxTextCtrl>(&qr, "qr_patient_name")->ChangeValue(name);
        qr.Search();
        ASSERT_TRUE(PumpUntil([&] { return !qr.IsQueryRunning(); }, 20000));
    }
    // The cache folder the first study is retrieved into.
    std::wstring StudyFolder() const { return GetStudyCacheFolder(GetArchiveCacheFolder(), kStudyUid); }

    static COrthancServer* orthanc;
    static std::string startError;
    CTestFolder home;
    CScopedEnvironment environment;
    CScopedSettingsStore store;
    CMessageRecorder messages;
    // Set by OpenQueryRetrieve and read by TearDown to destroy a standalone dialog.
    CQueryRetrieveDlg* dialog = nullptr;
};

COrthancServer* ArchiveWindowTest::orthanc = nullptr;
std::string ArchiveWindowTest::startError;

TEST_F(ArchiveWindowTest, ArchivesPageAddsTestsAndStoresWithoutSecrets) {
    SetServers({Web()});
    auto* options = new COptionDlg(nullptr, COptionDlg::PAGE_ARCHIVES, nullptr);
    auto* page = dynamic_cast<CArchivesPage*>(options->GetPage(COptionDlg::PAGE_ARCHIVES));
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->GetServers().size(), 1u);
    // The secret of the session comes back for use, never into a field.
    EXPECT_EQ(page->GetServers()[0].password, Utf8ToWide(orthanc->GetPassword()));

    // Add a DIMSE archive through its dialog, with a called AE title Orthanc does not have.
    const CArchiveServer good = Dimse();
    bool found = false;
    // DriveModal runs the fill-in callback on the dialog named archive_server_dialog while
    // AddServer shows it modally, and sets found once that dialog appeared.
    DriveModal<int>(
        "archive_server_dialog",
        [&](wxDialog& server) {
            FindNamed<wxTextCtrl>(&server, "archive_name")->ChangeValue("Wrong title");
            FindNamed<wxTextCtrl>(&server, "archive_called_aet")->ChangeValue("NOBODY");
            FindNamed<wxTextCtrl>(&server, "archive_host")->ChangeValue("127.0.0.1");
            // The right port with a called AE title the server does not know, so only the title
            // can make the test fail.
            FindNamed<wxTextCtrl>(&server, "archive_port")->ChangeValue(wxString::Format("%d", good.port));
            FindNamed<wxTextCtrl>(&server, "archive_timeout")->ChangeValue("10");
            // The dialog ends with OK only when its values pass validation and transfer, so a
            // refused field leaves the page with one server.
            if (server.Validate() && server.TransferDataFromWindow())
                server.EndModal(wxID_OK);
        },
        [&] {
            page->AddServer();
            return 0;
        },
        found);
    ASSERT_TRUE(found);
    ASSERT_EQ(page->GetServers().size(), 2u);
    EXPECT_EQ(page->GetServers()[1].calledAet, L"NOBODY");

    // Test: the DICOMweb archive answers; the wrong AE title is refused with the reason.
    auto* list = FindNamed<wxListBox>(page, "archive_list");
    ASSERT_NE(list, nullptr);
    list->SetSelection(0);
    page->TestServer();
    ASSERT_TRUE(PumpUntil([&] { return !page->IsTesting(); }, 20000));
    EXPECT_EQ(page->GetTestResult(), "Test of Local DICOMweb: success");
    list->SetSelection(1);
    page->TestServer();
    ASSERT_TRUE(PumpUntil([&] { return !page->IsTesting(); }, 20000));
    // The reason follows the prefix and varies, so only the prefix is checked.
    EXPECT_TRUE(page->GetTestResult().StartsWith("Test of Wrong title failed: ")) << page->GetTestResult();

    // OK writes both archives; neither the password nor the token reaches the settings.
    ASSERT_TRUE(options->ApplyAndClose());
    options->Destroy();
    CArchiveServerList stored;
    // No Start ran, so the options page wrote into the test's own store.
    stored.Load(*store.store);
    ASSERT_EQ(stored.Servers().size(), 2u);
    EXPECT_EQ(stored.Servers()[1].name, L"Wrong title");
    EXPECT_TRUE(stored.Servers()[0].password.empty());
    for (const wchar_t* field :
         {L"name", L"url", L"user", L"called_aet", L"host", L"our_aet", L"password", L"token"})
        for (int i = 0; i < 2; ++i) {
            // Keys run from pacs_0_name to pacs_1_token; the default is empty, so a missing key
            // passes too.
            const std::wstring key = L"pacs_" + std::to_wstring(i) + L"_" + field;
            EXPECT_EQ(store.store->ReadString(key, L"").find(Utf8ToWide(orthanc->GetPassword())),
                      std::wstring::npos)
                << WideToUtf8(key);
        }
}

TEST_F(ArchiveWindowTest, SearchSortsAndListsSeries) {
    SetServers({Dimse()});
    CQueryRetrieveDlg& qr = OpenQueryRetrieve(nullptr);
    SearchFor(qr, L"*");
    ASSERT_EQ(qr.GetStudies().size(), 2u) << qr.GetStatusText();
    // Sorting by the same column twice reverses the order: first Archer^Amy leads, then
    // Window^Walter.
    qr.SortBy(CQueryRetrieveDlg::COL_NAME);
    EXPECT_EQ(qr.GetStudies()[0].patientName, L"Archer^Amy");
    qr.SortBy(CQueryRetrieveDlg::COL_NAME);
    EXPECT_EQ(qr.GetStudies()[0].patientName, L"Window^Walter");
    // A new column sorts ascending, so the one-instance study leads.
    qr.SortBy(CQueryRetrieveDlg::COL_INSTANCES);
    EXPECT_EQ(qr.GetStudies()[0].instanceCount, 1);

    SearchFor(qr, L"Win*");
    ASSERT_EQ(qr.GetStudies().size(), 1u);
    qr.ChooseStudy(0);
    // ChooseStudy starts a series query; the loop waits for it to end with both series listed.
    ASSERT_TRUE(PumpUntil([&] { return !qr.IsQueryRunning() && qr.GetSeries().size() == 2; }, 20000))
        << qr.GetStatusText();

    // A filter that may not travel to the archive is refused before any request.
    FindNamed<wxTextCtrl>(&qr, "qr_study_date")->ChangeValue("last week");
    // The query never starts, so IsQueryRunning is already false on return.
    qr.Search();
    EXPECT_FALSE(qr.IsQueryRunning());
    EXPECT_TRUE(qr.GetStatusText().StartsWith("Cannot search: ")) << qr.GetStatusText();
}

TEST_F(ArchiveWindowTest, RetrievedStudyOpensAndFillsInThenOpensFromTheCache) {
    CMainFrame* frame = Start();
    ASSERT_NE(frame, nullptr);
    // After Start, so the servers go to the application's store.
    SetServers({Dimse()});
    CQueryRetrieveDlg& qr = OpenQueryRetrieve(frame);
    SearchFor(qr, L"Window*");
    ASSERT_EQ(qr.GetStudies().size(), 1u) << qr.GetStatusText();
    qr.ChooseStudy(0);
    ASSERT_TRUE(PumpUntil([&] { return !qr.IsQueryRunning(); }, 20000));

    qr.Retrieve();
    // Retrieve returns at once with the retrieve still running.
    ASSERT_TRUE(qr.IsRetrieving());
    // The window thread keeps running: the study's tab opens while the retrieve goes on or ends.
    ASSERT_TRUE(PumpUntil([&] { return !qr.IsRetrieving(); }, 30000)) << qr.GetStatusText();
    const int total = kFirstSeriesInstances + kSecondSeriesInstances;
    // 4 + 3 instances across the two series.
    EXPECT_EQ(qr.GetStatusText(), wxString::Format("Retrieved %d instances", total));
    ASSERT_NE(qr.GetArrivingStudy(), nullptr);
    CChildFrame* child = qr.GetArrivingStudy()->GetChild();
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(frame->GetNotebook()->GetPageCount(), 1u);
    EXPECT_EQ(ImageCount(child), static_cast<size_t>(total));
    EXPECT_NE(child->GetDocument()->GetCurrentImage(), nullptr);
    EXPECT_TRUE(IsStudyComplete(StudyFolder()));
    // Named as a study is, not by the UID its first file has.
    EXPECT_EQ(child->GetTitle(), "Window^Walter - 2024-06-01");
    EXPECT_EQ(frame->GetNotebook()->GetPageText(0), "Window^Walter - 2024-06-01");
    // The viewport counts the images that arrived after it opened, and its image is still its own.
    const CViewportLayout& layout = child->GetDocument()->GetLayout();
    const Viewport& shown = layout.GetViewport(layout.GetActive());
    ASSERT_NE(shown.series, nullptr);
    // More than one image means the viewport's series grew as instances arrived after the tab
    // opened.
    EXPECT_GT(shown.series->GetImageCount(), 1u);
    // The object at the viewport's index must still be the one it shows, so the index did not go
    // stale as images were added.
    EXPECT_EQ(shown.series->GetImage(shown.imageIndex, false), shown.object);
    const std::wstring position = child->GetDocument()->GetLayout().PositionText(layout.GetActive());
    // rfind from position 0 tests that the text starts with "Image i / n", where i is the
    // one-based index and n the series' current image count.
    EXPECT_EQ(position.rfind(L"Image " + std::to_wstring(shown.imageIndex + 1) + L" / " +
                                 std::to_wstring(shown.series->GetImageCount()),
                             0),
              0u)
        << WideToUtf8(position);
    // The images of each series go by instance number, labelled so (their files are named by UID).
    CDicomStudy* study = child->GetDocument()->GetContainer()->GetPatient(0)->GetStudy(0);
    ASSERT_EQ(study->GetSeriesCount(), 2u);
    // Each image's label must be "Instance " plus its one-based position in its series.
    for (size_t k = 0; k < 2; ++k)
        for (size_t i = 0; i < study->GetSeries(k)->GetImageCount(); ++i)
            EXPECT_EQ(GetNodeLabel(study->GetSeries(k)->GetImage(i, false)),
                      L"Instance " + std::to_wstring(i + 1));

    // Closed and asked for again while the archive is unreachable: the cache answers.
    frame->CloseAllDocuments();
    CArchiveServer down = Dimse();
    // A free port has nothing listening, so any network retrieve would fail.
    down.port = FindFreePort();
    SetServers({down});
    // The dialog reads the new server list only when told to.
    qr.ReloadServers();
    qr.Retrieve();
    // Answered from the cache at once, so no retrieve is running on return.
    EXPECT_FALSE(qr.IsRetrieving());
    EXPECT_EQ(qr.GetStatusText(), "Opened from the cache");
    ASSERT_EQ(frame->GetNotebook()->GetPageCount(), 1u);
    EXPECT_EQ(ImageCount(frame->GetActiveChild()), static_cast<size_t>(total));
    EXPECT_EQ(frame->GetActiveChild()->GetTitle(), "Window^Walter - 2024-06-01");
}

TEST_F(ArchiveWindowTest, APriorJoinsTheCurrentDocumentWhenAskedTo) {
    CMainFrame* frame = Start();
    ASSERT_NE(frame, nullptr);
    SetServers({Web()});
    CQueryRetrieveDlg& qr = OpenQueryRetrieve(frame);
    // The ASSERTs inside the lambda return from the lambda only, not from the test.
    auto retrieve = [&](const wchar_t* name) {
        SearchFor(qr, name);
        ASSERT_EQ(qr.GetStudies().size(), 1u) << qr.GetStatusText();
        qr.ChooseStudy(0);
        ASSERT_TRUE(PumpUntil([&] { return !qr.IsQueryRunning(); }, 20000));
        qr.Retrieve();
        ASSERT_TRUE(PumpUntil([&] { return !qr.IsRetrieving(); }, 30000)) << qr.GetStatusText();
    };
    EXPECT_FALSE(qr.GetOpenInCurrentDocument()) << "a tab of its own unless asked";
    // With the flag off, the first retrieved study opens in a tab of its own.
    retrieve(L"Archer*");
    CChildFrame* current = frame->GetActiveChild();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->GetTitle(), "Archer^Amy - 2023-01-01");

    qr.SetOpenInCurrentDocument(true);
    retrieve(L"Window*");
    EXPECT_EQ(frame->GetNotebook()->GetPageCount(), 1u);
    EXPECT_EQ(qr.GetArrivingStudy()->GetChild(), current);
    EXPECT_EQ(current->GetTitle(), "Archer^Amy - 2023-01-01") << "the document keeps its name";
    // The Archer^Amy instance plus the 4 + 3 joined from the other study.
    EXPECT_EQ(ImageCount(current), static_cast<size_t>(1 + kFirstSeriesInstances + kSecondSeriesInstances));
    CDicomContainer* container = current->GetDocument()->GetContainer();
    ASSERT_EQ(container->GetPatientCount(), 2u);
    // The joined study's series can go into a viewport of the current layout beside the first.
    CDicomSeries* prior = nullptr;
    for (const auto& patient : container->GetPatients())
        if (patient->GetPatientName() == L"Window^Walter")
            prior = patient->GetStudy(0)->GetSeries(0);
    ASSERT_NE(prior, nullptr);
    CVelmoraDoc* document = current->GetDocument();
    // Two viewports, so the joined series can take the second while the first keeps its own.
    document->SetLayoutShape(LayoutShape::OneByTwo, false);
    ASSERT_TRUE(document->GetLayout().ShowInViewport(1, prior->GetImage(0, false)));
    ASSERT_TRUE(document->ActivateViewport(1));
    EXPECT_EQ(document->GetCurrentObject(), prior->GetImage(0, false));
    EXPECT_EQ(document->GetLayout().GetViewport(0).series->GetImageCount(), 1u) << "Amy's stays";

    // With the document closed, the next study gets a tab of its own again.
    frame->CloseAllDocuments();
    // The flag is still set, yet with no document open the study gets a new tab.
    retrieve(L"Archer*");
    ASSERT_NE(frame->GetActiveChild(), nullptr);
    EXPECT_EQ(frame->GetActiveChild()->GetTitle(), "Archer^Amy - 2023-01-01");
}

TEST_F(ArchiveWindowTest, CancelledRetrieveKeepsWholeInstancesAndIsAskedForAgain) {
    SetServers({Web()});
    CQueryRetrieveDlg& qr = OpenQueryRetrieve(nullptr);
    SearchFor(qr, L"Window*");
    ASSERT_EQ(qr.GetStudies().size(), 1u) << qr.GetStatusText();
    qr.ChooseStudy(0);
    ASSERT_TRUE(PumpUntil([&] { return !qr.IsQueryRunning(); }, 20000));
    qr.Retrieve();
    // Cancelled straight after starting, so the retrieve stops while instances are still arriving.
    qr.CancelRetrieve();
    ASSERT_TRUE(PumpUntil([&] { return !qr.IsRetrieving(); }, 30000));
    EXPECT_TRUE(qr.GetStatusText().StartsWith("Cancelled: ")) << qr.GetStatusText();
    // No partial file, and the study is not taken for whole.
    std::error_code error;
    // With the error_code overload, a study folder that does not exist yields no entries instead
    // of throwing.
    for (const auto& entry : std::filesystem::directory_iterator(WideToUtf8(StudyFolder()), error))
        EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
    EXPECT_FALSE(IsStudyComplete(StudyFolder()));
}
