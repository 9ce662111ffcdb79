/*
 * Tests CViewportLayout, a grid of viewports that each show one series image, covering grid
 * shapes, filling, the active viewport, maximising, following by position within one frame of
 * reference, links across frames, reference lines, orientation markers and position text.
 * ViewportLayoutTest gives the layout fake series whose images never load; their planes come
 * through the reader callback PlaneOf, which counts every read per series and index so tests can
 * assert a plane is read once, or not until needed. ViewportDocumentTest writes three synthetic
 * series to a temporary folder, opens them through CVelmoraDoc and watches its notifications
 * through a recorder. Because choosing a shape in a document also becomes the default for the next
 * one, that fixture resets the remembered shape before and after each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DocumentTestSupport.h"
#include "TestFolder.h"
#include "app/VLSetting.h"
#include "document/CommandIds.h"
#include "document/VelmoraDoc.h"
#include "imaging/DCMImageObject.h"
#include "layout/LayoutSetting.h"
#include "layout/LayoutShape.h"
#include "layout/ViewportLayout.h"
#include "model/DicomSeries.h"
#include "util/Utf8.h"

namespace {

// Patient axes for the fakes: x towards the left, y towards the back, z towards the head.
const Vector3 kLeft{1, 0, 0}, kPosterior{0, 1, 0}, kHead{0, 0, 1};

// A series of `count` images that are never read: the planes come from the test's stack reader.
struct FakeSeries {
    std::shared_ptr<CDicomSeries> series = std::make_shared<CDicomSeries>();
    CSliceStack stack;
};

// Builds count unreadable images and a matching stack: plane i lies at first + step * i with the
// given row and column directions, thickness is the step's length, and every plane carries the
// frame UID; with positions false the planes are default ones but still get thickness and frame.
// Example: step (0, 0, 2) gives thickness 2 and slice i at z = 2i.
FakeSeries MakeSeries(unsigned count, const Vector3& first, const Vector3& step, const Vector3& row,
                      const Vector3& column, const std::string& frame, bool positions = true) {
    FakeSeries fake;
    std::vector<CImagePlane> planes;
    for (unsigned i = 0; i < count; ++i) {
        fake.series->AddImage(std::make_shared<CDCMImageObject>(L"/nonexistent/image" + std::to_wstring(i)));
        CImagePlane plane =
            positions ? CImagePlane(first + step * i, row, column, 1, 1, 100, 100) : CImagePlane();
        plane.SetThickness(step.Length());
        plane.SetFrameOfReferenceUid(frame);
        planes.push_back(plane);
    }
    fake.stack = CSliceStack(planes);
    return fake;
}

// Axial 2 mm (12 slices from z 0), thin axial 1 mm (24 from z 0), coronal 2 mm (10 from y -5) in one
// frame of reference; a prior axial 3 mm higher in its own; two series without positions.
class ViewportLayoutTest : public ::testing::Test {
protected:
    // Resulting geometry: axial at z = 2i (0 to 22), thin at z = i (0 to 23), coronal at y = -5 +
    // 2i with columns pointing to the feet, prior at z = 3 + 2i in frame F2. layout is declared
    // last, so the fakes and reads its reader lambda uses are built before it.
    ViewportLayoutTest()
        : axial(MakeSeries(12, {-50, -50, 0}, {0, 0, 2}, kLeft, kPosterior, "F1")),
          thin(MakeSeries(24, {-50, -50, 0}, {0, 0, 1}, kLeft, kPosterior, "F1")),
          coronal(MakeSeries(10, {-50, -5, 60}, {0, 2, 0}, kLeft, -kHead, "F1")),
          prior(MakeSeries(12, {-50, -50, 3}, {0, 0, 2}, kLeft, kPosterior, "F2")),
          bareA(MakeSeries(6, {}, {}, kLeft, kPosterior, "", false)),
          bareB(MakeSeries(4, {}, {}, kLeft, kPosterior, "", false)),
          layout(LayoutShape::Single,
                 [this](CDicomSeries& series, size_t index) { return PlaneOf(series, index); }) {}

    // Counts every call before the lookup, so a read of an unknown series is counted too and
    // returns a default plane.
    CImagePlane PlaneOf(CDicomSeries& series, size_t index) {
        ++reads[{&series, index}];
        for (FakeSeries* fake : {&axial, &thin, &coronal, &prior, &bareA, &bareB})
            if (fake->series.get() == &series)
                return fake->stack.GetPlane(index);
        return {};
    }
    CBaseObject* First(FakeSeries& fake) { return fake.series->GetImage(0, false); }
    // Which fake series viewport `i` shows, by name.
    std::string Shown(size_t i) {
        const std::map<CDicomSeries*, std::string> names = {
            {axial.series.get(), "axial"}, {thin.series.get(), "thin"},   {coronal.series.get(), "coronal"},
            {prior.series.get(), "prior"}, {bareA.series.get(), "bareA"}, {bareB.series.get(), "bareB"}};
        auto found = names.find(layout.GetViewport(i).series);
        return found == names.end() ? "" : found->second;
    }
    // The four positioned series in fixture order; the bare ones are left out.
    std::vector<CDicomSeries*> All() {
        return {axial.series.get(), thin.series.get(), coronal.series.get(), prior.series.get()};
    }

    FakeSeries axial, thin, coronal, prior, bareA, bareB;
    // How often each plane was read, by series and image index.
    std::map<std::pair<CDicomSeries*, size_t>, int> reads;
    CViewportLayout layout;
};

} // namespace

// Each shape's name is "rows x columns" and parses back; an unknown name falls back to Single, or
// to the second argument when one is given.
TEST(LayoutShape, NamesAreRowsByColumnsAndReadBack) {
    struct Case {
        LayoutShape shape;
        const wchar_t* name;
        int rows, columns;
    } cases[] = {
        {LayoutShape::Single, L"1x1", 1, 1},     {LayoutShape::OneByTwo, L"1x2", 1, 2},
        {LayoutShape::TwoByOne, L"2x1", 2, 1},   {LayoutShape::TwoByTwo, L"2x2", 2, 2},
        {LayoutShape::OneByThree, L"1x3", 1, 3}, {LayoutShape::ThreeByThree, L"3x3", 3, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NameOf(c.shape), c.name);
        EXPECT_EQ(ShapeOfName(c.name), c.shape);
        EXPECT_EQ(GridOf(c.shape).rows, c.rows);
        EXPECT_EQ(GridOf(c.shape).columns, c.columns);
    }
    EXPECT_EQ(ShapeOfName(L"4x4"), LayoutShape::Single);
    EXPECT_EQ(ShapeOfName(L"", LayoutShape::TwoByTwo), LayoutShape::TwoByTwo);
}

// Fill puts the given image's series first and the rest in list order, so starting from coronal
// yields coronal, axial, thin, prior with axial not repeated.
TEST_F(ViewportLayoutTest, FillsTheGridWithTheSeriesInOrder) {
    layout.SetShape(LayoutShape::TwoByTwo);
    layout.Fill(First(axial), All());
    EXPECT_EQ(Shown(0) + "," + Shown(1) + "," + Shown(2) + "," + Shown(3), "axial,thin,coronal,prior");
    EXPECT_EQ(layout.GetActive(), 0u);
    EXPECT_EQ(layout.GetVisibleViewports().size(), 4u);

    // A first image of a later series: the others follow in order, without showing it twice.
    layout.Fill(First(coronal), All());
    EXPECT_EQ(Shown(0) + "," + Shown(1) + "," + Shown(2) + "," + Shown(3), "coronal,axial,thin,prior");

    // Growing shows empty viewports with nothing left to show; shrinking hands the active over.
    layout.SetShape(LayoutShape::ThreeByThree);
    EXPECT_EQ(layout.GetVisibleViewports().size(), 9u);
    EXPECT_EQ(layout.GetViewport(4).object, nullptr);
    ASSERT_TRUE(layout.SetActive(3));
    layout.SetShape(LayoutShape::OneByTwo);
    EXPECT_EQ(layout.GetActive(), 0u);
    EXPECT_FALSE(layout.SetActive(2)) << "a viewport outside the grid cannot be active";
    layout.SetShape(LayoutShape::TwoByTwo);
    EXPECT_EQ(Shown(3), "prior") << "hidden viewports keep what they showed";
}

// ShowInViewport records the object's index in its series (4 here) and leaves the active viewport
// alone; it refuses a viewport outside the grid or hidden by maximizing, leaving it as it was.
TEST_F(ViewportLayoutTest, ShowInViewportPlacesAnObjectInAVisibleViewportOnly) {
    layout.SetShape(LayoutShape::TwoByTwo);
    layout.Fill(First(axial), All());
    // A dropped series: its image shows there with its place in the series; the active one stays.
    ASSERT_TRUE(layout.ShowInViewport(2, coronal.series->GetImage(4, false)));
    EXPECT_EQ(Shown(2), "coronal");
    EXPECT_EQ(layout.GetViewport(2).imageIndex, 4u);
    EXPECT_EQ(layout.GetActive(), 0u);
    EXPECT_EQ(Shown(0), "axial");

    // Outside the grid, or hidden by maximizing: refused, nothing changes.
    EXPECT_FALSE(layout.ShowInViewport(4, First(prior)));
    EXPECT_EQ(layout.GetViewport(4).object, nullptr);
    layout.ToggleMaximize();
    EXPECT_FALSE(layout.ShowInViewport(1, First(prior)));
    EXPECT_EQ(Shown(1), "thin");
    EXPECT_TRUE(layout.ShowInViewport(0, First(prior)));
    EXPECT_EQ(Shown(0), "prior");
}

// Maximized, only the active viewport is visible, no other can become active and hidden viewports
// get no reference lines; unmaximizing keeps viewport 2 active.
TEST_F(ViewportLayoutTest, MaximizeShowsTheActiveViewportAlone) {
    layout.SetShape(LayoutShape::TwoByTwo);
    layout.Fill(First(axial), All());
    ASSERT_TRUE(layout.SetActive(2));
    layout.ToggleMaximize();
    EXPECT_TRUE(layout.IsMaximized());
    EXPECT_EQ(layout.GetVisibleViewports(), std::vector<size_t>{2});
    EXPECT_FALSE(layout.SetActive(0));
    EXPECT_TRUE(layout.ReferenceLinesOn(0).empty()) << "a hidden viewport draws nothing";
    layout.ToggleMaximize();
    EXPECT_EQ(layout.GetVisibleViewports().size(), 4u);
    EXPECT_EQ(layout.GetActive(), 2u);
    layout.ToggleMaximize();
    layout.SetShape(LayoutShape::OneByThree);
    EXPECT_FALSE(layout.IsMaximized()) << "a new grid ends maximizing";
}

// Axial index 5 is z 10, and thin (z = i) follows to index 10; FollowActive returns the viewports
// it moved. Coronal crosses the stack and prior has frame F2, so neither moves.
TEST_F(ViewportLayoutTest, SynchronisedViewportsFollowByPositionInOneFrameOfReference) {
    layout.SetShape(LayoutShape::TwoByTwo);
    layout.Fill(First(axial), All());
    ASSERT_TRUE(layout.IsSyncEnabled()) << "on by default";
    ASSERT_TRUE(layout.ShowImage(0, 5)); // z = 10
    EXPECT_EQ(layout.FollowActive(), std::vector<size_t>{1});
    EXPECT_EQ(layout.GetViewport(1).imageIndex, 10u);
    EXPECT_EQ(layout.GetViewport(1).object, thin.series->GetImage(10, false));
    EXPECT_EQ(layout.GetViewport(2).imageIndex, 0u) << "the coronal crosses the stack: it does not scroll";
    EXPECT_EQ(layout.GetViewport(3).imageIndex, 0u) << "the prior has its own frame of reference";
    EXPECT_TRUE(layout.GetSyncNote().empty());

    // The thin series leads: the axial goes to the nearest slice.
    ASSERT_TRUE(layout.SetActive(1));
    ASSERT_TRUE(layout.ShowImage(1, 17)); // z = 17: axial slices at 16 and 18, 16 first
    layout.FollowActive();
    // Thin at z 17 lies between axial 16 (index 8) and 18 (index 9); the tie goes to index 8.
    EXPECT_EQ(layout.GetViewport(0).imageIndex, 8u);

    layout.SetSyncEnabled(false);
    ASSERT_TRUE(layout.ShowImage(1, 3));
    EXPECT_TRUE(layout.FollowActive().empty());
    EXPECT_EQ(layout.GetViewport(0).imageIndex, 8u);
    // 12 + 24 + 10 + 12 = 58 planes, each read exactly once however often following compares them.
    EXPECT_EQ(reads.size(), 12u + 24u + 10u + 12u) << "every plane of the four series is read";
    for (const auto& [plane, count] : reads)
        EXPECT_EQ(count, 1) << "read once: image " << plane.second;
}

// Without positions, index 5 follows by number and is clamped to index 3, the last of bareB's four
// images.
TEST_F(ViewportLayoutTest, SeriesWithoutPositionsFollowByIndexAndSaySo) {
    layout.SetShape(LayoutShape::OneByTwo);
    layout.Fill(First(bareA), {bareA.series.get(), bareB.series.get()});
    ASSERT_TRUE(layout.ShowImage(0, 5));
    EXPECT_EQ(layout.FollowActive(), std::vector<size_t>{1});
    EXPECT_EQ(layout.GetViewport(1).imageIndex, 3u) << "clamped to the last image";
    EXPECT_EQ(layout.GetSyncNote(), L"Synchronized by image number (no position tags)");
}

// Axial 4 (z 8) and prior 4 (z 11) are paired when linked, a 3 mm offset. Axial 9 (z 18) then maps
// to prior z 21, index 9; prior 2 (z 7) maps back to axial z 4, index 2.
TEST_F(ViewportLayoutTest, LinkedSeriesFollowByTheOffsetTakenWhenLinked) {
    layout.SetShape(LayoutShape::OneByTwo);
    layout.Fill(First(axial), {axial.series.get(), prior.series.get()});
    ASSERT_TRUE(layout.ShowImage(0, 4)); // z 8
    ASSERT_TRUE(layout.ShowImage(1, 4)); // z 11: the same anatomy, 3 mm higher in the prior's frame
    EXPECT_FALSE(layout.AreLinked(0, 1));
    ASSERT_TRUE(layout.LinkSeries());
    EXPECT_TRUE(layout.AreLinked(0, 1));
    ASSERT_TRUE(layout.ShowImage(0, 9));
    layout.FollowActive();
    EXPECT_EQ(layout.GetViewport(1).imageIndex, 9u);
    // The link works the other way round too.
    ASSERT_TRUE(layout.SetActive(1));
    ASSERT_TRUE(layout.ShowImage(1, 2));
    layout.FollowActive();
    EXPECT_EQ(layout.GetViewport(0).imageIndex, 2u);
    // A new Fill forgets links.
    layout.Fill(First(axial), {axial.series.get(), prior.series.get()});
    EXPECT_FALSE(layout.AreLinked(0, 1));
}

// "Image 6 / 12" is the one-based index and the count; Loc is index 5's z. The axial row points to
// the patient's left, so the image's left edge is marked R. Only the shown plane is read, and each
// shown plane once.
TEST_F(ViewportLayoutTest, PositionTextReadsOnlyTheShownImage) {
    layout.Fill(First(axial), {axial.series.get()});
    ASSERT_TRUE(layout.ShowImage(0, 5));
    EXPECT_EQ(layout.PositionText(0), L"Image 6 / 12  Loc 10.0 mm");
    EXPECT_EQ(layout.MarkersOn(0).left, "R");
    EXPECT_EQ(reads.size(), 1u) << "a long series' other headers wait until slices are compared";
    // Repaints of the same image read nothing again; the next image reads its own header once.
    for (int paint = 0; paint < 3; ++paint)
        EXPECT_EQ(layout.PositionText(0), L"Image 6 / 12  Loc 10.0 mm");
    ASSERT_TRUE(layout.ShowImage(0, 6));
    EXPECT_EQ(layout.PositionText(0), L"Image 7 / 12  Loc 12.0 mm");
    EXPECT_EQ(layout.MarkersOn(0).left, "R");
    const std::map<std::pair<CDicomSeries*, size_t>, int> once = {{{axial.series.get(), 5}, 1},
                                                                  {{axial.series.get(), 6}, 1}};
    EXPECT_EQ(reads, once);
}

// The coronal's rows run down from z 60, and the lines fall at 60.5 - z: 50.5 for z 10, 60.5 for z
// 0 and 38.5 for z 22. Lines are drawn only on visible viewports other than the active one, whose
// plane is not parallel to it and which share its frame.
TEST_F(ViewportLayoutTest, ReferenceLinesMarkersAndPositionText) {
    layout.SetShape(LayoutShape::TwoByTwo);
    layout.Fill(First(axial), All());
    ASSERT_TRUE(layout.ShowImage(0, 5)); // z = 10
    // The coronal image (rows going down from z 60) is cut by z = 10 at row 50.5.
    std::vector<ReferenceLine> lines = layout.ReferenceLinesOn(2);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NEAR(lines[0].segment.from.y, 50.5f, 1e-3f);
    EXPECT_NEAR(lines[0].segment.to.y, 50.5f, 1e-3f);
    EXPECT_FALSE(lines[0].stackBound);
    EXPECT_TRUE(layout.ReferenceLinesOn(0).empty()) << "not on the active viewport";
    EXPECT_TRUE(layout.ReferenceLinesOn(1).empty()) << "not on a parallel plane";
    EXPECT_TRUE(layout.ReferenceLinesOn(3).empty()) << "not across frames of reference";

    // Stack bounds add two lines after the slice line, for the active stack's first and last slice
    // (z 0 and z 22).
    layout.SetStackBoundsShown(true);
    lines = layout.ReferenceLinesOn(2);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[1].stackBound && lines[2].stackBound);
    EXPECT_NEAR(lines[1].segment.from.y, 60.5f, 1e-3f); // z 0
    EXPECT_NEAR(lines[2].segment.from.y, 38.5f, 1e-3f); // z 22

    // Coronal markers read R, L on the sides and H, F top to bottom.
    const OrientationMarkers coronalMarkers = layout.MarkersOn(2);
    EXPECT_EQ(coronalMarkers.left + coronalMarkers.right + coronalMarkers.top + coronalMarkers.bottom,
              "RLHF");
    EXPECT_EQ(layout.PositionText(0), L"Image 6 / 12  Loc 10.0 mm");
    // A series without positions shows no Loc and no markers.
    layout.Fill(First(bareA), {bareA.series.get()});
    EXPECT_EQ(layout.PositionText(0), L"Image 1 / 6");
    EXPECT_EQ(layout.MarkersOn(0).left, "");
}

namespace {

// Two axial CT series of one frame of reference (2 mm and 1 mm apart) and an MR series, on disk.
class ViewportDocumentTest : public ::testing::Test {
protected:
    // Three series of one frame of reference, all axial, with image i at z = step * i and window
    // 100 / 200 in the file: thick 6 images 2 mm apart, thin 12 images 1 mm apart, mr 3 images 4
    // mm apart. Each goes to its own "number-name" subfolder.
    void SetUp() override {
        RememberLayoutShape(LayoutShape::Single);
        std::vector<CDicomFixtureFile> files;
        auto add = [&](const std::string& name, const std::string& uid, int number,
                       const std::string& modality, unsigned count, double step) {
            for (unsigned i = 0; i < count; ++i) {
                CSyntheticImage desc = SmallSpec(uid, static_cast<int>(i + 1), 16, 16);
                desc.modality = modality;
                desc.seriesNumber = number;
                desc.seriesDescription = name;
                desc.frameOfReferenceUid = "1.2.826.0.1.3680043.9.7777.50";
                desc.imageOrientation = "1\\0\\0\\0\\1\\0";
                desc.imagePosition = "-8\\-8\\" + std::to_string(step * i);
                desc.sliceThickness = std::to_string(step);
                desc.windowCenter = "100";
                desc.windowWidth = "200";
                files.push_back(
                    {std::to_string(number) + "-" + name + "/" + std::to_string(i) + ".dcm", desc});
            }
        };
        add("thick", "1.2.826.0.1.3680043.9.7777.50.1", 1, "CT", 6, 2);
        add("thin", "1.2.826.0.1.3680043.9.7777.50.2", 2, "CT", 12, 1);
        add("mr", "1.2.826.0.1.3680043.9.7777.50.3", 3, "MR", 3, 4);
        ASSERT_TRUE(WriteDicomFiles(folder, files));
    }
    // Resets the remembered shape so a test's SetLayoutShape does not carry into later tests.
    void TearDown() override { RememberLayoutShape(LayoutShape::Single); }

    // The recorder is attached before opening so the opening's notifications are recorded too.
    bool Open(CVelmoraDoc& document) {
        document.Attach(&recorder);
        return document.OnOpenDocument(Utf8ToWide(folder.Path().string() + "/"));
    }
    // The description of the image's series, or "" when the object is not a DICOM image or has no
    // series.
    std::wstring Description(CBaseObject* object) {
        auto* image = dynamic_cast<CDCMImageObject*>(object);
        return image && image->GetSeries() ? image->GetSeries()->GetSeriesDescription() : L"";
    }

    CTestFolder folder;
    CNotificationRecorder recorder;
};

} // namespace

// In a 1 x 1 layout the active viewport tracks the current object; stepping sends exactly one
// NOTIFY_IMAGE and no NOTIFY_LAYOUT.
TEST_F(ViewportDocumentTest, OneViewportIsTheCurrentImage) {
    CVelmoraDoc document;
    ASSERT_TRUE(Open(document));
    CViewportLayout& layout = document.GetLayout();
    EXPECT_EQ(layout.GetShape(), LayoutShape::Single);
    EXPECT_EQ(layout.GetActiveViewport().object, document.GetCurrentObject());
    recorder.Reset();
    ASSERT_TRUE(document.NextImage(false, 1));
    EXPECT_EQ(layout.GetActiveViewport().object, document.GetCurrentObject());
    EXPECT_EQ(layout.GetActiveViewport().imageIndex, 1u);
    // The notifications of one view: the image once, nothing about viewports.
    EXPECT_EQ(std::count(recorder.codes.begin(), recorder.codes.end(), unsigned(NOTIFY_IMAGE)), 1);
    EXPECT_EQ(std::count(recorder.codes.begin(), recorder.codes.end(), unsigned(NOTIFY_LAYOUT)), 0);
}

// SetLayoutShape also becomes the shape the next document opens with, checked at the end. Thick
// index 3 is z 6, so thin follows to index 6 and is loaded for display.
TEST_F(ViewportDocumentTest, TheActiveViewportIsWhatCommandsAndSteppingActOn) {
    CVelmoraDoc document;
    ASSERT_TRUE(Open(document));
    document.SetLayoutShape(LayoutShape::OneByTwo);
    CViewportLayout& layout = document.GetLayout();
    EXPECT_EQ(GetDefaultLayoutShape(), LayoutShape::OneByTwo) << "the next document's layout";
    ASSERT_EQ(Description(layout.GetViewport(0).object), L"thick");
    ASSERT_EQ(Description(layout.GetViewport(1).object), L"thin");

    // Stepping the active viewport moves the other to the same position (thick 3 is z 6: thin 6).
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(document.NextImage(false, 1));
    EXPECT_EQ(layout.GetViewport(1).imageIndex, 6u);
    auto* follower = static_cast<CDCMImageObject*>(layout.GetViewport(1).object);
    EXPECT_TRUE(follower->IsValid()) << "a follower is loaded to be shown";

    // Activating the other viewport makes its image current and tells the browser.
    recorder.Reset();
    ASSERT_TRUE(document.ActivateViewport(1));
    EXPECT_EQ(document.GetCurrentObject(), follower);
    ASSERT_GE(recorder.codes.size(), 2u);
    // Activating sends NOTIFY_LAYOUT and then NOTIFY_IMAGE with the new current object as its
    // parameter.
    EXPECT_EQ(recorder.codes.end()[-2], unsigned(NOTIFY_LAYOUT));
    EXPECT_EQ(recorder.codes.back(), unsigned(NOTIFY_IMAGE));
    EXPECT_EQ(recorder.params.back(), follower);
    EXPECT_EQ(layout.GetViewport(0).imageIndex, 3u) << "activating moves nothing";

    // A command works on the active viewport's image only.
    auto* other = static_cast<CDCMImageObject*>(layout.GetViewport(0).object);
    // Only the active viewport's image is flipped: its first matrix entry becomes -1 and the other
    // image's stays 1.
    ASSERT_TRUE(document.OnCmdMsg(ID_FLIP_HORIZONTAL, nullptr));
    EXPECT_EQ(follower->GetSourceToImage().m[0][0], -1.0f);
    EXPECT_EQ(other->GetSourceToImage().m[0][0], 1.0f);

    // The browser's choice goes to the active viewport, and the other follows it.
    document.SetCurrentObject(follower->GetSeries()->GetImage(10, false));
    EXPECT_EQ(layout.GetViewport(1).imageIndex, 10u);
    EXPECT_EQ(layout.GetViewport(0).imageIndex, 5u);

    CVelmoraDoc next;
    ASSERT_TRUE(Open(next));
    EXPECT_EQ(next.GetLayout().GetShape(), LayoutShape::OneByTwo);
}

// In 1 x 3 the viewports hold thick, thin and mr. The window lambda loads the image, then reads
// its centre and width as truncated integers.
TEST_F(ViewportDocumentTest, TheWindowLinkReachesViewportsOfTheSameModalityOnly) {
    CVelmoraDoc document;
    ASSERT_TRUE(Open(document));
    document.SetLayoutShape(LayoutShape::OneByThree);
    CViewportLayout& layout = document.GetLayout();
    ASSERT_EQ(Description(layout.GetViewport(2).object), L"mr");
    auto window = [&](size_t i) {
        double center = 0, width = 0;
        auto* image = static_cast<CDCMImageObject*>(layout.GetViewport(i).object);
        image->EnsureLoaded();
        image->GetWindow(center, width);
        return std::to_string(static_cast<int>(center)) + "/" + std::to_string(static_cast<int>(width));
    };
    // Changes the current image's window, then notifies so the layout can pass it to linked
    // viewports.
    auto setWindow = [&](double center, double width) {
        document.GetCurrentDicomImage()->SetWindow(center, width);
        document.NotifyAll(NOTIFY_WINDOWLEVEL);
    };
    setWindow(30, 60);
    // With the window link off, thin keeps the 100 / 200 from its file.
    EXPECT_EQ(window(1), "100/200") << "off by default";
    layout.SetWindowLinkEnabled(true);
    setWindow(40, 80);
    EXPECT_EQ(window(1), "40/80");
    EXPECT_EQ(window(2), "100/200") << "another modality keeps its window";
}

// LinkSeries links all three viewports; links go both ways.
TEST_F(ViewportLayoutTest, LinksBelongToViewportsAndEndWhenTheirSeriesChanges) {
    layout.SetShape(LayoutShape::OneByThree);
    layout.Fill(First(axial), {axial.series.get(), prior.series.get(), thin.series.get()});
    ASSERT_TRUE(layout.LinkSeries());
    EXPECT_TRUE(layout.GetSyncNote().empty());
    EXPECT_TRUE(layout.AreLinked(0, 1) && layout.AreLinked(1, 0) && layout.AreLinked(0, 2));
    // A series dropped on a linked viewport, even its own, unlinks that viewport only.
    ASSERT_TRUE(layout.ShowInViewport(1, First(prior)));
    EXPECT_FALSE(layout.AreLinked(0, 1) || layout.AreLinked(1, 0));
    EXPECT_TRUE(layout.AreLinked(0, 2));
    // Stepping within the series keeps the link; another series in the viewport ends it.
    layout.ShowInActive(axial.series->GetImage(3, false));
    EXPECT_TRUE(layout.AreLinked(0, 2));
    layout.ShowInActive(First(coronal));
    EXPECT_FALSE(layout.HasLinks());

    // Series without positions are never linked, and the note says why.
    layout.SetShape(LayoutShape::OneByTwo);
    // bareA has no positions, so LinkSeries fails, nothing is linked and the note gives the
    // reason.
    layout.Fill(First(axial), {axial.series.get(), bareA.series.get()});
    EXPECT_FALSE(layout.LinkSeries());
    EXPECT_FALSE(layout.HasLinks());
    EXPECT_EQ(layout.GetSyncNote(), L"Not linked: No series description: no position tags");
}

// Images carry instance numbers through their order keys. Viewport 0 shows number 9 at index 1 of
// [5, 9]. After 1, 12 and 7 arrive, TreeChanged keeps the same object on view and updates its
// index to 3 in the order 1, 5, 7, 9, 12, giving "Image 4 / 5".
TEST_F(ViewportLayoutTest, AGrowingSeriesKeepsEachViewportOnItsImage) {
    auto series = std::make_shared<CDicomSeries>();
    auto add = [&](int number) {
        auto image = std::make_shared<CDCMImageObject>(L"/nonexistent/arriving" + std::to_wstring(number));
        CImageOrderKey key;
        key.instanceNumber = number;
        image->SetOrderKey(key);
        series->AddImage(image);
        return image.get();
    };
    add(5);
    CDCMImageObject* shown = add(9);
    layout.Fill(shown, {series.get()});
    EXPECT_EQ(layout.GetViewport(0).imageIndex, 1u);
    EXPECT_EQ(layout.PositionText(0), L"Image 2 / 2");
    for (int number : {1, 12, 7})
        add(number);
    layout.TreeChanged();
    EXPECT_EQ(layout.GetViewport(0).object, shown);
    EXPECT_EQ(layout.GetViewport(0).imageIndex, 3u);
    EXPECT_EQ(layout.PositionText(0), L"Image 4 / 5");
}
