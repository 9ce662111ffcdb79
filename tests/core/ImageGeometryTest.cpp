#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcitem.h>

#include "TestFolder.h"
#include "app/SyntheticDicom.h"
#include "geometry/ImagePlane.h"
#include "geometry/OrientationMarkers.h"
#include "geometry/ScaleBar.h"
#include "geometry/SeriesPlanes.h"
#include "geometry/SliceStack.h"
#include "geometry/SliceSync.h"
#include "model/DicomSeries.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

const Vector3 kLeft{1, 0, 0}, kPosterior{0, 1, 0}, kHead{0, 0, 1};

CImagePlane Axial(double z, double spacing = 1, unsigned size = 100) {
    return CImagePlane({-50, -50, z}, kLeft, kPosterior, spacing, spacing, size, size);
}
CImagePlane Sagittal(double x, unsigned size = 100) {
    return CImagePlane({x, -50, 50}, kPosterior, -kHead, 1, 1, size, size);
}
CImagePlane Coronal(double y, unsigned size = 100) {
    return CImagePlane({-50, y, 50}, kLeft, -kHead, 1, 1, size, size);
}

// A stack of `count` planes: the first at `first`, each next one `step` further; one frame of reference.
std::vector<CImagePlane> Stack(unsigned count, const Vector3& first, const Vector3& step, const Vector3& row,
                               const Vector3& column, double thickness, const std::string& frame = "1.2.3") {
    std::vector<CImagePlane> planes;
    for (unsigned i = 0; i < count; ++i) {
        CImagePlane plane(first + step * i, row, column, 1, 1, 100, 100);
        plane.SetThickness(thickness);
        plane.SetFrameOfReferenceUid(frame);
        planes.push_back(plane);
    }
    return planes;
}

CSliceStack AxialStack(unsigned count, double firstZ, double stepZ, double thickness,
                       const std::string& frame = "1.2.3") {
    return CSliceStack(Stack(count, {-50, -50, firstZ}, {0, 0, stepZ}, kLeft, kPosterior, thickness, frame));
}

void ExpectVector(const Vector3& actual, const Vector3& expected, double tolerance = 1e-6) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

std::string Join(const std::vector<double>& values) {
    std::string text;
    for (double v : values) {
        char part[32];
        std::snprintf(part, sizeof part, "%.6g", v);
        text += (text.empty() ? "" : "\\") + std::string(part);
    }
    return text;
}

} // namespace

TEST(ImagePlane, MapsImageCoordinatesToThePatientAndBack) {
    // Pixel spacing 0.5 mm between rows, 0.25 mm between columns; the first pixel's centre at (10, 20, 30).
    const CImagePlane plane({10, 20, 30}, kLeft, kPosterior, 0.5, 0.25, 40, 80);
    ASSERT_TRUE(plane.HasGeometry());
    ExpectVector(plane.ImageToPatient({0.5f, 0.5f}), {10, 20, 30});
    ExpectVector(plane.ImageToPatient({4.5f, 2.5f}), {11, 21, 30});
    ExpectVector(plane.Centre(), {10 + 39.5 * 0.25, 20 + 19.5 * 0.5, 30});
    ExpectVector(plane.Normal(), kHead);
    const Point back = plane.PatientToImage({11, 21, 99});
    EXPECT_NEAR(back.x, 4.5f, 1e-4f);
    EXPECT_NEAR(back.y, 2.5f, 1e-4f);
    EXPECT_NEAR(plane.DistanceTo({0, 0, 35}), 5, 1e-9);
}

TEST(ImagePlane, ReadsTheStandardOrientationsFromADataSet) {
    struct Case {
        const char* name;
        const char* orientation;
        Vector3 normal;
    } cases[] = {
        {"axial", "1\\0\\0\\0\\1\\0", kHead},
        {"sagittal", "0\\1\\0\\0\\0\\-1", -kLeft},
        {"coronal", "1\\0\\0\\0\\0\\-1", kPosterior},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DcmItem dataset;
        dataset.putAndInsertString(DCM_ImagePositionPatient, "-120\\-110.5\\42");
        dataset.putAndInsertString(DCM_ImageOrientationPatient, c.orientation);
        dataset.putAndInsertString(DCM_PixelSpacing, "0.8\\0.6");
        dataset.putAndInsertString(DCM_SliceThickness, "2.5");
        dataset.putAndInsertString(DCM_FrameOfReferenceUID, "1.2.840.99");
        dataset.putAndInsertUint16(DCM_Rows, 128);
        dataset.putAndInsertUint16(DCM_Columns, 256);
        const CImagePlane plane = CImagePlane::FromDataset(dataset);
        ASSERT_TRUE(plane.HasGeometry());
        ExpectVector(plane.Normal(), c.normal);
        ExpectVector(plane.FirstPixelCentre(), {-120, -110.5, 42});
        EXPECT_DOUBLE_EQ(plane.RowSpacing(), 0.8);
        EXPECT_DOUBLE_EQ(plane.ColumnSpacing(), 0.6);
        EXPECT_DOUBLE_EQ(plane.Thickness(), 2.5);
        EXPECT_EQ(plane.Rows(), 128u);
        EXPECT_EQ(plane.Columns(), 256u);
        EXPECT_EQ(plane.FrameOfReferenceUid(), "1.2.840.99");
    }
}

TEST(ImagePlane, MissingOrBrokenPositionTagsGiveNoGeometry) {
    struct Case {
        const char* name;
        const char* position;
        const char* orientation;
    } cases[] = {
        {"no position", nullptr, "1\\0\\0\\0\\1\\0"},
        {"no orientation", "0\\0\\0", nullptr},
        {"too few values", "0\\0", "1\\0\\0\\0\\1\\0"},
        {"parallel directions", "0\\0\\0", "1\\0\\0\\1\\0\\0"},
        {"zero direction", "0\\0\\0", "0\\0\\0\\0\\1\\0"},
        {"not a number", "0\\x\\0", "1\\0\\0\\0\\1\\0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DcmItem dataset;
        if (c.position)
            dataset.putAndInsertString(DCM_ImagePositionPatient, c.position);
        if (c.orientation)
            dataset.putAndInsertString(DCM_ImageOrientationPatient, c.orientation);
        dataset.putAndInsertUint16(DCM_Rows, 16);
        dataset.putAndInsertUint16(DCM_Columns, 16);
        const CImagePlane plane = CImagePlane::FromDataset(dataset);
        EXPECT_FALSE(plane.HasGeometry());
        EXPECT_EQ(plane.Rows(), 16u);
        EXPECT_FALSE(plane.IntersectionWith(Sagittal(0)).has_value());
        EXPECT_EQ(MarkersForDisplay(plane, Matrix3x3::Identity()).left, "");
    }
}

TEST(ImagePlane, ReadsEachFrameOfAnEnhancedObjectFromItsFunctionalGroups) {
    DcmItem dataset;
    dataset.putAndInsertUint16(DCM_Rows, 64);
    dataset.putAndInsertUint16(DCM_Columns, 64);
    DcmItem* shared = nullptr;
    ASSERT_TRUE(dataset.findOrCreateSequenceItem(DCM_SharedFunctionalGroupsSequence, shared, 0).good());
    DcmItem* item = nullptr;
    shared->findOrCreateSequenceItem(DCM_PlaneOrientationSequence, item, 0);
    item->putAndInsertString(DCM_ImageOrientationPatient, "1\\0\\0\\0\\1\\0");
    shared->findOrCreateSequenceItem(DCM_PixelMeasuresSequence, item, 0);
    item->putAndInsertString(DCM_PixelSpacing, "0.5\\0.5");
    item->putAndInsertString(DCM_SliceThickness, "3");
    for (int frame = 0; frame < 3; ++frame) {
        DcmItem* group = nullptr;
        dataset.findOrCreateSequenceItem(DCM_PerFrameFunctionalGroupsSequence, group, frame);
        group->findOrCreateSequenceItem(DCM_PlanePositionSequence, item, 0);
        item->putAndInsertString(DCM_ImagePositionPatient, Join({0, 0, 10.0 + 3 * frame}).c_str());
    }
    for (unsigned frame = 0; frame < 3; ++frame) {
        const CImagePlane plane = CImagePlane::FromDataset(dataset, frame);
        ASSERT_TRUE(plane.HasGeometry());
        EXPECT_DOUBLE_EQ(plane.PositionAlongNormal(), 10.0 + 3 * frame);
        EXPECT_DOUBLE_EQ(plane.RowSpacing(), 0.5);
        EXPECT_DOUBLE_EQ(plane.Thickness(), 3);
    }
}

TEST(ImagePlane, IntersectionIsTheLineWhereTheOtherPlaneCutsTheImage) {
    const CImagePlane axial = Axial(0);
    // A sagittal plane 10 mm left of the middle: the column whose centre lies at x = 10.
    auto vertical = axial.IntersectionWith(Sagittal(10));
    ASSERT_TRUE(vertical.has_value());
    EXPECT_NEAR(vertical->from.x, 60.5f, 1e-4f);
    EXPECT_NEAR(vertical->to.x, 60.5f, 1e-4f);
    EXPECT_NEAR(std::fabs(vertical->to.y - vertical->from.y), 100.0f, 1e-4f);

    auto horizontal = axial.IntersectionWith(Coronal(-20));
    ASSERT_TRUE(horizontal.has_value());
    EXPECT_NEAR(horizontal->from.y, 30.5f, 1e-4f);
    EXPECT_NEAR(horizontal->to.y, 30.5f, 1e-4f);

    // The axial slice at z = 5 seen on the sagittal image: a horizontal line at z = 5.
    auto onSagittal = Sagittal(0).IntersectionWith(Axial(5));
    ASSERT_TRUE(onSagittal.has_value());
    EXPECT_NEAR(onSagittal->from.y, 45.5f, 1e-4f);

    EXPECT_FALSE(axial.IntersectionWith(Axial(3)).has_value()) << "parallel planes do not cut";
    EXPECT_FALSE(axial.IntersectionWith(Sagittal(80)).has_value()) << "the cut lies beside the image";
}

TEST(ImagePlane, AnObliqueCutIsClippedToTheImageBounds) {
    const CImagePlane axial = Axial(0);
    // A vertical plane at 30° to the sagittal, through the middle of the image.
    const double angle = 30 * kPi / 180;
    const Vector3 along{std::sin(angle), std::cos(angle), 0};
    const CImagePlane oblique({0, 0, 40}, along, -kHead, 1, 1, 100, 100);
    auto cut = axial.IntersectionWith(oblique);
    ASSERT_TRUE(cut.has_value());
    for (const Point& end : {cut->from, cut->to}) {
        EXPECT_NEAR(oblique.DistanceTo(axial.ImageToPatient(end)), 0, 1e-3);
        const bool onEdge = std::fabs(end.x) < 1e-3 || std::fabs(end.x - 100) < 1e-3 ||
                            std::fabs(end.y) < 1e-3 || std::fabs(end.y - 100) < 1e-3;
        EXPECT_TRUE(onEdge) << end.x << "," << end.y;
    }
    // Through a corner exactly: still one segment, corner to corner.
    const CImagePlane diagonal({-0.5, -0.5, 0}, Vector3{1, -1, 0}, -kHead, 1, 1, 10, 10);
    auto corner = axial.IntersectionWith(diagonal);
    ASSERT_TRUE(corner.has_value());
    EXPECT_NEAR(std::hypot(corner->to.x - corner->from.x, corner->to.y - corner->from.y),
                100 * std::sqrt(2.0), 1e-3);
}

TEST(SliceStack, FindsTheNearestSliceAlongItsNormal) {
    struct Case {
        const char* name;
        CSliceStack stack;
        Vector3 position;
        long expected; // -1: none
    } cases[] = {
        {"ascending, on a slice", AxialStack(10, 0, 5, 5), {3, -7, 20}, 4},
        {"ascending, between slices", AxialStack(10, 0, 5, 5), {0, 0, 21.4}, 4},
        {"ascending, nearer the next", AxialStack(10, 0, 5, 5), {0, 0, 22.6}, 5},
        {"reversed order", AxialStack(10, 45, -5, 5), {0, 0, 20}, 5},
        {"just beyond the last slice", AxialStack(10, 0, 5, 5), {0, 0, 49}, 9},
        {"outside the stack", AxialStack(10, 0, 5, 5), {0, 0, 60}, -1},
        {"thin slices, wide gaps", AxialStack(4, 0, 10, 1), {0, 0, 14}, 1},
        {"finer spacing", AxialStack(50, 0, 1, 1), {0, 0, 20.3}, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = c.stack.NearestSlice(c.position);
        if (c.expected < 0)
            EXPECT_FALSE(found.has_value());
        else
            EXPECT_EQ(found, std::optional<size_t>(c.expected));
    }
}

TEST(SliceStack, MeasuresSpacingAlongTheNormalOfAGantryTiltedSeries) {
    // Tilted 20° about the patient's left-right axis; the table moves 5 mm along z per slice.
    const double tilt = 20 * kPi / 180;
    const Vector3 column{0, std::cos(tilt), -std::sin(tilt)};
    CSliceStack tilted(Stack(12, {-50, -50, 0}, {0, 0, 5}, kLeft, column, 0));
    ASSERT_TRUE(tilted.HasPositions());
    EXPECT_NEAR(tilted.Spacing(), 5 * std::cos(tilt), 1e-9);
    // The centre of slice 7 is found as slice 7, and a point 1 mm off along the normal too.
    const Vector3 centre = tilted.GetPlane(7).Centre();
    EXPECT_EQ(tilted.NearestSlice(centre), std::optional<size_t>(7));
    EXPECT_EQ(tilted.NearestSlice(centre + tilted.Normal() * 1.0), std::optional<size_t>(7));
    // An untilted axial stack follows the tilted one: they are stacked alike.
    const CSliceStack axial = AxialStack(60, 0, 1, 1);
    const SyncResult follow = FollowSlice(tilted, 7, axial);
    EXPECT_EQ(follow.basis, SyncBasis::Position);
    ASSERT_TRUE(follow.index.has_value());
    EXPECT_NEAR(*follow.index, centre.z, 0.5 + 1e-9);
}

TEST(SliceStack, WithoutPositionsItHasNoneAndCountsByIndex) {
    std::vector<CImagePlane> planes(5);
    CSliceStack stack(planes);
    EXPECT_FALSE(stack.HasPositions());
    EXPECT_FALSE(stack.NearestSlice({0, 0, 0}).has_value());
    EXPECT_EQ(stack.SliceByIndex(-3), 0u);
    EXPECT_EQ(stack.SliceByIndex(2), 2u);
    EXPECT_EQ(stack.SliceByIndex(99), 4u);
    // Mixed orientations are no stack either.
    std::vector<CImagePlane> mixed = {Axial(0), Sagittal(0)};
    EXPECT_FALSE(CSliceStack(mixed).HasPositions());
}

TEST(SliceSync, FollowsByPositionByIndexOrNotAtAll) {
    const CSliceStack current = AxialStack(40, 0, 3, 3, "1.2.3");
    const CSliceStack finer = AxialStack(120, 0, 1, 1, "1.2.3");
    const CSliceStack otherFrame = AxialStack(40, 0, 3, 3, "9.9.9");
    const CSliceStack sagittal(Stack(30, {-30, -50, 50}, {2, 0, 0}, kPosterior, -kHead, 2, "1.2.3"));
    const CSliceStack noPositions(std::vector<CImagePlane>(10));

    SyncResult r = FollowSlice(current, 10, finer);
    EXPECT_EQ(r.basis, SyncBasis::Position);
    EXPECT_EQ(r.index, std::optional<size_t>(30));

    r = FollowSlice(finer, 31, current); // z = 31: slice 10 (z = 30) is nearest
    EXPECT_EQ(r.index, std::optional<size_t>(10));

    EXPECT_EQ(FollowSlice(current, 10, otherFrame).basis, SyncBasis::None);
    EXPECT_EQ(FollowSlice(current, 10, sagittal).basis, SyncBasis::None)
        << "across the stack: reference lines only";

    // Missing position tags: both without a frame of reference follow by index, clamped.
    const CSliceStack noPositionsEither(std::vector<CImagePlane>(3));
    r = FollowSlice(noPositions, 7, noPositionsEither);
    EXPECT_EQ(r.basis, SyncBasis::Index);
    EXPECT_EQ(r.index, std::optional<size_t>(2));
    EXPECT_EQ(FollowSlice(current, 7, noPositions).basis, SyncBasis::None)
        << "a frame of reference on one side only does not match";
}

TEST(SliceSync, ALinkKeepsTheOffsetTakenWhenItWasMade) {
    // The prior was scanned 4 mm higher in its own frame of reference.
    const CSliceStack current = AxialStack(40, 0, 3, 3, "1.2.3");
    const CSliceStack prior = AxialStack(40, 4, 3, 3, "4.5.6");
    EXPECT_EQ(FollowSlice(current, 10, prior).basis, SyncBasis::None);

    // Linked while the current shows slice 10 (z 30) and the prior slice 12 (z 40).
    const SliceLink link = MakeSliceLink(current, 10, prior, 12);
    EXPECT_NEAR(link.offset.z, 10, 1e-9);
    SyncResult r = FollowSlice(current, 10, prior, link);
    EXPECT_EQ(r.basis, SyncBasis::Position);
    EXPECT_EQ(r.index, std::optional<size_t>(12));
    r = FollowSlice(current, 20, prior, link); // z 60 + 10 = 70: prior slice 22
    EXPECT_EQ(r.index, std::optional<size_t>(22));
    r = FollowSlice(prior, 22, current, link.Reversed());
    EXPECT_EQ(r.index, std::optional<size_t>(20));

    // A link never falls back to image numbers: without positions the follower stays.
    const CSliceStack a(std::vector<CImagePlane>(20)), b(std::vector<CImagePlane>(20));
    r = FollowSlice(a, 5, b, MakeSliceLink(a, 3, b, 8));
    EXPECT_EQ(r.basis, SyncBasis::None);
    EXPECT_FALSE(r.index);
}

TEST(SliceSync, OnlyParallelSeriesWithPositionsCanBeLinked) {
    const CSliceStack axial = AxialStack(40, 0, 3, 3, "1.2.3");
    // Tilted by 5 and by 30 degrees about the left-right axis.
    auto tilted = [](double degrees) {
        const double r = degrees * 3.14159265358979323846 / 180;
        return CSliceStack(Stack(20, {-50, -50, 0}, {0, -3 * std::sin(r), 3 * std::cos(r)}, kLeft,
                                 {0, std::cos(r), std::sin(r)}, 3, "4.5.6"));
    };
    const CSliceStack coronal(Stack(30, {-50, -30, 50}, {0, 2, 0}, kLeft, -kHead, 2, "1.2.3"));
    const CSliceStack sagittal(Stack(30, {-30, -50, 50}, {2, 0, 0}, kPosterior, -kHead, 2, "1.2.3"));
    const CSliceStack noPositions(std::vector<CImagePlane>(10));
    const struct {
        const char* name;
        CSliceStack other;
        LinkRefusal expected;
    } cases[] = {
        {"prior axial", AxialStack(40, 4, 3, 3, "4.5.6"), LinkRefusal::Linkable},
        {"axial tilted 5 degrees", tilted(5), LinkRefusal::Linkable},
        {"axial tilted 30 degrees", tilted(30), LinkRefusal::NotParallel},
        {"coronal", coronal, LinkRefusal::NotParallel},
        {"sagittal", sagittal, LinkRefusal::NotParallel},
        {"no positions", noPositions, LinkRefusal::NoPositions},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CheckLinkable(axial, c.other), c.expected) << c.name;
        EXPECT_EQ(CheckLinkable(c.other, axial), c.expected) << c.name;
    }
}

TEST(OrientationMarkers, LettersNameTheStrongestDirectionsFirst) {
    struct Case {
        Vector3 direction;
        const char* letters;
    } cases[] = {
        {kLeft, "L"},        {-kLeft, "R"},
        {kPosterior, "P"},   {-kPosterior, "A"},
        {kHead, "H"},        {-kHead, "F"},
        {{1, 0.8, 0}, "LP"}, {{-0.3, -1, 0}, "AR"},
        {{1, 0.1, 0}, "L"},  {{0.5, -0.6, 0.7}, "HAL"},
        {{0, 0, 0}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OrientationLetters(c.direction), c.letters);
}

TEST(OrientationMarkers, EdgesOfTheStandardPlanes) {
    struct Case {
        const char* name;
        CImagePlane plane;
        OrientationMarkers expected; // left, right, top, bottom
    } cases[] = {
        {"axial", Axial(0), {"R", "L", "A", "P"}},
        {"sagittal", Sagittal(0), {"A", "P", "H", "F"}},
        {"coronal", Coronal(0), {"R", "L", "H", "F"}},
        {"oblique", CImagePlane({}, Vector3{1, 1, 0}, -kHead, 1, 1, 10, 10), {"RA", "LP", "H", "F"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OrientationMarkers m = MarkersForDisplay(c.plane, Matrix3x3::Identity());
        EXPECT_EQ(m.left, c.expected.left);
        EXPECT_EQ(m.right, c.expected.right);
        EXPECT_EQ(m.top, c.expected.top);
        EXPECT_EQ(m.bottom, c.expected.bottom);
    }
}

namespace {

// An axial CT series written to `folder`: slices at z = first + i * step, positions optional.
std::shared_ptr<CDicomSeries> WriteAxialSeries(const CTestFolder& folder, const std::string& prefix,
                                               unsigned count, double first, double step, bool positions) {
    auto series = std::make_shared<CDicomSeries>();
    for (unsigned i = 0; i < count; ++i) {
        CSyntheticImage desc;
        desc.modality = "CT";
        desc.rows = 32;
        desc.columns = 48;
        desc.pixelSpacing = "0.7\\0.7";
        desc.sliceThickness = "2";
        desc.frameOfReferenceUid = "1.2.826.0.1.3680043.10.1173.99";
        desc.instanceNumber = static_cast<int>(i + 1);
        if (positions) {
            desc.imagePosition = Join({-16.8, -11.2, first + step * i});
            desc.imageOrientation = "1\\0\\0\\0\\1\\0";
        }
        const std::string name = prefix + std::to_string(i);
        EXPECT_TRUE(WriteSyntheticImage(desc, folder.File(name)));
        series->AddImage(std::make_shared<CDCMImageObject>(folder.WFile(name)));
    }
    return series;
}

} // namespace

TEST(SeriesPlanes, ReadsTheStackOfASeriesFromItsFiles) {
    CTestFolder folder;
    auto descending = WriteAxialSeries(folder, "d", 6, 50, -2, true);
    auto missing = WriteAxialSeries(folder, "m", 6, 0, 2, false);
    // One image loaded: its data set is used; the others are read from their headers.
    ASSERT_TRUE(descending->GetImage(2, true) != nullptr);

    const CSliceStack stack = ReadSliceStack(*descending);
    ASSERT_EQ(stack.GetCount(), 6u);
    ASSERT_TRUE(stack.HasPositions());
    EXPECT_EQ(stack.FrameOfReferenceUid(), "1.2.826.0.1.3680043.10.1173.99");
    EXPECT_NEAR(stack.Spacing(), 2, 1e-6);
    EXPECT_NEAR(stack.GetPlane(0).ColumnSpacing(), 0.7, 1e-9);
    EXPECT_EQ(stack.NearestSlice({0, 0, 44}), std::optional<size_t>(3));

    const CSliceStack withoutPositions = ReadSliceStack(*missing);
    EXPECT_EQ(withoutPositions.GetCount(), 6u);
    EXPECT_FALSE(withoutPositions.HasPositions());
    const SyncResult r = FollowSlice(stack, 4, withoutPositions);
    EXPECT_EQ(r.basis, SyncBasis::Index);
    EXPECT_EQ(r.index, std::optional<size_t>(4));
}

TEST(SeriesPlanes, MarkersFollowTheImageFlipsAndQuarterTurns) {
    CTestFolder folder;
    auto series = WriteAxialSeries(folder, "a", 1, 0, 1, true);
    CDCMImageObject* image = series->GetImage(0, true);
    ASSERT_NE(image, nullptr);
    const CImagePlane plane = ReadImagePlane(*image);
    auto markers = [&] {
        const OrientationMarkers m = MarkersForDisplay(plane, image->GetSourceToImage());
        return m.left + "," + m.right + "," + m.top + "," + m.bottom;
    };
    EXPECT_EQ(markers(), "R,L,A,P");
    ASSERT_TRUE(image->Flip(true));
    EXPECT_EQ(markers(), "L,R,A,P");
    ASSERT_TRUE(image->Flip(true));
    ASSERT_TRUE(image->Rotate90(false)); // clockwise: the left edge comes to the top
    EXPECT_EQ(markers(), "P,A,R,L");
    ASSERT_TRUE(image->Flip(false));
    EXPECT_EQ(markers(), "P,A,L,R");
    ASSERT_TRUE(image->RestoreOrientation());
    EXPECT_EQ(markers(), "R,L,A,P");
}

TEST(ScaleBar, ChoosesTheLongestRoundLengthThatFits) {
    struct Case {
        double mmPerPixel;
        double maxPixels;
        double millimetres;
        const char* text;
    } cases[] = {
        {0.5, 200, 100, "10 cm"}, {0.5, 150, 50, "5 cm"},      {0.5, 90, 20, "2 cm"},
        {0.01, 100, 1, "1 mm"},   {0.004, 100, 0.2, "0.2 mm"}, {3, 100, 200, "20 cm"},
        {0, 100, 0, ""},          {NAN, 100, 0, ""},           {1, 0, 0, ""},
    };
    for (const Case& c : cases) {
        const ScaleBar bar = ChooseScaleBar(c.mmPerPixel, c.maxPixels);
        EXPECT_NEAR(bar.millimetres, c.millimetres, 1e-9) << c.mmPerPixel << " " << c.maxPixels;
        EXPECT_EQ(bar.text, c.text);
        if (bar.millimetres > 0) {
            EXPECT_LE(bar.windowPixels, c.maxPixels + 1e-9);
            EXPECT_NEAR(bar.windowPixels * c.mmPerPixel, bar.millimetres, 1e-9);
        }
    }
}
