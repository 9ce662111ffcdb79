/*
 * Drives a real view over a document opened from a temporary folder of synthetic CT series, and
 * checks how a grid of viewports splits the window, which cell a press activates, maximizing,
 * slice synchronization and reference lines. The fixture writes three series in one frame of
 * reference, opens the folder, shows a view in a frame and waits until it is sized, then paints.
 * Each test places series into cells with Arrange. It reads results through the document's layout
 * and the view's back buffer. Paint waits for pending steps and a clean picture, so checks after
 * it see a finished frame.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <wx/defs.h>
#include <wx/frame.h>
#include <wx/image.h>

#include "GuiTestSupport.h"
#include "TestFolder.h"
#include "app/AcceleratorTable.h"
#include "app/SyntheticDicom.h"
#include "document/CmdUI.h"
#include "document/CommandIds.h"
#include "document/VelmoraDoc.h"
#include "imaging/DCMImageObject.h"
#include "layout/LayoutSetting.h"
#include "layout/LayoutShape.h"
#include "layout/ViewportLayout.h"
#include "model/DicomContainer.h"
#include "model/DicomPatient.h"
#include "model/DicomSeries.h"
#include "model/DicomStudy.h"
#include "util/Utf8.h"
#include "view/Tool.h"
#include "view/VelmoraView.h"
#include "view/ViewFrameHost.h"
#include "view/ViewportPainter.h"

namespace {

// Counts full-screen toggles so tests can tell maximizing a cell from full screen; every other
// host callback does nothing, and no context menu is made.
class CCountingFrameHost : public IViewFrameHost {
public:
    void ToggleFullScreen() override { ++fullScreenToggles; }
    void ShowZoom(float) override {}
    void ShowPixelValue(const std::wstring&) override {}
    wxMenu* CreateContextMenu() override { return nullptr; }
    void Print(CVelmoraDoc*, bool) override {}
    void PrintPreview(CVelmoraDoc*) override {}
    int fullScreenToggles = 0;
};

// One series of 64x64 slices of 0.5 mm pixels in frame of reference "F": `slices` planes with the
// given orientation, the first pixel of slice i at `position(i)`.
void WriteSeries(const CTestFolder& folder, int number, const std::string& description, unsigned slices,
                 const std::string& orientation, const std::function<std::string(unsigned)>& position) {
    // Each slice gets its own file, named by series number and 100 + i (series 2, slice 0 is
    // "2-100.dcm"), with instance numbers from 1.
    for (unsigned i = 0; i < slices; ++i) {
        CSyntheticImage desc;
        desc.modality = "CT";
        desc.studyInstanceUid = "1.2.826.0.1.3680043.9.7777.60";
        // The series number is appended to the shared study UID string, so each call makes a
        // separate series within one study.
        desc.seriesInstanceUid = "1.2.826.0.1.3680043.9.7777.60." + std::to_string(number);
        desc.seriesNumber = number;
        desc.seriesDescription = description;
        desc.instanceNumber = static_cast<int>(i + 1);
        desc.rows = desc.columns = 64;
        desc.pixelSpacing = "0.5\\0.5";
        desc.sliceThickness = "1";
        desc.frameOfReferenceUid = "1.2.826.0.1.3680043.9.7777.60.100";
        desc.imageOrientation = orientation;
        // For the axial series with a 2 mm step, i = 3 gives "-16\-16\6.000000", since
        // std::to_string prints a double with six decimals.
        desc.imagePosition = position(i);
        desc.windowCenter = "1000";
        desc.windowWidth = "2000";
        // Mid grey: a coloured line shows against it.
        desc.pixel = [](unsigned, unsigned, unsigned, unsigned) { return 1000; };
        // A fatal assertion here returns from this helper only; the calling SetUp carries on.
        ASSERT_TRUE(WriteSyntheticImage(
            desc, folder.File(std::to_string(number) + "-" + std::to_string(100 + i) + ".dcm")));
    }
}

// Builds a synthetic mouse event: `leftDown` gives the button state the view sees, true for a
// press or double-click and false for a release.
wxMouseEvent MouseEvent(wxEventType type, const wxPoint& at, bool leftDown) {
    wxMouseEvent event(type);
    event.SetPosition(at);
    event.SetLeftDown(leftDown);
    return event;
}

// Integer halves: a cell at (400, 0) of 400 x 250 gives (600, 125).
wxPoint Centre(const wxRect& rect) {
    return wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2);
}

// Two axial series (2 mm and 1 mm apart, z from 0) and a coronal one crossing them, all of one frame
// of reference, shown by a view in a 800 x 500 frame.
class ViewportGrid : public ::testing::Test {
protected:
    void SetUp() override {
        // Fixed x and y of -16 with z = step * i: the 2 mm series covers z 0 to 18, and the 1 mm
        // series covers z 0 to 19.
        const auto axial = [](double step) {
            return [step](unsigned i) { return "-16\\-16\\" + std::to_string(step * i); };
        };
        WriteSeries(folder, 1, "Axial 2mm", 10, "1\\0\\0\\0\\1\\0", axial(2));
        WriteSeries(folder, 2, "Axial 1mm", 20, "1\\0\\0\\0\\1\\0", axial(1));
        // Rows run down from z 16 to z -16: an axial slice at z cuts row (16 - z) / 0.5.
        WriteSeries(folder, 3, "Coronal", 8, "1\\0\\0\\0\\0\\-1",
                    [](unsigned i) { return "-16\\" + std::to_string(-8.0 + 2 * i) + "\\16"; });
        // The folder path with a trailing separator opens all three series as one document.
        ASSERT_TRUE(document.OnOpenDocument(Utf8ToWide(folder.Path().string() + "/")));
        frame = new wxFrame(nullptr, wxID_ANY, wxS("grid"), wxPoint(20, 20), wxSize(800, 500));
        view = new CVelmoraView(frame, &document, &frameHost);
        frame->Show();
        // Waits until the frame has laid out the view at close to its 800 width; OnInitialUpdate
        // comes only after that, so the first layout sees the real client size.
        ASSERT_TRUE(PumpUntil([this] { return view->GetClientSize().GetWidth() > 500; }));
        view->OnInitialUpdate();
        Paint();
    }
    void TearDown() override {
        // The frame is null when SetUp failed before making it.
        if (frame) {
            EXPECT_TRUE(DestroyAndWait(frame));
        }
        // A layout command remembers its grid for the next document; later tests start from one viewport.
        RememberLayoutShape(LayoutShape::Single);
    }
    // Also shows the image where the steps given ended.
    void Paint() {
        // Refresh without erasing, then pump events until the document has no pending steps and
        // the picture is no longer dirty; on timeout the failure reads "no paint".
        view->Refresh(false);
        EXPECT_TRUE(PumpUntil([this] { return !document.HasPendingSteps() && !view->IsPictureDirty(); }))
            << "no paint";
    }
    // Walks patient, study, then series, and returns the first series whose description matches;
    // nullptr when none does.
    CDicomSeries* Series(const std::wstring& description) {
        for (const auto& patient : document.GetContainer()->GetPatients())
            for (const auto& study : patient->GetStudies())
                for (const auto& series : study->GetSeriesCollection())
                    if (series->GetSeriesDescription() == description)
                        return series.get();
        return nullptr;
    }
    // A grid (not remembered for later documents) with these series from viewport 0 on, the first active.
    void Arrange(LayoutShape shape, const std::vector<std::wstring>& descriptions) {
        document.SetLayoutShape(shape, false);
        // Counts down so viewport 0 is activated last and stays active. For two descriptions i
        // runs 1 then 0; `i-- > 0` cannot wrap the unsigned index, and an empty list skips the
        // loop.
        for (size_t i = descriptions.size(); i-- > 0;) {
            ASSERT_TRUE(document.ActivateViewport(i));
            CDicomSeries* series = Series(descriptions[i]);
            ASSERT_NE(series, nullptr);
            // The series' first image becomes the current object; the notification makes the
            // active viewport show it.
            document.SetCurrentObject(series->GetImage(0, true));
            document.NotifyAll(NOTIFY_IMAGE, document.GetCurrentObject());
        }
        Paint();
    }
    CViewportLayout& Layout() { return document.GetLayout(); }
    void Click(const wxPoint& at) {
        // A press followed by a release at the same point, sent straight to the view's handlers.
        wxMouseEvent down = MouseEvent(wxEVT_LEFT_DOWN, at, true);
        view->ProcessWindowEvent(down);
        wxMouseEvent up = MouseEvent(wxEVT_LEFT_UP, at, false);
        view->ProcessWindowEvent(up);
    }

    // Members are destroyed in reverse order, so the document goes before the folder holding its
    // files.
    CTestFolder folder;
    CVelmoraDoc document;
    CCountingFrameHost frameHost;
    wxFrame* frame = nullptr;
    CVelmoraView* view = nullptr;
};

} // namespace

TEST_F(ViewportGrid, LayoutCommandsSplitTheWindowIntoCellsAndCheckTheCurrentGrid) {
    const wxSize client = view->GetClientSize();
    // A single viewport fills the whole client area, and any later index has an empty rectangle.
    EXPECT_EQ(view->GetViewportRect(0), wxRect(wxPoint(0, 0), client)) << "one viewport fills the window";
    EXPECT_EQ(view->GetViewportRect(1), wxRect());

    // With no state object the command runs; with one, as in the loop below, the test expects the
    // check state to be reported instead.
    ASSERT_TRUE(document.OnCmdMsg(ID_LAYOUT_2X2, nullptr));
    EXPECT_EQ(Layout().GetShape(), LayoutShape::TwoByTwo);
    // Relies on the layout command IDs being contiguous from 1x1 to 3x3.
    for (unsigned id = ID_LAYOUT_1X1; id <= ID_LAYOUT_3X3; ++id) {
        CCmdUI state(id);
        ASSERT_TRUE(document.OnCmdMsg(id, &state));
        EXPECT_EQ(state.IsChecked(), id == ID_LAYOUT_2X2) << id;
    }
    Paint();
    // Four cells of a quarter each, in reading order; a point finds its cell.
    const wxRect last = view->GetViewportRect(3);
    // An 800-wide client gives cells about 400 wide; the tolerance of one allows an odd client
    // size.
    EXPECT_NEAR(last.width, client.x / 2, 1);
    EXPECT_NEAR(last.height, client.y / 2, 1);
    // GetBottomRight is inclusive (x + width - 1), so the last cell ends exactly at the client's
    // last pixel.
    EXPECT_EQ(last.GetBottomRight(), wxPoint(client.x - 1, client.y - 1));
    // Reading order: index 1 is top right and index 2 bottom left; a point outside the window
    // finds no cell.
    EXPECT_EQ(view->ViewportAt(wxPoint(client.x - 5, 5)), std::optional<size_t>(1));
    EXPECT_EQ(view->ViewportAt(wxPoint(5, client.y - 5)), std::optional<size_t>(2));
    EXPECT_EQ(view->ViewportAt(wxPoint(-5, 5)), std::nullopt);
    // Every viewport got a series of its own and fits its picture into its cell.
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NE(Layout().GetViewport(i).series, nullptr) << i;
        EXPECT_NEAR(view->GetViewportMapping(i).GetZoom(), std::min(last.width, last.height) / 64.0f, 0.05f)
            << i;
    }
    // The active viewport's frame is painted in its colour.
    const wxImage shown = view->GetBackBufferImage();
    const wxColour frameColour = CViewportPainter::kActiveFrameColour;
    // Columns 0 and 1 at row 5 lie on the left edge of cell 0, the active one, so its frame is at
    // least two pixels wide there.
    for (int x : {0, 1})
        EXPECT_EQ(wxColour(shown.GetRed(x, 5), shown.GetGreen(x, 5), shown.GetBlue(x, 5)), frameColour) << x;
    // The command stored its shape, unlike Arrange, which passes false.
    EXPECT_EQ(GetDefaultLayoutShape(), LayoutShape::TwoByTwo) << "the next document's grid";
}

TEST_F(ViewportGrid, APressActivatesAViewportAndTheNextCommandActsOnlyThere) {
    Arrange(LayoutShape::OneByTwo, {L"Axial 2mm", L"Axial 1mm"});
    ASSERT_EQ(Layout().GetActive(), 0u);
    auto* left = dynamic_cast<CDCMImageObject*>(Layout().GetViewport(0).object);
    auto* right = dynamic_cast<CDCMImageObject*>(Layout().GetViewport(1).object);
    ASSERT_TRUE(left && right);
    // The corner's image position is recorded before the flip so each image can be compared with
    // itself afterwards.
    const Point corner{0, 0};
    const Point leftBefore = left->GetSourceToImage().Apply(corner);

    // With the distance tool selected, the press lands in the inactive cell 1 and only activates
    // it.
    ASSERT_TRUE(view->OnCmdMsg(ID_MEASURE_DISTANCE, nullptr));
    Click(Centre(view->GetViewportRect(1)));
    EXPECT_EQ(Layout().GetActive(), 1u);
    EXPECT_EQ(document.GetCurrentObject(), right);
    EXPECT_EQ(right->GetAnnotations().GetCount(), 0u) << "the activating press draws nothing";

    // The document's flip acts on the active viewport's image alone.
    ASSERT_TRUE(document.OnCmdMsg(ID_FLIP_HORIZONTAL, nullptr));
    EXPECT_NE(right->GetSourceToImage().Apply(corner).x, corner.x) << "the active image is flipped";
    EXPECT_EQ(left->GetSourceToImage().Apply(corner).x, leftBefore.x) << "the other is not";
    // The tools work in the active cell's coordinates: a point there maps back to itself.
    Point middle{32, 32};
    // After activation the view's mapping is cell 1's and yields coordinates relative to that
    // cell, so adding the cell's origin must land inside it.
    view->GetMapping().ImageToWindowPoint(middle);
    const wxRect cell = view->GetViewportRect(1);
    EXPECT_TRUE(
        cell.Contains(wxPoint(static_cast<int>(middle.x) + cell.x, static_cast<int>(middle.y) + cell.y)));
}

TEST_F(ViewportGrid, DoubleClickAndTheKeyMaximizeTheActiveViewportAndRestoreTheGrid) {
    Arrange(LayoutShape::TwoByTwo, {L"Axial 2mm", L"Axial 1mm", L"Coronal"});
    // Pan is chosen because a measuring tool takes the double-click for itself, as the end of this
    // test shows.
    ASSERT_TRUE(view->OnCmdMsg(ID_TOOL_PAN, nullptr));
    const wxPoint inThird = Centre(view->GetViewportRect(2));
    // The click first makes cell 2 active; the double-click then maximizes that cell.
    Click(inThird);
    wxMouseEvent doubleClick = MouseEvent(wxEVT_LEFT_DCLICK, inThird, true);
    view->ProcessWindowEvent(doubleClick);
    EXPECT_TRUE(Layout().IsMaximized());
    EXPECT_EQ(Layout().GetActive(), 2u);
    EXPECT_EQ(frameHost.fullScreenToggles, 0) << "maximizing replaces full screen in a grid";
    // The maximized cell fills the client area, so every point finds index 2.
    EXPECT_EQ(view->GetViewportRect(2), wxRect(wxPoint(0, 0), view->GetClientSize()));
    EXPECT_EQ(view->ViewportAt(wxPoint(5, 5)), std::optional<size_t>(2));
    Paint();

    // F4 reaches the same command, which restores the grid.
    EXPECT_EQ(FindAccelerator(WXK_F4, ACCEL_MOD_NONE), static_cast<unsigned>(ID_MAXIMIZE_VIEWPORT));
    // Running the maximize command again toggles the grid back, and (5, 5) belongs to cell 0 once
    // more.
    ASSERT_TRUE(document.OnCmdMsg(ID_MAXIMIZE_VIEWPORT, nullptr));
    EXPECT_FALSE(Layout().IsMaximized());
    EXPECT_EQ(view->ViewportAt(wxPoint(5, 5)), std::optional<size_t>(0));

    // With a measuring tool the double-click is the tool's and the full screen's, as in one viewport.
    ASSERT_TRUE(view->OnCmdMsg(ID_MEASURE_DISTANCE, nullptr));
    // The same double-click now goes to the host once, and the grid stays as it is.
    view->ProcessWindowEvent(doubleClick);
    EXPECT_FALSE(Layout().IsMaximized());
    EXPECT_EQ(frameHost.fullScreenToggles, 1);
}

TEST_F(ViewportGrid, SteppingTheActiveAxialMovesTheSynchronizedOneUntilSyncIsOff) {
    Arrange(LayoutShape::OneByTwo, {L"Axial 2mm", L"Axial 1mm"});
    CCmdUI sync(ID_SYNC_VIEWPORTS);
    // Queried with a state object, so sync is only read here, not toggled.
    ASSERT_TRUE(document.OnCmdMsg(ID_SYNC_VIEWPORTS, &sync));
    EXPECT_TRUE(sync.IsChecked()) << "on by default";
    // Three steps on the 2 mm series reach index 3, at z = 2 * 3 = 6; the 1 mm series holds z 6 at
    // index 6.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(document.OnCmdMsg(ID_NEXT_IMAGE, nullptr));
    Paint();
    EXPECT_EQ(Layout().GetViewport(0).imageIndex, 3u); // z 6
    EXPECT_EQ(Layout().GetViewport(1).imageIndex, 6u); // z 6 in the 1 mm series
    EXPECT_TRUE(Layout().GetSyncNote().empty());

    // With no state object the command runs, turning sync off; the next step then moves only
    // viewport 0, from 3 to 4.
    ASSERT_TRUE(document.OnCmdMsg(ID_SYNC_VIEWPORTS, nullptr));
    ASSERT_TRUE(document.OnCmdMsg(ID_NEXT_IMAGE, nullptr));
    Paint();
    EXPECT_EQ(Layout().GetViewport(0).imageIndex, 4u);
    EXPECT_EQ(Layout().GetViewport(1).imageIndex, 6u);
}

TEST_F(ViewportGrid, TheActiveSliceIsDrawnAsALineOnTheCrossingViewport) {
    Arrange(LayoutShape::OneByTwo, {L"Axial 2mm", L"Coronal"});
    // The coronal rows run down from z 16 in 0.5 mm rows, so z 4 is row (16 - 4) / 0.5 = 24.
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(document.OnCmdMsg(ID_NEXT_IMAGE, nullptr)); // z 4: row 24 of the coronal image
    Paint();
    // Lines come back in window coordinates relative to cell 1. An axial plane crossing a coronal
    // one gives one horizontal segment.
    const std::vector<WindowLine> lines =
        CViewportPainter::ReferenceLines(Layout(), 1, view->GetViewportMapping(1));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NEAR(lines[0].from.y, lines[0].to.y, 1) << "an axial slice cuts a coronal image across";
    // Cell 0 shows the active slice itself, so it gets no line.
    EXPECT_TRUE(CViewportPainter::ReferenceLines(Layout(), 0, view->GetViewportMapping(0)).empty());

    const wxRect cell = view->GetViewportRect(1);
    const wxPoint middle =
        cell.GetTopLeft() + wxPoint((lines[0].from.x + lines[0].to.x) / 2, lines[0].from.y);
    const wxImage shown = view->GetBackBufferImage();
    const auto isLine = [&](int x, int y) {
        const wxColour line = CViewportPainter::kReferenceLineColour;
        return shown.GetRed(x, y) == line.Red() && shown.GetGreen(x, y) == line.Green() &&
               shown.GetBlue(x, y) == line.Blue();
    };
    // One row either way allows for rounding of the line's position.
    EXPECT_TRUE(isLine(middle.x, middle.y - 1) || isLine(middle.x, middle.y) ||
                isLine(middle.x, middle.y + 1));
    // Twenty rows below the line is the mid-grey picture, not the line colour.
    EXPECT_FALSE(isLine(middle.x, middle.y + 20)) << "the picture away from the line";
}
