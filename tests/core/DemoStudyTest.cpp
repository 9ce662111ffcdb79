/*
 * Opens the generated demo head CT in a document and checks the reading layout built from it. The
 * checks cover which series fill the four viewports, whether the three current series share a
 * frame of reference and show the same tissue at the same patient point, and how stepping images
 * in one viewport moves the others before and after the link command. SetUp remembers a two-by-two
 * shape only while the document opens, then sets it back to single. The last test opens the whole
 * demo through ShowDemoReadingLayout and checks that it leaves the remembered grid alone.
 */
#include <gtest/gtest.h>

#include <string>

#include "TestFolder.h"
#include "app/DemoStudy.h"
#include "document/CmdUI.h"
#include "document/CommandIds.h"
#include "document/DemoLayout.h"
#include "document/VelmoraDoc.h"
#include "geometry/SeriesPlanes.h"
#include "imaging/DCMImageObject.h"
#include "imaging/ModalityPixels.h"
#include "layout/LayoutSetting.h"
#include "layout/ViewportLayout.h"
#include "model/DicomSeries.h"
#include "util/Utf8.h"

namespace {

// The Hounsfield value the image of `series` nearest to a patient position shows there; NaN when the
// position is off the series.
double ValueAt(CDicomSeries& series, const Vector3& position) {
    // The nearest slice is looked up in the series' own stack, so the value comes from whichever
    // image lies closest to the point.
    const CSliceStack stack = ReadSliceStack(series);
    const auto slice = stack.NearestSlice(position);
    if (!slice)
        return NAN;
    CDCMImageObject* image = series.GetImage(*slice, true);
    auto pixels = image ? image->GetModalityPixels() : nullptr;
    int column = 0, row = 0;
    // The patient point is mapped into that slice's image plane; a point outside the pixel grid
    // gives NaN, as a missing slice does.
    if (!pixels || !pixels->PixelAt(stack.GetPlane(*slice).PatientToImage(position), column, row))
        return NAN;
    return pixels->GetValue(column, row);
}

// The demo's head CT opened in a two-by-two layout: the three current series and the prior.
class DemoStudy : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(WriteDemoStudy(folder.File("demo")));
        // The document takes its layout shape from the remembered one when it opens, so this must
        // come before OnOpenDocument.
        RememberLayoutShape(LayoutShape::TwoByTwo);
        const bool opened = document.OnOpenDocument(Utf8ToWide(folder.File("demo/ct-head") + "/"));
        // The shape is set back before the assertion, so a failed open does not leave two-by-two
        // for later tests.
        RememberLayoutShape(LayoutShape::Single);
        ASSERT_TRUE(opened);
    }

    CTestFolder folder;
    CVelmoraDoc document;
};

} // namespace

TEST_F(DemoStudy, HeadSeriesShareOneFrameAndShowTheAnatomyWhereItLies) {
    CViewportLayout& layout = document.GetLayout();

    // Viewport 3 is the prior, which has the same description as viewport 0.
    const char* expected[] = {"Axial 3mm", "Coronal 5mm", "Sagittal 5mm", "Axial 3mm"};
    CDicomSeries* series[4] = {};
    for (size_t i = 0; i < 4; ++i) {
        series[i] = layout.GetViewport(i).series;
        ASSERT_NE(series[i], nullptr) << i;
        EXPECT_EQ(WideToUtf8(series[i]->GetSeriesDescription()), expected[i]);
    }
    CSliceStack stacks[4];
    for (size_t i = 0; i < 4; ++i) {
        stacks[i] = ReadSliceStack(*series[i]);
        EXPECT_TRUE(stacks[i].HasPositions()) << i;
    }
    EXPECT_EQ(stacks[0].FrameOfReferenceUid(), stacks[1].FrameOfReferenceUid());
    EXPECT_EQ(stacks[0].FrameOfReferenceUid(), stacks[2].FrameOfReferenceUid());
    EXPECT_NE(stacks[0].FrameOfReferenceUid(), stacks[3].FrameOfReferenceUid()) << "the prior has its own";

    // Each view names the patient directions at its edges.
    const char* markers[] = {"RLAP", "RLHF", "APHF"};
    for (size_t i = 0; i < 3; ++i) {
        const OrientationMarkers m = layout.MarkersOn(i);
        EXPECT_EQ(m.left + m.right + m.top + m.bottom, markers[i]) << i;
    }

    // The same point reads the same tissue in all three current series: skull and a ventricle.
    for (size_t i = 0; i < 3; ++i) {
        // Each point is checked within 5 HU in every current series: about 1200 at the skull point
        // and about 5 at the ventricle.
        EXPECT_NEAR(ValueAt(*series[i], {67, 0, 0}), 1200, 5) << expected[i];
        EXPECT_NEAR(ValueAt(*series[i], {13, 0, 12}), 5, 5) << expected[i];
    }
    // The prior lay 4 mm higher: just above the ventricle in the current is still ventricle there.
    EXPECT_NEAR(ValueAt(*series[0], {13, 0, 25.5}), 28, 5);
    // At height 25.5 the current series reads about 28, while the prior, lying 4 mm higher, still
    // reads ventricle at about 5.
    EXPECT_NEAR(ValueAt(*series[3], {13, 0, 25.5}), 5, 5);
}

TEST_F(DemoStudy, AxialStepsMoveThePriorOnlyOnceLinked) {
    CViewportLayout& layout = document.GetLayout();
    ASSERT_TRUE(layout.IsSyncEnabled());

    // Five steps in the active axial viewport take it to image 5. The crossing coronal and
    // sagittal get only a reference line, and the parallel but unlinked prior gets neither a move
    // nor a line.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(document.NextImage(false, 1));
    EXPECT_EQ(layout.GetViewport(0).imageIndex, 5u);
    EXPECT_EQ(layout.GetViewport(1).imageIndex, 0u) << "coronal: reference line only";
    EXPECT_EQ(layout.GetViewport(3).imageIndex, 0u) << "the prior is not linked yet";
    EXPECT_EQ(layout.ReferenceLinesOn(1).size(), 1u);
    EXPECT_EQ(layout.ReferenceLinesOn(2).size(), 1u);
    EXPECT_TRUE(layout.ReferenceLinesOn(3).empty());

    // Bring the prior to the matching anatomy (4 mm higher: between slices 6 and 7) and the
    // sagittal somewhere in its stack, then link through the command.
    ASSERT_TRUE(document.ActivateViewport(3));
    // Viewport 3 is active here, so this sets the prior to image 6.
    document.SetCurrentObject(layout.GetViewport(3).series->GetImage(6, false));
    ASSERT_TRUE(layout.ShowImage(2, 13));
    ASSERT_TRUE(document.ActivateViewport(0));
    // Asking with a CCmdUI reports the command's state without running it; passing nullptr, as
    // below, runs the command.
    auto linkChecked = [&] {
        CCmdUI update(ID_LINK_SERIES);
        EXPECT_TRUE(document.OnCmdMsg(ID_LINK_SERIES, &update));
        EXPECT_TRUE(update.IsEnabled());
        return update.IsChecked();
    };
    EXPECT_FALSE(linkChecked());
    ASSERT_TRUE(document.OnCmdMsg(ID_LINK_SERIES, nullptr));
    EXPECT_TRUE(layout.AreLinked(0, 3));
    EXPECT_FALSE(layout.AreLinked(0, 1)) << "the coronal crosses the axial";
    EXPECT_FALSE(layout.AreLinked(0, 2)) << "the sagittal crosses the axial";
    // The note names, in viewport order, the series the link skipped and why.
    EXPECT_EQ(layout.GetSyncNote(), L"Not linked: Coronal 5mm, Sagittal 5mm: not parallel to Axial 3mm");
    EXPECT_TRUE(linkChecked());

    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(document.NextImage(false, 1));
    EXPECT_EQ(layout.GetViewport(0).imageIndex, 15u);
    // The prior started at 6 and follows by position, so ten more steps take it to 16 while the
    // axial reaches 15.
    EXPECT_EQ(layout.GetViewport(3).imageIndex, 16u);
    EXPECT_EQ(layout.GetViewport(1).imageIndex, 0u) << "never moved by image number";
    EXPECT_EQ(layout.GetViewport(2).imageIndex, 13u) << "never moved by image number";
    EXPECT_TRUE(layout.GetSyncNote().empty()) << "every follower went by position";

    // The command again unlinks: the prior stays where it is.
    ASSERT_TRUE(document.OnCmdMsg(ID_LINK_SERIES, nullptr));
    EXPECT_FALSE(layout.AreLinked(0, 3));
    EXPECT_FALSE(linkChecked());
    ASSERT_TRUE(document.NextImage(false, 1));
    // The axial moves to 16, but the unlinked prior stays at 16 from before.
    EXPECT_EQ(layout.GetViewport(3).imageIndex, 16u);
}

TEST_F(DemoStudy, LinkingFromTheCoronalLeavesEveryOtherSeriesFree) {
    CViewportLayout& layout = document.GetLayout();
    ASSERT_TRUE(document.ActivateViewport(1));
    // No other series is parallel to the coronal, so linking fails and the note lists all three
    // others.
    EXPECT_FALSE(document.LinkSeries());
    EXPECT_FALSE(layout.HasLinks());
    EXPECT_EQ(layout.GetSyncNote(),
              L"Not linked: Axial 3mm, Sagittal 5mm, Axial 3mm: not parallel to Coronal 5mm");
    // Indexes are recorded before stepping so the test can show that the free series did not move.
    const size_t before[] = {layout.GetViewport(0).imageIndex, layout.GetViewport(2).imageIndex,
                             layout.GetViewport(3).imageIndex};
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(document.NextImage(false, 1));
    EXPECT_EQ(layout.GetViewport(1).imageIndex, 5u);
    EXPECT_EQ(layout.GetViewport(0).imageIndex, before[0]);
    EXPECT_EQ(layout.GetViewport(2).imageIndex, before[1]);
    EXPECT_EQ(layout.GetViewport(3).imageIndex, before[2]);
}

TEST(DemoReadingLayout, OpensOnTheReadingLayoutWithoutChangingTheRememberedGrid) {
    CTestFolder folder;
    ASSERT_TRUE(WriteDemoStudy(folder.File("demo")));
    // Three-by-three is remembered first, so the test can show that ShowDemoReadingLayout applies
    // its own shape without overwriting the remembered one.
    RememberLayoutShape(LayoutShape::ThreeByThree);
    CVelmoraDoc document;
    // The whole demo: the cine and colour patients come along in the tree.
    ASSERT_TRUE(document.OnOpenDocument(Utf8ToWide(folder.File("demo") + "/")));
    ASSERT_TRUE(ShowDemoReadingLayout(document));
    EXPECT_EQ(GetDefaultLayoutShape(), LayoutShape::ThreeByThree);
    // Set back to single right after the check so later tests are not affected.
    RememberLayoutShape(LayoutShape::Single);
    CViewportLayout& layout = document.GetLayout();
    EXPECT_EQ(layout.GetShape(), LayoutShape::TwoByTwo);
    EXPECT_TRUE(layout.IsSyncEnabled());
    EXPECT_EQ(layout.GetActive(), 0u);
    // The active viewport 0 supplies the document's current object.
    EXPECT_EQ(document.GetCurrentObject(), layout.GetViewport(0).object);
    const char* expected[] = {"Axial 3mm", "Coronal 5mm", "Sagittal 5mm", "Axial 3mm"};
    for (size_t i = 0; i < 4; ++i) {
        ASSERT_NE(layout.GetViewport(i).series, nullptr) << i;
        EXPECT_EQ(WideToUtf8(layout.GetViewport(i).series->GetSeriesDescription()), expected[i]) << i;
    }
    EXPECT_NE(layout.GetViewport(0).series, layout.GetViewport(3).series);
    // The coronal and sagittal viewports show where the axial slice lies.
    EXPECT_EQ(layout.ReferenceLinesOn(1).size(), 1u);
    EXPECT_EQ(layout.ReferenceLinesOn(2).size(), 1u);

    // Anything else is left as it opened.
    CVelmoraDoc other;
    ASSERT_TRUE(other.OnOpenDocument(Utf8ToWide(folder.File("demo/xa-cine") + "/")));
    // The cine folder is not the head CT, so no reading layout is shown and the single shape it
    // opened with stays.
    EXPECT_FALSE(ShowDemoReadingLayout(other));
    EXPECT_EQ(other.GetLayout().GetShape(), LayoutShape::Single);
}
