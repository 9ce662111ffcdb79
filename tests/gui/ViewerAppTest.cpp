#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <functional>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <wx/aui/auibar.h>
#include <wx/aui/auibook.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/dataobj.h>
#include <wx/dcscreen.h>
#include <wx/dnd.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/gauge.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/slider.h>
#include <wx/stopwatch.h>
#include <wx/timer.h>
#include <wx/treectrl.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include "DialogTestSupport.h"
#include "DocumentTestSupport.h"
#include "GuiTestSupport.h"
#include "PictureTestSupport.h"
#include "ScopedEnvironment.h"
#include "ScopedServices.h"
#include "TestFolder.h"
#include "ToolkitDiagnostics.h"
#include "app/ApplicationLook.h"
#include "app/ChildFrame.h"
#include "app/CommandCatalogue.h"
#include "app/CommandIdMap.h"
#include "app/DicomBrowserControlBar.h"
#include "app/MainFrame.h"
#include "app/SeriesThumbnailStrip.h"
#include "app/SyntheticDicom.h"
#include "app/VLSetting.h"
#include "app/VLStatusBar.h"
#include "app/VelmoraApp.h"
#include "app/WindowLevelPresets.h"
#include "app/WindowTaskWaiter.h"
#include "app/WindowsDlg.h"
#include "app/WxPaths.h"
#include "document/CommandIds.h"
#include "document/VelmoraDoc.h"
#include "export/ExportImageManager.h"
#include "imaging/DCMImageObject.h"
#include "layout/LayoutSetting.h"
#include "layout/LayoutShape.h"
#include "layout/ViewportLayout.h"
#include "model/DicomContainer.h"
#include "model/DicomSeries.h"
#include "model/Progress.h"
#include "util/BackgroundTask.h"
#include "util/Utf8.h"
#include "view/Tool.h"
#include "view/VelmoraView.h"

namespace {

// A study folder: patient "Alpha" with a series of five slices, patient "Beta" with a 12-frame run.
void WriteStudy(const CTestFolder& folder) {
    for (int i = 0; i < 5; ++i) {
        CSyntheticImage slice;
        slice.patientName = "Alpha^Anna";
        slice.patientId = "A1";
        slice.patientSex = "F";
        slice.modality = "CT";
        slice.studyInstanceUid = "1.2.3.100";
        slice.seriesInstanceUid = "1.2.3.100.1";
        slice.seriesDescription = "Head";
        slice.instanceNumber = i + 1;
        slice.rows = slice.columns = 256;
        slice.pixelSpacing = "0.5\\0.5";
        slice.windowCenter = "2000";
        slice.windowWidth = "4000";
        slice.institutionName = "Velmora Clinic";
        slice.pixel = [i](unsigned, unsigned x, unsigned y, unsigned) {
            return static_cast<int>(x * 8 + y * 8 + i * 100);
        };
        ASSERT_TRUE(WriteSyntheticImage(slice, folder.File("alpha" + std::to_string(i + 1) + ".dcm")));
    }
    CSyntheticImage run;
    run.patientName = "Beta^Bert";
    run.patientId = "B1";
    run.patientSex = "M";
    run.modality = "XA";
    run.rows = run.columns = 128;
    run.frames = 12;
    run.bitsAllocated = 8;
    run.pixel = [](unsigned frame, unsigned x, unsigned, unsigned) {
        return static_cast<int>((x + frame * 20) % 256);
    };
    ASSERT_TRUE(WriteSyntheticImage(run, folder.File("beta-run.dcm")));
}

class ViewerAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteStudy(study);
        environment.SetUserFoldersBelow(home.Path().string());
    }
    void TearDown() override {
        if (CMainFrame* frame = App().GetMainFrame()) {
            frame->CloseAllDocuments();
            App().ExitInstance();
            EXPECT_TRUE(DestroyAndWait(frame));
        }
    }
    static CVelmoraApp& App() { return wxGetApp(); }
    // Starts the application on the study folder, without touching the desktop's file types.
    CMainFrame* Start(std::vector<std::wstring> extra = {}) {
        std::vector<std::wstring> arguments = {L"-cd"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        EXPECT_TRUE(App().InitInstance(arguments));
        SetMessageService(&messages); // in place of the message boxes start-up installed
        CMainFrame* frame = App().GetMainFrame();
        if (frame) {
            frame->SetSize(1200, 900);
            frame->Raise();
            // Shown and laid out: the active document's picture has its room.
            EXPECT_TRUE(PumpUntil([frame] {
                CChildFrame* child = frame->GetActiveChild();
                return frame->IsShownOnScreen() && frame->GetSize() == wxSize(1200, 900) &&
                       (!child || (child->GetView() && child->GetView()->GetClientSize().x > 300));
            }));
        }
        return frame;
    }
    std::wstring StudyPath() const { return Utf8ToWide(study.Path().string()); }

    CTestFolder study;
    CTestFolder home;
    CScopedEnvironment environment;
    // Messages are recorded, never shown: a modal box would wait for nobody.
    CMessageRecorder messages;
};

TEST_F(ViewerAppTest, StartsWithoutArgumentsOnAnEmptyFrame) {
    CMainFrame* frame = Start();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetNotebook()->GetPageCount(), 0u);
    // Menu 128: File, View, Tools, Help.
    ASSERT_NE(frame->GetMenuBar(), nullptr);
    EXPECT_EQ(frame->GetMenuBar()->GetMenuCount(), 4u);
    // Commands that need a document, or that nothing handles, are disabled.
    const CCommandRouter router = frame->BuildRouter();
    EXPECT_TRUE(router.QueryState(ID_FILE_OPEN).IsEnabled());
    for (unsigned id : {unsigned(ID_FLIP_HORIZONTAL), unsigned(ID_EDIT_COPY), unsigned(ID_OPEN_ZIP),
                        unsigned(ID_MEASURE_FREE_HAND), unsigned(ID_LANGUAGE_GERMAN)})
        EXPECT_FALSE(router.QueryState(id).IsEnabled()) << id;
}

TEST_F(ViewerAppTest, FolderOpensIntoTreeAndKeysFollow) {
    CMainFrame* frame = Start({StudyPath()});
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->GetNotebook()->GetPageCount(), 1u);
    EXPECT_EQ(frame->GetMenuBar()->GetMenuCount(), 8u);
    CChildFrame* child = frame->GetActiveChild();
    ASSERT_NE(child, nullptr);
    CVelmoraDoc* document = child->GetDocument();

    auto* tree = dynamic_cast<wxTreeCtrl*>(wxWindow::FindWindowByName("DicomBrowserTree", child));
    ASSERT_NE(tree, nullptr);
    const wxTreeItemId top = tree->GetRootItem();
    EXPECT_EQ(tree->GetItemText(top), "All Patients");
    EXPECT_EQ(tree->GetChildrenCount(top, false), 2u);

    // The first image of the first patient is shown and selected.
    auto* first = document->GetCurrentDicomImage();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetName(), L"alpha1.dcm");

    // Down (next image) typed on the picture moves the document and the tree.
    child->GetView()->SetFocus();
    EXPECT_TRUE(PumpUntil([child] { return wxWindow::FindFocus() == child->GetView(); }));
    wxUIActionSimulator simulator;
    simulator.Char(WXK_DOWN);
    EXPECT_TRUE(PumpUntil([document] {
        return document->GetCurrentDicomImage() &&
               document->GetCurrentDicomImage()->GetName() == L"alpha2.dcm";
    }));
    ASSERT_NE(document->GetCurrentDicomImage(), nullptr);
    EXPECT_EQ(document->GetCurrentDicomImage()->GetName(), L"alpha2.dcm");
    auto* data = dynamic_cast<CDicomBrowserControlBar::CNodeData*>(tree->GetItemData(tree->GetSelection()));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->GetObject(), document->GetCurrentObject());

    // Choosing the run in the tree shows it; play advances its frames, stop goes back.
    wxTreeItemId runNode;
    std::function<void(const wxTreeItemId&)> find = [&](const wxTreeItemId& node) {
        if (tree->GetItemText(node) == "beta-run.dcm")
            runNode = node;
        wxTreeItemIdValue inner;
        for (auto item = tree->GetFirstChild(node, inner); item.IsOk();
             item = tree->GetNextChild(node, inner))
            find(item);
    };
    find(tree->GetRootItem());
    ASSERT_TRUE(runNode.IsOk());
    tree->SelectItem(runNode);
    EXPECT_TRUE(PumpUntil([document] {
        return document->GetCurrentDicomImage() &&
               document->GetCurrentDicomImage()->GetName() == L"beta-run.dcm";
    }));
    CDCMImageObject* run = document->GetCurrentDicomImage();
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->GetFrameCount(), 12);
    EXPECT_EQ(document->GetPlaneText(), L" Plane: 1/12 ");

    const CCommandRouter router = frame->BuildRouter();
    EXPECT_TRUE(router.ExecuteIfEnabled(40021)); // play
    EXPECT_TRUE(PumpUntil([run] { return run->GetCurrentFrame() != 0; }));
    EXPECT_TRUE(document->IsAnimationRunning());
    EXPECT_NE(run->GetCurrentFrame(), 0);
    EXPECT_TRUE(router.ExecuteIfEnabled(40019)); // stop
    EXPECT_FALSE(document->IsAnimationRunning());
    EXPECT_EQ(document->GetCurrentDicomImage(), run);
    EXPECT_EQ(run->GetCurrentFrame(), 0);
}

TEST_F(ViewerAppTest, DraggedDistanceAndPaintedPictureWithOverlay) {
    CMainFrame* frame = Start({StudyPath()});
    ASSERT_NE(frame, nullptr);
    CChildFrame* child = frame->GetActiveChild();
    ASSERT_NE(child, nullptr);
    CVelmoraView* view = child->GetView();
    CVelmoraDoc* document = child->GetDocument();
    ASSERT_TRUE(frame->BuildRouter().ExecuteIfEnabled(ID_MEASURE_DISTANCE));
    EXPECT_EQ(view->GetTool().GetMode(), TOOL_DISTANCE);

    const wxRect client = view->GetClientRect();
    const wxPoint origin = view->ClientToScreen(wxPoint(0, 0));
    const wxPoint from = origin + wxPoint(client.width / 2 - 60, client.height / 2);
    const wxPoint to = origin + wxPoint(client.width / 2 + 60, client.height / 2);
    wxUIActionSimulator simulator;
    auto moveTo = [&](const wxPoint& at) {
        simulator.MouseMove(at);
        EXPECT_TRUE(PumpUntil([at] { return wxGetMousePosition() == at; }));
    };
    moveTo(from);
    simulator.MouseDown();
    EXPECT_TRUE(PumpUntil([] { return wxGetMouseState().LeftIsDown(); }));
    for (int step = 1; step <= 6; ++step)
        moveTo(from + (to - from) * step / 6);
    simulator.MouseUp();
    CImageObject* image = document->GetCurrentImage();
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(PumpUntil([image] { return image->GetAnnotations().GetCount() == 1u; }));
    EXPECT_EQ(image->GetAnnotations().GetCount(), 1u);

    // The screen: the picture in the middle, overlay text in the corners.
    frame->Refresh();
    wxImage pixels;
    auto capture = [&] {
        wxScreenDC screen;
        wxBitmap shot(client.width, client.height, 24);
        {
            wxMemoryDC memory(shot);
            memory.Blit(0, 0, client.width, client.height, &screen, origin.x, origin.y);
        }
        pixels = shot.ConvertToImage();
    };
    auto brightIn = [&](const wxRect& area) {
        int bright = 0;
        for (int y = area.y; y < area.GetBottom(); ++y)
            for (int x = area.x; x < area.GetRight(); ++x)
                if (pixels.GetRed(x, y) > 200 && pixels.GetGreen(x, y) > 200 && pixels.GetBlue(x, y) > 200)
                    ++bright;
        return bright;
    };
    auto greyIn = [&](const wxRect& area) {
        int grey = 0;
        for (int y = area.y; y < area.GetBottom(); ++y)
            for (int x = area.x; x < area.GetRight(); ++x)
                if (pixels.GetRed(x, y) > 20 && pixels.GetRed(x, y) == pixels.GetBlue(x, y))
                    ++grey;
        return grey;
    };
    const wxRect middle(client.width / 2 - 40, client.height / 2 - 80, 80, 40);
    // Until the repaint reaches the screen.
    EXPECT_TRUE(PumpUntil([&] {
        capture();
        return greyIn(middle) > 1000;
    }));
    EXPECT_GT(greyIn(middle), 1000);
    EXPECT_GT(brightIn(wxRect(10, 10, 160, 60)), 20);                                 // patient block
    EXPECT_GT(brightIn(wxRect(client.width - 170, client.height - 70, 160, 60)), 20); // zoom block
}

TEST_F(ViewerAppTest, LookAndToolBarsComeBackAtTheNextStart) {
    CMainFrame* frame = Start();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetApplicationLook(), 174);
    EXPECT_TRUE(frame->BuildRouter().QueryState(174).IsChecked());
    ASSERT_TRUE(frame->BuildRouter().ExecuteIfEnabled(170));
    EXPECT_TRUE(frame->BuildRouter().QueryState(170).IsChecked());
    EXPECT_FALSE(frame->BuildRouter().QueryState(174).IsChecked());
    wxAuiToolBar* animation = frame->GetToolbar(L"Animation");
    ASSERT_NE(animation, nullptr);
    frame->GetAuiManager().GetPane(animation).Hide();
    frame->GetAuiManager().Update();
    frame->SaveLayout();
    App().ExitInstance();
    EXPECT_TRUE(DestroyAndWait(frame));

    frame = Start();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetApplicationLook(), 170);
    EXPECT_FALSE(frame->GetAuiManager().GetPane(frame->GetToolbar(L"Animation")).IsShown());
    EXPECT_TRUE(frame->GetAuiManager().GetPane(frame->GetToolbar(L"Standard")).IsShown());
}

// Starting, opening a study and narrowing the window lay out no control before it has room: the
// toolkit and the drawing library below it complain of nothing. The suite runs it in a process of its
// own: a file chooser an earlier test made and destroyed unshown can complain later, from GTK.
TEST_F(ViewerAppTest, StartsAndLaysOutWithoutToolkitComplaints) {
    CToolkitDiagnostics diagnostics;
    CMainFrame* frame = Start({StudyPath()});
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(frame->GetActiveChild(), nullptr);
    EXPECT_TRUE(PumpUntil([&] { return frame->GetActiveChild()->GetView()->IsShownOnScreen(); }));
    frame->SetSize(520, 380);
    EXPECT_TRUE(
        PumpUntil([&] { return frame->GetSize().x <= 520 && frame->GetVLStatusBar()->GetSize().x <= 520; }));
    frame->Update();
    const std::string printed = diagnostics.Stop();
    for (const char* complaint : {"-CRITICAL", "-WARNING", "pixman"})
        EXPECT_EQ(printed.find(complaint), std::string::npos) << printed;
}

// The dark look colours the whole frame, not only its tool bars, and a light look gives the
// system's colours back.
TEST_F(ViewerAppTest, BlackLookDarkensTheWholeFrameAndItsDialogs) {
    CMainFrame* frame = Start({StudyPath()});
    ASSERT_NE(frame, nullptr);
    CChildFrame* child = frame->GetActiveChild();
    ASSERT_NE(child, nullptr);
    ASSERT_NE(child->GetBrowser(), nullptr);
    wxTreeCtrl* tree = child->GetBrowser()->GetTree();
    CVLStatusBar* statusBar = frame->GetVLStatusBar();
    const wxColour systemStatusBar = statusBar->GetBackgroundColour();
    const wxColour systemTree = tree->GetBackgroundColour();
    std::vector<wxWindow*> tabStrips;
    for (wxWindow* window : frame->GetNotebook()->GetChildren())
        if (dynamic_cast<wxAuiTabCtrl*>(window))
            tabStrips.push_back(window);
    ASSERT_FALSE(tabStrips.empty());

    ASSERT_TRUE(frame->BuildRouter().ExecuteIfEnabled(175));
    auto dark = [](const wxColour& colour) { return colour.IsOk() && colour.GetLuminance() < 0.3; };
    auto light = [](const wxColour& colour) { return colour.IsOk() && colour.GetLuminance() > 0.7; };
    EXPECT_TRUE(dark(child->GetBrowser()->GetBackgroundColour()));
    EXPECT_TRUE(dark(tree->GetBackgroundColour()));
    EXPECT_TRUE(light(tree->GetForegroundColour()));
    EXPECT_TRUE(dark(statusBar->GetBackgroundColour()));
    ASSERT_NE(child->GetThumbnails(), nullptr);
    EXPECT_TRUE(dark(child->GetThumbnails()->GetBackgroundColour()));
    EXPECT_TRUE(light(child->GetThumbnails()->GetForegroundColour()));
    EXPECT_TRUE(dark(frame->GetNotebook()->GetBackgroundColour()));
    // Every GTK control, the menu bar's too, follows the toolkit's dark variant.
    EXPECT_TRUE(IsDarkToolkitThemePreferred());
    for (wxWindow* strip : tabStrips)
        EXPECT_TRUE(dark(strip->GetBackgroundColour()));
    // A document opened under the look takes it too.
    CChildFrame* second = frame->OpenDocument(StudyPath() + L"/alpha2.dcm");
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(dark(second->GetBrowser()->GetTree()->GetBackgroundColour()));

    wxColour dialogBackground;
    wxColour labelText;
    bool found = false;
    DriveModal<bool>(
        "AboutDlg",
        [&](wxDialog& dialog) {
            dialogBackground = dialog.GetBackgroundColour();
            if (wxWindow* version = wxWindow::FindWindowByName("version", &dialog))
                labelText = version->GetForegroundColour();
        },
        [&] { return frame->BuildRouter().ExecuteIfEnabled(ID_APP_ABOUT); }, found);
    ASSERT_TRUE(found);
    EXPECT_TRUE(dark(dialogBackground));
    EXPECT_TRUE(light(labelText));

    ASSERT_TRUE(frame->BuildRouter().ExecuteIfEnabled(174));
    EXPECT_EQ(statusBar->GetBackgroundColour(), systemStatusBar);
    EXPECT_EQ(tree->GetBackgroundColour(), systemTree);
    EXPECT_FALSE(IsDarkToolkitThemePreferred());
}

TEST_F(ViewerAppTest, OnePathOneTabAndRecentFiles) {
    CMainFrame* frame = Start();
    ASSERT_NE(frame, nullptr);
    const std::wstring file = StudyPath() + L"/alpha3.dcm";
    EXPECT_TRUE(App().OpenDocumentFile(file));
    EXPECT_TRUE(App().OpenDocumentFile(file));
    EXPECT_EQ(frame->GetNotebook()->GetPageCount(), 1u);
    ASSERT_FALSE(App().GetRecentFiles().empty());
    EXPECT_EQ(App().GetRecentFiles().front(), file);
    // A folder given without its separator is scanned.
    EXPECT_TRUE(App().OpenDocumentFile(StudyPath()));
    EXPECT_EQ(frame->GetNotebook()->GetPageCount(), 2u);
    EXPECT_EQ(App().GetRecentFiles().front(), StudyPath() + L"/");
    // A file that does not open adds no tab.
    EXPECT_FALSE(App().OpenDocumentFile(StudyPath() + L"/missing.dcm"));
    EXPECT_EQ(frame->GetNotebook()->GetPageCount(), 2u);
    EXPECT_FALSE(messages.messages.empty());
    EXPECT_TRUE(frame->CloseAllDocuments());
    // The menu without a document comes with the next idle pass.
    EXPECT_TRUE(PumpUntil([frame] { return frame->GetMenuBar()->GetMenuCount() == 4u; }));
}

// The value under the cursor belongs to one viewport of one document: switching either clears it.
TEST_F(ViewerAppTest, SwitchingTheDocumentOrTheViewportClearsThePixelValue) {
    CMainFrame* frame = Start();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(App().OpenDocumentFile(StudyPath() + L"/alpha3.dcm"));
    CChildFrame* file = frame->GetActiveChild();
    ASSERT_TRUE(App().OpenDocumentFile(StudyPath()));
    CChildFrame* folder = frame->GetActiveChild();
    ASSERT_TRUE(file && folder && file != folder);
    CVLStatusBar* bar = frame->GetVLStatusBar();
    auto pixelText = [bar] { return bar->GetStatusText(CVLStatusBar::FIELD_PIXEL); };
    frame->UpdateStatusPanes();

    folder->ShowPixelValue(L"X: 3 Y: 4 Val: 1971.56");
    frame->UpdateStatusPanes();
    EXPECT_EQ(pixelText(), "X: 3 Y: 4 Val: 1971.56") << "kept while its viewport stays active";
    frame->ActivateDocument(file);
    frame->UpdateStatusPanes();
    EXPECT_EQ(pixelText(), "");

    frame->ActivateDocument(folder);
    folder->GetDocument()->SetLayoutShape(LayoutShape::OneByTwo, false);
    frame->UpdateStatusPanes();
    folder->ShowPixelValue(L"X: 5 Y: 6 Val: 12");
    frame->UpdateStatusPanes();
    EXPECT_EQ(pixelText(), "X: 5 Y: 6 Val: 12");
    ASSERT_TRUE(folder->GetDocument()->ActivateViewport(1));
    frame->UpdateStatusPanes();
    EXPECT_EQ(pixelText(), "");
}

// An object that cannot be shown says why in the view, and the idle passes do not read it again.
TEST_F(ViewerAppTest, ObjectThatCannotBeShownSaysWhyAndStaysIdle) {
    // A report that sorts first, so the folder would open on it.
    CSyntheticImage report;
    report.patientName = "Aardvark^Ann";
    report.patientId = "A0";
    report.modality = "SR";
    report.sopClassUid = "1.2.840.10008.5.1.4.1.1.88.33";
    report.rows = report.columns = 4;
    const std::string reportPath = study.File("aardvark-report.dcm");
    ASSERT_TRUE(WriteSyntheticImage(report, reportPath));
    {
        DcmFileFormat file;
        ASSERT_TRUE(file.loadFile(reportPath.c_str()).good());
        delete file.getDataset()->remove(DCM_PixelData);
        ASSERT_TRUE(file.saveFile(reportPath.c_str(), EXS_LittleEndianExplicit).good());
    }
    CMainFrame* frame = Start({StudyPath()});
    ASSERT_NE(frame, nullptr);
    CChildFrame* child = frame->GetActiveChild();
    ASSERT_NE(child, nullptr);
    CVelmoraDoc* document = child->GetDocument();

    // The folder opens on its first image that can be shown.
    ASSERT_NE(document->GetCurrentDicomImage(), nullptr);
    EXPECT_EQ(document->GetCurrentDicomImage()->GetName(), L"alpha1.dcm");

    auto* tree = dynamic_cast<wxTreeCtrl*>(wxWindow::FindWindowByName("DicomBrowserTree", child));
    ASSERT_NE(tree, nullptr);
    wxTreeItemId reportNode;
    std::function<void(const wxTreeItemId&)> find = [&](const wxTreeItemId& node) {
        if (tree->GetItemText(node) == "aardvark-report.dcm")
            reportNode = node;
        wxTreeItemIdValue inner;
        for (auto item = tree->GetFirstChild(node, inner); item.IsOk();
             item = tree->GetNextChild(node, inner))
            find(item);
    };
    find(tree->GetRootItem());
    ASSERT_TRUE(reportNode.IsOk());
    tree->SelectItem(reportNode);
    CVelmoraView* view = child->GetView();
    ASSERT_TRUE(PumpUntil([&] { return !view->GetCannotShowReason().empty(); }));
    EXPECT_EQ(view->GetCannotShowReason(), L"No pixel data (Structured Report)");
    EXPECT_EQ(document->GetPlaneText(), L"");

    // The series thumbnails read their files in the background; they are done first.
    ASSERT_TRUE(PumpUntil([&] { return child->GetThumbnails()->IsComplete(); }));
    // Idle passes (status panes, menus) look at the image many times; none reads its file again.
    const unsigned long reads = CDCMImageObject::GetFileReadCount();
    for (int pass = 0; pass < 100; ++pass) {
        wxTheApp->ProcessIdle();
        wxTheApp->Yield(true);
    }
    EXPECT_EQ(CDCMImageObject::GetFileReadCount(), reads);
    // And the loop settles: no idle pass keeps asking for another.
    EXPECT_TRUE(PumpUntil([] { return !wxTheApp->ProcessIdle(); }));
}

} // namespace

namespace {

TEST(VLStatusBarTest, ZoomPaneSliderAndProgress) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "status", wxDefaultPosition, wxSize(900, 300));
    auto* bar = new CVLStatusBar(frame);
    frame->SetStatusBar(bar);
    frame->Show();
    EXPECT_TRUE(PumpUntil([bar] { return bar->IsShownOnScreen() && bar->GetSize().x > 800; }));
    const struct {
        float zoom;
        int slider;
        const char* pane;
    } cases[] = {{1.5f, 150, "150%"}, {0.333f, 33, "33%"}, {1.5625f, 156, "156%"}, {5.0f, 400, "500%"}};
    for (const auto& c : cases) {
        bar->ShowZoom(c.zoom);
        EXPECT_EQ(bar->GetZoomSlider()->GetValue(), c.slider) << c.zoom;
        EXPECT_EQ(bar->GetStatusText(CVLStatusBar::FIELD_ZOOM), c.pane) << c.zoom;
    }
    // A scan reports through CProgress: the bar appears, follows and goes.
    {
        CScopedProgressHost installed(bar);
        CProgress progress(0, 1000);
        progress.Start();
        EXPECT_TRUE(bar->IsProgressShown());
        for (int i = 0; i < 250; ++i)
            progress.StepIt();
        EXPECT_EQ(bar->GetProgressBar()->GetValue(), 250);
        progress.ExtendRange(1000);
        EXPECT_EQ(bar->GetProgressBar()->GetRange(), 2000);
    }
    EXPECT_FALSE(bar->IsProgressShown());
    EXPECT_TRUE(DestroyAndWait(frame));
}

} // namespace

namespace {

// Answers the modal dialogs without showing them: Yes to a question, Cancel to a file dialog.
class CDialogAnswers : public wxModalDialogHook {
public:
    CDialogAnswers() { Register(); }
    ~CDialogAnswers() override { Unregister(); }
    int Enter(wxDialog* dialog) override {
        if (dynamic_cast<wxMessageDialogBase*>(dialog)) {
            asked.push_back("question");
            return wxID_YES;
        }
        if (dynamic_cast<wxFileDialogBase*>(dialog)) {
            asked.push_back("file");
            return wxID_CANCEL;
        }
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}
    std::vector<std::string> asked;
};

} // namespace

TEST_F(ViewerAppTest, TheClosePromptsYesNeverWritesOverTheSource) {
    const std::string source = study.File("alpha1.dcm");
    const std::string before = ReadBytes(source);
    const size_t files = static_cast<size_t>(std::distance(std::filesystem::directory_iterator(study.Path()),
                                                           std::filesystem::directory_iterator()));
    CMainFrame* frame = Start({Utf8ToWide(source)});
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->GetNotebook()->GetPageCount(), 1u);
    CChildFrame* child = frame->GetActiveChild();
    ASSERT_NE(child, nullptr);
    ASSERT_TRUE(frame->BuildRouter().ExecuteIfEnabled(ID_FLIP_HORIZONTAL));
    ASSERT_TRUE(child->GetDocument()->IsModified());

    {
        // Yes opens Save As; cancelling it cancels the close, and so the exit.
        CDialogAnswers answers;
        EXPECT_FALSE(frame->CloseDocument(child));
        EXPECT_FALSE(frame->CloseAllDocuments());
        EXPECT_EQ(answers.asked, (std::vector<std::string>{"question", "file", "question", "file"}));
    }
    EXPECT_EQ(frame->GetNotebook()->GetPageCount(), 1u);
    EXPECT_EQ(ReadBytes(source), before);
    EXPECT_EQ(static_cast<size_t>(std::distance(std::filesystem::directory_iterator(study.Path()),
                                                std::filesystem::directory_iterator())),
              files);
    child->GetDocument()->SetModifiedFlag(false); // the tear-down closes without a question
}

TEST_F(ViewerAppTest, PresetListShowsTheMatchingPresetOrNothing) {
    CMainFrame* frame = Start({StudyPath()});
    ASSERT_NE(frame, nullptr);
    CWindowLevelPresets& presets = GetSettings()->GetPresets();
    // The process-wide presets go back as they were after the test.
    struct CRestorePresets {
        CWindowLevelPresets& presets;
        std::vector<CWindowLevelPreset> saved;
        ~CRestorePresets() {
            presets.ClearPresets();
            for (const auto& preset : saved)
                presets.AddPreset(preset.name, preset.center, preset.width);
        }
    } restore{presets, {}};
    for (size_t i = 0; i < presets.GetPresetCount(); ++i)
        restore.saved.push_back(presets.GetPreset(i));
    presets.ClearPresets();
    presets.AddPreset(L"Test preset", 1000, 500);
    frame->RefillPresetCombo();
    wxComboBox* combo = frame->GetPresetCombo();
    ASSERT_NE(combo, nullptr);
    auto shows = [&](const wxString& text) {
        return PumpUntil([&] {
            frame->UpdateStatusPanes();
            return combo->GetValue() == text;
        });
    };
    // The slices carry their own window: "Default".
    EXPECT_TRUE(shows("Default")) << combo->GetValue();
    const CCommandRouter router = frame->BuildRouter();
    ASSERT_TRUE(router.ExecuteIfEnabled(ID_PRESET_FIRST));
    EXPECT_TRUE(shows("Test preset")) << combo->GetValue();
    // The minimum-maximum window matches no preset: the text is empty, not the last preset.
    ASSERT_TRUE(router.ExecuteIfEnabled(ID_WINDOW_AUTO));
    EXPECT_TRUE(shows("")) << combo->GetValue();
    ASSERT_TRUE(router.ExecuteIfEnabled(ID_WINDOW_DEFAULT));
    EXPECT_TRUE(shows("Default")) << combo->GetValue();
}

namespace {

// A file URI as a file manager puts it on the clipboard for a drop: every byte outside the
// unreserved characters and '/' escaped.
std::string FileUri(const std::string& path) {
    std::string uri = "file://";
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof(escaped), "%%%02X", c);
            uri += escaped;
        }
    }
    return uri;
}

// A DICOM file whose name holds a Latin-1 byte, as on an old CD: not valid UTF-8. `subfolder`, when
// given, is made first.
std::string WriteLatin1NamedFile(const CTestFolder& folder, const std::string& subfolder = "") {
    CSyntheticImage image;
    image.patientName = "Latin^Name";
    image.rows = image.columns = 32;
    if (!subfolder.empty())
        std::filesystem::create_directories(folder.File(subfolder));
    const std::string path = folder.File(subfolder.empty() ? "caf\xe9.dcm" : subfolder + "/caf\xe9.dcm");
    EXPECT_TRUE(WriteSyntheticImage(image, path));
    return path;
}

} // namespace

TEST_F(ViewerAppTest, DroppedFileWhoseNameIsNotUtf8Opens) {
    const std::string path = WriteLatin1NamedFile(study);
    CMainFrame* frame = Start();
    ASSERT_NE(frame, nullptr);
    // The drop as GTK delivers it: a URI list that wx decodes with its file-name converter.
    wxFileDataObject dropped;
    const std::string uris = FileUri(path) + "\r\n";
    ASSERT_TRUE(dropped.SetData(uris.size() + 1, uris.c_str()));
    ASSERT_EQ(dropped.GetFilenames().size(), 1u);
    auto* target = dynamic_cast<wxFileDropTarget*>(frame->GetDropTarget());
    ASSERT_NE(target, nullptr);
    EXPECT_TRUE(target->OnDropFiles(0, 0, dropped.GetFilenames()));
    EXPECT_TRUE(messages.messages.empty()) << WideToUtf8(ReplaceEscapedBytes(messages.messages.front()));
    CChildFrame* child = frame->FindDocument(PathToWide(path));
    ASSERT_NE(child, nullptr);
    CDCMImageObject* image = child->GetDocument()->GetCurrentDicomImage();
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->EnsureLoaded()) << WideToUtf8(ReplaceEscapedBytes(image->GetLoadFailure()));
    EXPECT_EQ(WideToUtf8(image->GetFilePath()), path);
}

// The grid chosen last is the next document's and the menu shows it; the demo still opens on its
// reading layout, and leaves that choice alone.
TEST_F(ViewerAppTest, LayoutChoiceIsRememberedButTheDemoOpensOnItsReadingLayout) {
    struct CResetLayout {
        ~CResetLayout() { RememberLayoutShape(LayoutShape::Single); }
    } reset;
    CMainFrame* frame = Start({StudyPath()});
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(frame->BuildRouter().ExecuteIfEnabled(ID_LAYOUT_1X2));
    frame->DoMenuUpdates();
    wxMenuItem* oneByTwo = frame->GetMenuBar()->FindItem(ToWxId(ID_LAYOUT_1X2));
    wxMenuItem* single = frame->GetMenuBar()->FindItem(ToWxId(ID_LAYOUT_1X1));
    ASSERT_TRUE(oneByTwo && single);
    EXPECT_TRUE(oneByTwo->IsChecked());
    EXPECT_FALSE(single->IsChecked());
    frame->CloseAllDocuments();
    App().ExitInstance();
    EXPECT_TRUE(DestroyAndWait(frame));

    frame = Start({L"-demo"});
    ASSERT_NE(frame, nullptr);
    CChildFrame* child = frame->GetActiveChild();
    ASSERT_NE(child, nullptr);
    CViewportLayout& layout = child->GetDocument()->GetLayout();
    EXPECT_EQ(layout.GetShape(), LayoutShape::TwoByTwo);
    EXPECT_TRUE(layout.IsSyncEnabled());
    EXPECT_EQ(layout.GetActive(), 0u);
    const wchar_t* expected[] = {L"Axial 3mm", L"Coronal 5mm", L"Sagittal 5mm", L"Axial 3mm"};
    for (size_t i = 0; i < 4; ++i) {
        ASSERT_NE(layout.GetViewport(i).series, nullptr) << i;
        EXPECT_EQ(layout.GetViewport(i).series->GetSeriesDescription(), expected[i]) << i;
    }
    EXPECT_NE(layout.GetViewport(0).series, layout.GetViewport(3).series) << "current and prior";
    EXPECT_EQ(GetDefaultLayoutShape(), LayoutShape::OneByTwo);
    EXPECT_EQ(child->GetView()->GetViewportRect(3).GetBottomRight(),
              wxPoint(child->GetView()->GetClientSize().x - 1, child->GetView()->GetClientSize().y - 1));
}

namespace {

// Clicks the status bar's Cancel button as a click delivers it; whether the waited task took it.
bool ClickCancel(CVLStatusBar& bar, CWindowTaskWaiter& waiter) {
    wxCommandEvent click(wxEVT_BUTTON, bar.GetCancelButton()->GetId());
    click.SetEventObject(bar.GetCancelButton());
    bar.GetCancelButton()->ProcessWindowEvent(click);
    return waiter.GetWaiting() && waiter.GetWaiting()->GetControl().IsCancelled();
}

} // namespace

// A folder scan runs off the window's thread: the window's timers run meanwhile, the gauge and the
// Cancel button show, and Cancel opens the files found before it, in order.
TEST_F(ViewerAppTest, ScanKeepsTheWindowAliveAndCancelOpensWhatWasFound) {
    CTestFolder big;
    const int files = 2000;
    CSyntheticImage slice;
    slice.rows = slice.columns = 4;
    for (int i = 1; i <= files; ++i) {
        slice.instanceNumber = i;
        ASSERT_TRUE(WriteSyntheticImage(slice, big.File("IM" + std::to_string(i))));
    }
    CMainFrame* frame = Start();
    ASSERT_NE(frame, nullptr);
    auto* waiter = dynamic_cast<CWindowTaskWaiter*>(GetTaskWaitHost());
    ASSERT_NE(waiter, nullptr);
    waiter->SetQuickMilliseconds(0); // the window's loop runs however fast the scan is
    CVLStatusBar* bar = frame->GetVLStatusBar();

    int ticksDuringScan = 0;
    bool gaugeShown = false;
    bool cancelled = false;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (!waiter->GetWaiting() || cancelled)
            return;
        ++ticksDuringScan;
        gaugeShown = bar->IsProgressShown() && bar->GetCancelButton()->IsShown();
        // Cancelled once some files are in: what was found opens.
        if (waiter->GetWaiting()->GetControl().GetPos() == 0)
            return;
        cancelled = ClickCancel(*bar, *waiter);
    });
    timer.Start(10);
    const std::wstring path = Utf8ToWide(big.Path().string()) + L"/";
    const bool opened = App().OpenDocumentFile(path);
    timer.Stop();

    EXPECT_GT(ticksDuringScan, 0);
    EXPECT_TRUE(gaugeShown);
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(bar->IsProgressShown());
    EXPECT_FALSE(bar->GetCancelButton()->IsShown());
    EXPECT_EQ(waiter->GetWaiting(), nullptr);
    ASSERT_TRUE(opened);
    CChildFrame* child = frame->FindDocument(path);
    ASSERT_NE(child, nullptr);
    auto* container = dynamic_cast<CDicomContainer*>(child->GetDocument()->GetRoot().get());
    ASSERT_NE(container, nullptr);
    CDicomSeries* series = container->GetPatient(0)->GetStudy(0)->GetSeries(0);
    for (size_t i = 0; i < series->GetImageCount(); ++i)
        ASSERT_EQ(series->GetImage(i, false)->GetName(), L"IM" + std::to_wstring(i + 1));
    EXPECT_LT(series->GetImageCount(), static_cast<size_t>(files));
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_TRUE(PumpUntil([&] { return child->GetView() && !child->GetView()->IsPictureDirty(); }));
}

// Picture and video exports run off the window's thread: the window's timers run meanwhile, and Cancel
// keeps what was written before it, each picture whole and the video finished with its frames.
TEST_F(ViewerAppTest, ExportsKeepTheWindowAliveAndCancelKeepsWhatWasWritten) {
    CTestFolder big;
    const int files = 150;
    CSyntheticImage slice;
    slice.rows = slice.columns = 256;
    // Four frames an image, each written apart: the whole export takes far longer than any pause of
    // the window's thread before its first tick, so Cancel always lands while there is work left.
    const int framesPerImage = 4;
    slice.frames = framesPerImage;
    const int frames = files * framesPerImage;
    std::filesystem::create_directories(big.File("in"));
    for (int i = 1; i <= files; ++i) {
        slice.instanceNumber = i;
        ASSERT_TRUE(WriteSyntheticImage(slice, big.File("in/IM" + std::to_string(i))));
    }
    CMainFrame* frame = Start();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(App().OpenDocumentFile(Utf8ToWide(big.File("in")) + L"/"));
    CChildFrame* child = frame->GetActiveChild();
    ASSERT_NE(child, nullptr);
    auto* waiter = dynamic_cast<CWindowTaskWaiter*>(GetTaskWaitHost());
    ASSERT_NE(waiter, nullptr);
    waiter->SetQuickMilliseconds(0);
    CVLStatusBar* bar = frame->GetVLStatusBar();

    CFakeDialogService dialogs;
    dialogs.pictureChoice.source = EXPORT_ALL_PATIENTS;
    dialogs.pictureChoice.destination = Utf8ToWide(big.File("out"));
    dialogs.pictureChoice.extension = L".png";
    dialogs.pictureChoice.subFolders = false;
    dialogs.videoChoice.source = EXPORT_ALL_PATIENTS;
    dialogs.videoChoice.outputFile = Utf8ToWide(big.File("video.avi"));
    const CCommandRouter router = frame->BuildRouter();
    for (unsigned command : {ID_EXPORT_PICTURE, ID_EXPORT_VIDEO}) {
        SCOPED_TRACE(command == ID_EXPORT_PICTURE ? "pictures" : "video");
        int ticksDuringExport = 0;
        bool cancelled = false;
        wxTimer timer;
        timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (!waiter->GetWaiting() || cancelled)
                return;
            ++ticksDuringExport;
            if (waiter->GetWaiting()->GetControl().GetPos() < 3)
                return;
            cancelled = ClickCancel(*bar, *waiter);
        });
        timer.Start(5);
        messages.messages.clear();
        EXPECT_TRUE(router.ExecuteIfEnabled(command));
        timer.Stop();

        EXPECT_GT(ticksDuringExport, 0);
        EXPECT_TRUE(cancelled);
        EXPECT_EQ(waiter->GetWaiting(), nullptr);
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_NE(messages.messages[0].find(L"cancelled"), std::wstring::npos)
            << WideToUtf8(messages.messages[0]);
    }
    // After the scan and two exports the bar still holds its one Cancel button, hidden.
    int cancelButtons = 0;
    for (wxWindow* control : bar->GetChildren())
        cancelButtons += control->GetName() == "CancelProgress";
    EXPECT_EQ(cancelButtons, 1);
    EXPECT_FALSE(bar->GetCancelButton()->IsShown());

    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(big.File("out")))
        written.push_back(entry.path().filename().string());
    EXPECT_GE(written.size(), static_cast<size_t>(3 * framesPerImage));
    EXPECT_LT(written.size(), static_cast<size_t>(frames));
    for (const std::string& name : written)
        EXPECT_TRUE(LoadPicture(big.File("out/" + name)).IsOk()) << name;

    // "N frames written; cancelled", and a finished file: its RIFF size covers the whole file.
    int framesWritten = 0;
    EXPECT_EQ(std::swscanf(messages.messages[0].c_str(), L"Export is failed\n%d frames written; cancelled",
                           &framesWritten),
              1)
        << WideToUtf8(messages.messages[0]);
    EXPECT_GE(framesWritten, 3 * framesPerImage);
    EXPECT_LT(framesWritten, frames);
    const std::string video = ReadBytes(big.File("video.avi"));
    ASSERT_GT(video.size(), 8u);
    EXPECT_EQ(video.substr(0, 4), "RIFF");
    uint32_t riffSize = 0;
    std::memcpy(&riffSize, video.data() + 4, 4);
    EXPECT_EQ(riffSize + 8u, video.size());
}

// The file dialogs hand over names through wx's file-name converter, as drops do; a dialog kept
// from showing returns no name under GTK, so the conversion is checked on its own.
TEST(WxPaths, NamesThatAreNotUtf8KeepTheirBytesBothWays) {
    for (const std::string& bytes :
         {std::string("/tmp/caf\xe9.dcm"), std::string("/data/ann\xe9\x65/\xff\xfe"),
          std::string("/data/caf\xc3\xa9.dcm"), std::string("relative/name")}) {
        const wxString fromDialog(bytes.c_str(), *wxConvFileName);
        const std::wstring path = PathFromWx(fromDialog);
        EXPECT_EQ(WideToUtf8(path), bytes);
        EXPECT_EQ(PathToWx(path), fromDialog);
    }
    EXPECT_EQ(PathFromWx(wxString()), L"");
}

namespace {

// Records the names of the modal dialogs that open, and of the folder a file dialog opens in;
// answers each with Cancel without showing it.
class CDialogRecorder : public wxModalDialogHook {
public:
    CDialogRecorder() { Register(); }
    ~CDialogRecorder() override { Unregister(); }
    int Enter(wxDialog* dialog) override {
        if (auto* file = dynamic_cast<wxFileDialogBase*>(dialog))
            fileFolders.push_back(file->GetDirectory());
        else
            names.push_back(dialog->GetName());
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
    std::vector<wxString> names;
    std::vector<wxString> fileFolders;
};

} // namespace

// The status bar says what a command does while its menu item or tool-bar button is under the
// pointer, whatever menu it is in; the zoom pane says what a click does and opens the zoom dialog.
TEST_F(ViewerAppTest, StatusBarPromptsAndTheZoomPane) {
    CMainFrame* frame = Start({StudyPath()});
    ASSERT_NE(frame, nullptr);
    CVLStatusBar* statusBar = frame->GetVLStatusBar();
    for (unsigned id :
         {unsigned(ID_FILE_OPEN), unsigned(ID_FILE_SAVE_AS), unsigned(ID_COPY_IMAGE),
          unsigned(ID_VIEW_OVERLAY), unsigned(ID_NEXT_IMAGE), unsigned(ID_FLIP_HORIZONTAL),
          unsigned(ID_WINDOW_AUTO), unsigned(ID_BLUR), unsigned(ID_DILATION), unsigned(ID_MEASURE_DISTANCE),
          unsigned(ID_PREFERENCES), unsigned(ID_WINDOW_CASCADE), unsigned(ID_APP_ABOUT)}) {
        wxMenuEvent highlight(wxEVT_MENU_HIGHLIGHT, ToWxId(id));
        highlight.SetEventObject(frame);
        frame->ProcessWindowEvent(highlight);
        EXPECT_EQ(statusBar->GetStatusText(CVLStatusBar::FIELD_MESSAGE).ToStdWstring(),
                  FindCommand(id)->statusText)
            << id;
    }
    EXPECT_EQ(FindCommand(ID_BLUR)->statusText, L"Apply standard blur filter on current image");

    // A tool-bar button under the pointer, and the text before it back when the pointer leaves.
    statusBar->SetStatusText("before", CVLStatusBar::FIELD_MESSAGE);
    wxAuiToolBar* shapes = frame->GetToolbar(L"Shape Toolbar");
    ASSERT_NE(shapes, nullptr);
    const wxRect button = shapes->GetToolRect(ToWxId(ID_MEASURE_ANGLE));
    ASSERT_FALSE(button.IsEmpty());
    wxMouseEvent over(wxEVT_MOTION);
    over.SetPosition(button.GetPosition() + wxPoint(button.width / 2, button.height / 2));
    shapes->ProcessWindowEvent(over);
    EXPECT_EQ(statusBar->GetStatusText(CVLStatusBar::FIELD_MESSAGE).ToStdWstring(), L"Measure an angle");
    wxMouseEvent leave(wxEVT_LEAVE_WINDOW);
    shapes->ProcessWindowEvent(leave);
    EXPECT_EQ(statusBar->GetStatusText(CVLStatusBar::FIELD_MESSAGE), "before");

    // The zoom pane: its prompt under the pointer, the Custom Zoom dialog on a click.
    const wxRect pane = statusBar->GetZoomPaneRect();
    const wxPoint middle = pane.GetPosition() + wxPoint(pane.width / 2, pane.height / 2);
    wxMouseEvent overPane(wxEVT_MOTION);
    overPane.SetPosition(middle);
    statusBar->ProcessWindowEvent(overPane);
    EXPECT_EQ(statusBar->GetStatusText(CVLStatusBar::FIELD_MESSAGE),
              L"Zoom level. Click to open Zoom dialog box");
    CDialogRecorder dialogs;
    wxMouseEvent click(wxEVT_LEFT_DOWN);
    click.SetPosition(middle);
    statusBar->ProcessWindowEvent(click);
    EXPECT_TRUE(PumpUntil([&] { return !dialogs.names.empty(); }));
    EXPECT_EQ(dialogs.names, std::vector<wxString>{"CustomZoomDlg"});

    // The buttons at the slider's ends step the zoom by a tenth.
    CVelmoraView* view = frame->GetActiveChild()->GetView();
    const int before = statusBar->GetZoomSlider()->GetValue();
    wxMouseEvent press(wxEVT_LEFT_DOWN);
    statusBar->GetZoomInButton()->ProcessWindowEvent(press);
    EXPECT_NEAR(statusBar->GetZoomSlider()->GetValue(), before + 10, 1);
    EXPECT_NEAR(view->GetMapping().GetZoom(), (before + 10) / 100.0f, 0.011f);
    statusBar->GetZoomOutButton()->ProcessWindowEvent(press);
    statusBar->GetZoomOutButton()->ProcessWindowEvent(press);
    EXPECT_NEAR(statusBar->GetZoomSlider()->GetValue(), before - 10, 2);
    EXPECT_NEAR(view->GetMapping().GetZoom(), (before - 10) / 100.0f, 0.021f);
}

// Save As opens beside the image's file; after a save the status bar says where the file went and
// the tab is named after the saved document.
TEST_F(ViewerAppTest, SaveStartsBesideTheSourceAndSaysWhereTheFileWent) {
    CMainFrame* frame = Start({StudyPath() + L"/alpha2.dcm"});
    ASSERT_NE(frame, nullptr);
    CChildFrame* child = frame->GetActiveChild();
    ASSERT_NE(child, nullptr);
    {
        CDialogRecorder dialogs;
        frame->BuildRouter().ExecuteIfEnabled(ID_FILE_SAVE_AS);
        ASSERT_EQ(dialogs.fileFolders.size(), 1u);
        EXPECT_EQ(wxFileName::DirName(dialogs.fileFolders[0]).GetPath(),
                  wxFileName::DirName(study.Path().string()).GetPath());
    }
    const std::wstring target = Utf8ToWide(home.File("alpha2-edited.dcm"));
    ASSERT_TRUE(child->GetDocument()->DoSave(target, true));
    EXPECT_TRUE(PumpUntil([&] {
        return frame->GetVLStatusBar()->GetStatusText(CVLStatusBar::FIELD_MESSAGE).ToStdWstring() ==
               L"Saved to " + target;
    }));
    const int page = frame->GetNotebook()->GetPageIndex(child);
    EXPECT_EQ(frame->GetNotebook()->GetPageText(static_cast<size_t>(page)), "alpha2-edited.dcm");
}

// The overlay shows the frame of a multi-frame image beside its place in the series.
TEST_F(ViewerAppTest, OverlayNamesTheFrameOfAMultiFrameImage) {
    CMainFrame* frame = Start({StudyPath() + L"/beta-run.dcm"});
    ASSERT_NE(frame, nullptr);
    CVelmoraDoc* document = frame->GetActiveChild()->GetDocument();
    EXPECT_EQ(document->GetLayout().PositionText(0), L"Image 1 / 1  Frame 1 / 12");
    ASSERT_TRUE(frame->BuildRouter().ExecuteIfEnabled(ID_NEXT_PLANE));
    EXPECT_EQ(document->GetLayout().PositionText(0), L"Image 1 / 1  Frame 2 / 12");
    frame->CloseAllDocuments();
    ASSERT_NE(frame->OpenDocument(StudyPath() + L"/alpha1.dcm"), nullptr);
    const std::wstring single = frame->GetActiveChild()->GetDocument()->GetLayout().PositionText(0);
    EXPECT_EQ(single.find(L"Frame"), std::wstring::npos) << WideToUtf8(single);
}

// "Windows...": the open documents, one activated from the list, one closed from it.
TEST_F(ViewerAppTest, WindowsDialogActivatesAndClosesDocuments) {
    CMainFrame* frame = Start({StudyPath() + L"/alpha1.dcm"});
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(frame->OpenDocument(StudyPath() + L"/alpha2.dcm"), nullptr);
    ASSERT_EQ(frame->GetNotebook()->GetPageCount(), 2u);
    CWindowsDlg dialog(frame);
    wxListBox* list = dialog.GetList();
    ASSERT_EQ(list->GetCount(), 2u);
    EXPECT_EQ(list->GetString(0), "alpha1.dcm");
    EXPECT_TRUE(list->IsSelected(1)); // the active one
    list->DeselectAll();
    list->SetSelection(0);
    dialog.CloseChosen();
    EXPECT_EQ(frame->GetNotebook()->GetPageCount(), 1u);
    ASSERT_EQ(list->GetCount(), 1u);
    EXPECT_EQ(list->GetString(0), "alpha2.dcm");

    // The tool bars' right-click menu: every bar and Customize...
    std::unique_ptr<wxMenu> menu(frame->BuildToolbarMenu());
    EXPECT_EQ(menu->GetMenuItemCount(), 8u + 2u);
    EXPECT_TRUE(menu->FindItemByPosition(0)->IsChecked());
    EXPECT_EQ(menu->FindItemByPosition(9)->GetItemLabelText(), "Customize...");
}
