/*
 * Drives the series thumbnail strip inside the running application. The fixture writes a study of
 * three series, redirects user folders below a temporary home, starts the app on the study folder,
 * waits for the first child frame, and keeps its document and strip. Tests check that thumbnails
 * fill in, that a click or a dropped series changes the viewport layout and the document's current
 * object, that the strip highlight and the browser tree follow each other, and that a View command
 * hides and shows the pane. TearDown closes all documents, exits the app and waits for the main
 * frame to go.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <wx/aui/aui.h>
#include <wx/treectrl.h>

#include "GuiTestSupport.h"
#include "ScopedEnvironment.h"
#include "ScopedServices.h"
#include "TestFolder.h"
#include "app/ChildFrame.h"
#include "app/DicomBrowserControlBar.h"
#include "app/MainFrame.h"
#include "app/SeriesThumbnailStrip.h"
#include "app/SyntheticDicom.h"
#include "app/VelmoraApp.h"
#include "document/CommandIds.h"
#include "document/VelmoraDoc.h"
#include "layout/LayoutShape.h"
#include "layout/ViewportLayout.h"
#include "model/DicomSeries.h"
#include "util/Utf8.h"
#include "view/SeriesDropTarget.h"
#include "view/VelmoraView.h"

namespace {

// One patient with a CT series "Axial" of three slices, an MR series "Coronal" of two and a report
// without pixels.
void WriteStudy(const CTestFolder& folder) {
    // One description is reused and edited between series, so fields set for one series carry into
    // the next unless overwritten.
    CSyntheticImage image;
    image.patientName = "Thumb^Tina";
    image.studyInstanceUid = "1.2.826.0.1.3680043.9.7777.50";
    image.modality = "CT";
    image.seriesDescription = "Axial";
    image.seriesNumber = 1;
    image.seriesInstanceUid = "1.2.826.0.1.3680043.9.7777.50.1";
    for (int i = 1; i <= 3; ++i) {
        image.instanceNumber = i;
        ASSERT_TRUE(WriteSyntheticImage(image, folder.File("a" + std::to_string(i) + ".dcm")));
    }
    image.modality = "MR";
    image.seriesDescription = "Coronal";
    image.seriesNumber = 2;
    image.seriesInstanceUid = "1.2.826.0.1.3680043.9.7777.50.2";
    for (int i = 1; i <= 2; ++i) {
        image.instanceNumber = i;
        ASSERT_TRUE(WriteSyntheticImage(image, folder.File("b" + std::to_string(i) + ".dcm")));
    }
    image.modality = "SR";
    // The report gets its own SOP class UID and, below, loses its pixel data, so the strip has no
    // picture for it.
    image.sopClassUid = "1.2.840.10008.5.1.4.1.1.88.33";
    image.seriesDescription = "Report";
    image.seriesNumber = 3;
    image.seriesInstanceUid = "1.2.826.0.1.3680043.9.7777.50.3";
    const std::string report = folder.File("c-report.dcm");
    ASSERT_TRUE(WriteSyntheticImage(image, report));
    DcmFileFormat file;
    ASSERT_TRUE(file.loadFile(report.c_str()).good());
    // DCMTK's remove hands back the detached element to the caller, hence the delete.
    delete file.getDataset()->remove(DCM_PixelData);
    // The file is saved back over itself as explicit little endian, now without pixels.
    ASSERT_TRUE(file.saveFile(report.c_str(), EXS_LittleEndianExplicit).good());
}

class SeriesThumbnailStripTest : public ::testing::Test {
protected:
    // The study is written and user folders redirected before InitInstance, which opens the folder
    // passed after -cd.
    void SetUp() override {
        WriteStudy(study);
        environment.SetUserFoldersBelow(home.Path().string());
        ASSERT_TRUE(wxGetApp().InitInstance({L"-cd", Utf8ToWide(study.Path().string())}));
        SetMessageService(&messages);
        frame = wxGetApp().GetMainFrame();
        ASSERT_NE(frame, nullptr);
        frame->SetSize(1200, 900);
        // The child frame appears only once events run, so the loop is pumped until one is active.
        ASSERT_TRUE(PumpUntil([&] { return frame->GetActiveChild() != nullptr; }));
        child = frame->GetActiveChild();
        document = child->GetDocument();
        strip = child->GetThumbnails();
        ASSERT_NE(strip, nullptr);
    }
    // frame stays null when SetUp stopped early, and then there is nothing to tear down.
    void TearDown() override {
        if (frame) {
            frame->CloseAllDocuments();
            wxGetApp().ExitInstance();
            EXPECT_TRUE(DestroyAndWait(frame));
        }
    }
    // The cell showing the series described so.
    std::optional<size_t> CellOf(const std::wstring& description) const {
        // Linear search over the strip's cells by description; nullopt when no cell matches.
        for (size_t i = 0; i < strip->GetCount(); ++i)
            if (strip->GetThumbnail(i).description == description)
                return i;
        return std::nullopt;
    }
    CDicomSeries* SeriesOf(size_t cell) const {
        // The thumbnail holds its series as const; the cast lets tests pass it where a mutable
        // series is compared or used.
        return const_cast<CDicomSeries*>(strip->GetThumbnail(cell).series);
    }
    // A press and release of the left button in the middle of a cell.
    void Click(size_t cell) {
        // 20 pixels in from the cell's top-left stands for its middle.
        const wxPoint middle = strip->GetCellRect(cell).GetPosition() + wxPoint(20, 20);
        // Down then up, sent straight to the strip's handler, make one click without a real mouse.
        for (wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
            wxMouseEvent event(type);
            event.SetPosition(middle);
            event.SetEventObject(strip);
            strip->GetEventHandler()->ProcessEvent(event);
        }
    }

    CTestFolder study;
    CTestFolder home;
    CScopedEnvironment environment;
    CMessageRecorder messages;
    CMainFrame* frame = nullptr;
    CChildFrame* child = nullptr;
    CVelmoraDoc* document = nullptr;
    CSeriesThumbnailStrip* strip = nullptr;
};

} // namespace

TEST_F(SeriesThumbnailStripTest, FillsInTheBackgroundAndAClickShowsTheSeriesItHighlights) {
    // Thumbnails fill in the background, so the loop runs until all three cells exist and the
    // strip reports itself complete.
    ASSERT_TRUE(PumpUntil([&] { return strip->GetCount() == 3 && strip->IsComplete(); }));
    const std::optional<size_t> axial = CellOf(L"Axial"), coronal = CellOf(L"Coronal"),
                                report = CellOf(L"Report");
    ASSERT_TRUE(axial && coronal && report);
    EXPECT_TRUE(strip->GetThumbnail(*axial).picture);
    EXPECT_EQ(strip->GetThumbnail(*axial).imageCount, 3u);
    EXPECT_EQ(strip->GetThumbnail(*coronal).modality, L"MR");
    // With no pixel data the report gets no picture, only its modality as placeholder text.
    EXPECT_FALSE(strip->GetThumbnail(*report).picture);
    EXPECT_EQ(strip->GetThumbnail(*report).placeholder, L"SR");

    // The document opened on the first series: its cell is the highlighted one.
    EXPECT_EQ(strip->GetHighlighted(), axial);

    Click(*coronal);
    const Viewport& active = document->GetLayout().GetActiveViewport();
    EXPECT_EQ(active.series, SeriesOf(*coronal));
    EXPECT_EQ(active.imageIndex, 0u) << "a series shows from its first image, as in the tree";
    EXPECT_EQ(document->GetCurrentObject(), SeriesOf(*coronal)->GetImage(0, false));
    EXPECT_EQ(strip->GetHighlighted(), coronal);
    // The tree follows to the image shown.
    CDicomBrowserControlBar* browser = child->GetBrowser();
    EXPECT_EQ(browser->GetItemObject(browser->GetTree()->GetSelection()),
              SeriesOf(*coronal)->GetImage(0, false));

    // The highlight follows a choice made elsewhere: the tree picks an image of the axial series.
    ASSERT_TRUE(
        browser->SelectObject(browser->GetTree()->GetRootItem(), SeriesOf(*axial)->GetImage(2, false)));
    // The highlight follows the tree through the event loop, so it is awaited rather than checked
    // at once.
    ASSERT_TRUE(PumpUntil([&] { return strip->GetHighlighted() == axial; }));

    // The View menu's command hides and shows the pane.
    wxAuiPaneInfo& pane = wxAuiManager::GetManager(strip)->GetPane(strip);
    EXPECT_TRUE(pane.IsShown());
    // The router reports the command checked while the pane is shown; running it twice returns the
    // pane to shown.
    const CCommandRouter router = frame->BuildRouter();
    EXPECT_TRUE(router.QueryState(ID_VIEW_SERIES_THUMBNAILS).IsChecked());
    EXPECT_TRUE(router.ExecuteIfEnabled(ID_VIEW_SERIES_THUMBNAILS));
    EXPECT_FALSE(pane.IsShown());
    EXPECT_FALSE(router.QueryState(ID_VIEW_SERIES_THUMBNAILS).IsChecked());
    EXPECT_TRUE(router.ExecuteIfEnabled(ID_VIEW_SERIES_THUMBNAILS));
    EXPECT_TRUE(pane.IsShown());
}

TEST_F(SeriesThumbnailStripTest, DroppedSeriesShowsInTheViewportUnderThePointer) {
    // Only the cell count is awaited; drops need the series, not finished pictures.
    ASSERT_TRUE(PumpUntil([&] { return strip->GetCount() == 3; }));
    // Axial on the left (active), Coronal on the right.
    document->SetLayoutShape(LayoutShape::OneByTwo, false);
    // With two viewports Axial must be in the first and Coronal in the second, as the assertions
    // below require.
    CDicomSeries* axial = SeriesOf(*CellOf(L"Axial"));
    CDicomSeries* coronal = SeriesOf(*CellOf(L"Coronal"));
    const CViewportLayout& layout = document->GetLayout();
    ASSERT_EQ(layout.GetViewport(0).series, axial);
    ASSERT_EQ(layout.GetViewport(1).series, coronal);
    // A stand-in for the view's hit test: the left half is viewport 0, the right viewport 1.
    CSeriesDropTarget target(document, [](const wxPoint& point) -> std::optional<size_t> {
        // x from 0 to 199 hits a viewport and y is ignored.
        if (point.x < 0 || point.x >= 200)
            return std::nullopt;
        return point.x < 100 ? 0 : 1;
    });
    // Three drops must be refused: off every viewport, a payload naming no series, and a series
    // encoded without this document; none may change the layout.
    EXPECT_FALSE(target.DropSeries(wxPoint(300, 10), EncodeSeriesDrag(document, coronal)))
        << "outside every viewport";
    EXPECT_FALSE(target.DropSeries(wxPoint(10, 10), "0:0")) << "names no series of the document";
    EXPECT_FALSE(target.DropSeries(wxPoint(10, 10), EncodeSeriesDrag(nullptr, coronal)))
        << "a series of another document";
    EXPECT_EQ(layout.GetViewport(0).series, axial);

    // Onto the active viewport: it shows the series from its first image, and the strip follows.
    ASSERT_TRUE(target.DropSeries(wxPoint(10, 10), EncodeSeriesDrag(document, coronal)));
    EXPECT_EQ(layout.GetViewport(0).series, coronal);
    EXPECT_EQ(layout.GetViewport(0).imageIndex, 0u);
    EXPECT_EQ(document->GetCurrentObject(), coronal->GetImage(0, false));
    EXPECT_EQ(strip->GetHighlighted(), CellOf(L"Coronal"));

    // Onto the other one: that viewport shows it and becomes the active one.
    ASSERT_TRUE(target.DropSeries(wxPoint(150, 10), EncodeSeriesDrag(document, axial)));
    EXPECT_EQ(layout.GetViewport(1).series, axial);
    EXPECT_EQ(layout.GetActive(), 1u);
    EXPECT_EQ(document->GetCurrentObject(), axial->GetImage(0, false));
    EXPECT_EQ(strip->GetHighlighted(), CellOf(L"Axial"));
}

// The view carries the drop target, hit-testing with its own viewport cells.
TEST_F(SeriesThumbnailStripTest, ViewTakesSeriesDropsInItsViewportCells) {
    ASSERT_TRUE(PumpUntil([&] { return strip->GetCount() == 3; }));
    document->SetLayoutShape(LayoutShape::OneByTwo, false);
    CVelmoraView* view = child->GetView();
    // The view's drop target must be a CSeriesDropTarget; the cast gives null for any other kind.
    auto* target = dynamic_cast<CSeriesDropTarget*>(view->GetDropTarget());
    ASSERT_NE(target, nullptr);
    // Viewport rectangles exist only after the view has laid out, so the loop runs until the right
    // one has width.
    ASSERT_TRUE(PumpUntil([&] { return view->GetViewportRect(1).GetWidth() > 0; }));
    CDicomSeries* axial = SeriesOf(*CellOf(L"Axial"));
    const wxRect right = view->GetViewportRect(1);
    // Dropping at the centre of viewport 1 goes through the view's own hit test instead of a
    // hand-written one.
    ASSERT_TRUE(target->DropSeries(wxPoint(right.x + right.width / 2, right.y + right.height / 2),
                                   EncodeSeriesDrag(document, axial)));
    EXPECT_EQ(document->GetLayout().GetViewport(1).series, axial);
    EXPECT_EQ(document->GetLayout().GetActive(), 1u);
}
