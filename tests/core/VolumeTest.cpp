/*
 * Tests that a volume built from a synthetic DICOM stack places voxels at the right patient
 * positions, reformats planes and slabs to match trilinear samples worked out by hand, resamples
 * uneven slice spacing, keeps modality values, reports progress and cancellation, and refuses
 * stacks that cannot form a volume with a one-line reason. Most tests describe a stack with
 * CStackDesc, write it to a temporary folder with WriteStack, build it with BuildVolume, and
 * compare what the volume or Reformat returns against values derived from the description alone.
 * HandSample is the independent reference, mapping a patient point back to voxel indices through
 * the description's own axes, so a wrong axis or spacing in the volume shows up as a mismatch.
 * Parameterised suites run the point and refusal checks over tables of stack shapes and broken
 * files.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "TestFolder.h"
#include "VolumeTestSupport.h"
#include "app/SyntheticDicom.h"
#include "util/TaskControl.h"
#include "util/Utf8.h"
#include "volume/Reformat.h"
#include "volume/ReformatPlanes.h"
#include "volume/Volume.h"
#include "volume/VolumeBuilder.h"

namespace {

constexpr int kBackground = 100;
constexpr int kPeak = 2100;
// Added to every stored value to give the modality value the volume is expected to hold, so a
// background voxel of 100 reads as -924 and the peak 2100 reads as 1076.
constexpr double kIntercept = -1024;

// Uses EXPECT rather than ASSERT, so a failed write or build is recorded and a null volume is
// still returned; callers assert on the result. The whole build is copied out when asked, so tests
// can inspect its warning.
std::shared_ptr<const CVolume> BuildFrom(const CStackDesc& desc, const CTestFolder& folder,
                                         CVolumeBuild* result = nullptr) {
    const std::string where = folder.File("stack");
    EXPECT_TRUE(WriteStack(desc, where));
    CVolumeBuild build = BuildVolume(StackFiles(where));
    EXPECT_TRUE(build.volume) << WideToUtf8(build.refusal);
    if (result)
        *result = build;
    return build.volume;
}

// The pixel of highest value.
void ArgMax(const CReformattedImage& image, unsigned& column, unsigned& row) {
    // std::max_element returns the first of equal maxima, so ties go to the earliest pixel in
    // row-major order; with 16 columns, index 37 gives column 5, row 2.
    const auto best = std::max_element(image.values.begin(), image.values.end()) - image.values.begin();
    column = static_cast<unsigned>(best % image.plane.Columns());
    row = static_cast<unsigned>(best / image.plane.Columns());
}

// A value each voxel can be told by, far from linear so that interpolation is checked for real.
int Pattern(unsigned i, unsigned j, unsigned k) {
    // Stays below 3000, so values fit the stored range; for example (1, 2, 1) gives 3 + 14 + 11 +
    // 2 = 30.
    return int((i * i * 3 + j * 7 + k * k * 11 + i * j * k) % 3000);
}

// Trilinear interpolation computed from the stack's description alone: the voxel index of the
// point by solving the grid's axes, then the eight neighbours weighted by hand.
double HandSample(const CStackDesc& desc, const Vector3& position) {
    // The point's offset from the origin is expressed in the three voxel steps, giving fractional
    // column, row and slice indices.
    const Vector3 index = Solve(desc.row * desc.columnSpacing, desc.column * desc.rowSpacing, desc.step,
                                position - desc.origin);
    const double limits[3] = {double(desc.columns - 1), double(desc.rows - 1), double(desc.slices - 1)};
    double at[3] = {index.x, index.y, index.z};
    for (int a = 0; a < 3; ++a) {
        // Up to half a voxel beyond the outer voxel centres still counts as inside and is clamped
        // to the edge voxel; with 16 columns, -0.4 clamps to 0 while -0.6 returns NaN.
        if (at[a] < -0.5 || at[a] > limits[a] + 0.5)
            return std::nan(""); // outside: the caller expects the minimum
        at[a] = std::clamp(at[a], 0.0, limits[a]);
    }
    // Capping at n - 2 keeps i + 1 in range; on the last voxel i is n - 2 and the fraction is 1,
    // so the last voxel gets the full weight. Each axis therefore needs at least two voxels.
    const unsigned i = std::min(unsigned(at[0]), desc.columns - 2),
                   j = std::min(unsigned(at[1]), desc.rows - 2),
                   k = std::min(unsigned(at[2]), desc.slices - 2);
    const double fx = at[0] - i, fy = at[1] - j, fz = at[2] - k;
    double sum = 0;
    for (int corner = 0; corner < 8; ++corner) {
        // Each bit of the corner number picks the lower or upper neighbour on one axis; the eight
        // weights sum to 1.
        const int dx = corner & 1, dy = (corner >> 1) & 1, dz = (corner >> 2) & 1;
        const double weight = (dx ? fx : 1 - fx) * (dy ? fy : 1 - fy) * (dz ? fz : 1 - fz);
        sum += weight * desc.value(i + dx, j + dy, k + dz);
    }
    return sum + kIntercept;
}

// The name becomes the test's name, and shape edits a default description into the case's
// geometry.
struct PointCase {
    const char* name;
    std::function<void(CStackDesc&)> shape;
};

const Vector3 kAxisX{1, 0, 0}, kAxisY{0, 1, 0}, kAxisZ{0, 0, 1};

const PointCase kPointCases[] = {
    {"AxialInReverseFileOrder", [](CStackDesc& d) { d.reverseFiles = true; }},
    {"Anisotropic",
     [](CStackDesc& d) {
         d.columnSpacing = 0.6;
         d.rowSpacing = 0.8;
         // Slices 2.5 mm apart against pixels of 0.6 by 0.8 mm, so each axis has its own scale.
         d.step = {0, 0, 2.5};
     }},
    {"TurnedAboutTwoAxes",
     [](CStackDesc& d) {
         // Both directions get the same two turns, and the step follows their cross product, so
         // the grid stays square but lies along no patient axis.
         d.row = Turned(Turned(kAxisX, kAxisZ, 25), kAxisX, 35);
         d.column = Turned(Turned(kAxisY, kAxisZ, 25), kAxisX, 35);
         d.step = d.row.Cross(d.column) * 1.5;
         d.columnSpacing = 0.9;
         d.rowSpacing = 1.1;
         d.reverseFiles = true;
     }},
    {"GantryTilt",
     [](CStackDesc& d) {
         // The step has a y part, so each slice is shifted along y from the one before and the
         // step is not perpendicular to the slices.
         d.step = {0, 0.6, 2};
     }},
    {"SagittalSlicesInReverse",
     [](CStackDesc& d) {
         // Rows run along patient y, columns run towards the feet, and slices advance towards
         // negative x.
         d.row = kAxisY;
         d.column = -kAxisZ;
         d.step = {-1.2, 0, 0};
         d.reverseFiles = true;
     }},
    {"MultiFrame",
     [](CStackDesc& d) {
         // The whole stack is written as a multi-frame image rather than one file per slice.
         d.multiFrame = true;
         d.reverseFiles = true;
         d.step = {0, 0, 1.5};
     }},
};

class VolumePoint : public testing::TestWithParam<PointCase> {};

} // namespace

// A bright voxel at a known patient position shows, in each standard plane and in oblique ones
// through it, at a pixel whose patient position lies within half a voxel of it.
TEST_P(VolumePoint, ShowsWhereItLiesInThePatient) {
    CStackDesc desc;
    GetParam().shape(desc);
    // One bright voxel inside the default grid; every other voxel holds the background.
    const unsigned pi = 5, pj = 7, pk = 4;
    desc.value = [&](unsigned i, unsigned j, unsigned k) {
        return i == pi && j == pj && k == pk ? kPeak : kBackground;
    };
    CTestFolder folder;
    const auto volume = BuildFrom(desc, folder);
    ASSERT_TRUE(volume);
    // Minimum and maximum both include the intercept, confirming the rescale was applied and that
    // the single peak voxel survived the build.
    EXPECT_DOUBLE_EQ(volume->MinimumValue(), kBackground + kIntercept);
    EXPECT_DOUBLE_EQ(volume->MaximumValue(), kPeak + kIntercept);
    const Vector3 point = desc.VoxelCentre(pi, pj, pk);

    struct Direction {
        const char* name;
        Vector3 row, column;
    };
    std::vector<Direction> directions;
    for (auto orientation :
         {PlaneOrientation::Axial, PlaneOrientation::Coronal, PlaneOrientation::Sagittal}) {
        Direction d{"standard", {}, {}};
        StandardDirections(orientation, d.row, d.column);
        directions.push_back(d);
    }
    // Neither pair is perpendicular; OrthonormalDirections turns each into a unit row and column
    // at right angles, and the test asserts that it succeeds.
    for (const auto& [row, column] : {std::pair{Vector3{1, 1, 0}, Vector3{0, 0.3, -1}},
                                      std::pair{Vector3{0.2, 1, 0.7}, Vector3{1, -0.4, 0.1}}}) {
        const auto turned = OrthonormalDirections(row, column);
        ASSERT_TRUE(turned);
        directions.push_back({"oblique", turned->first, turned->second});
    }
    for (const Direction& d : directions) {
        const CImagePlane plane = PlaneThrough(*volume, point, d.row, d.column);
        const CReformattedImage image = Reformat(*volume, plane);
        unsigned column = 0, row = 0;
        ArgMax(image, column, row);
        // The +0.5 takes the centre of the brightest pixel, not its corner.
        const Vector3 found = plane.ImageToPatient({column + 0.5f, row + 0.5f});
        // The offset is measured in voxel steps, so the half-voxel tolerance on each axis holds
        // whatever the spacing or turn of the stack.
        const Vector3 offset =
            Solve(desc.row * desc.columnSpacing, desc.column * desc.rowSpacing, desc.step, found - point);
        const std::string where = std::string(d.name) + " row (" + std::to_string(d.row.x) + ", " +
                                  std::to_string(d.row.y) + ", " + std::to_string(d.row.z) + ")";
        EXPECT_LE(std::fabs(offset.x), 0.5 + 1e-6) << where;
        EXPECT_LE(std::fabs(offset.y), 0.5 + 1e-6) << where;
        EXPECT_LE(std::fabs(offset.z), 0.5 + 1e-6) << where;
        // The brightest pixel must reach at least a tenth of the way from background to peak: -924
        // + 200 = -724, so interpolation has not smeared the peak away.
        EXPECT_GT(image.At(column, row), kBackground + kIntercept + 0.1 * (kPeak - kBackground)) << where;
    }
}

INSTANTIATE_TEST_SUITE_P(Stacks, VolumePoint, testing::ValuesIn(kPointCases),
                         [](const testing::TestParamInfo<PointCase>& info) {
                             return std::string(info.param.name);
                         });

// Reformatted values against trilinear samples computed by hand, on an oblique grid of pixels that
// also leaves the volume (where the volume's minimum shows).
TEST(Reformat, MatchesTrilinearSamplesComputedByHand) {
    for (bool turned : {false, true}) {
        CStackDesc desc;
        desc.columnSpacing = 0.7;
        desc.rowSpacing = 0.9;
        desc.step = {0, 0.3, 2.5};
        if (turned) {
            desc.row = Turned(kAxisX, kAxisY, 30);
            desc.column = Turned(kAxisY, kAxisX, -20);
            // Removes the part of the column that lies along the row and normalises it, so the two
            // directions are perpendicular.
            desc.column = (desc.column - desc.row * desc.row.Dot(desc.column)).Normalized();
            // A step 2.5 mm off the slice plus 0.3 mm along the column, so the turned stack is
            // tilted as well.
            desc.step = desc.row.Cross(desc.column) * 2.5 + desc.column * 0.3;
        }
        desc.value = Pattern;
        CTestFolder folder;
        const auto volume = BuildFrom(desc, folder);
        ASSERT_TRUE(volume);
        const auto directions = OrthonormalDirections({0.8, 0.6, 0.1}, {-0.1, 0.3, -1});
        ASSERT_TRUE(directions);
        // Fractional indices put the plane's start between voxel centres, so no pixel lands
        // exactly on a voxel.
        const Vector3 start = desc.VoxelCentre(2.3, 3.6, 1);
        // Pixel spacings of 0.37 and 0.53 mm match neither voxel spacing, so samples fall at
        // varied fractions between voxels.
        const CImagePlane plane(start, directions->first, directions->second, 0.37, 0.53, 9, 40);
        const CReformattedImage image = Reformat(*volume, plane);
        size_t outside = 0;
        for (unsigned r = 0; r < plane.Rows(); ++r)
            for (unsigned c = 0; c < plane.Columns(); ++c) {
                const double expected = HandSample(desc, plane.ImageToPatient({c + 0.5f, r + 0.5f}));
                // NaN from HandSample marks a point outside the volume, where the reformat must
                // show the volume's minimum.
                if (std::isnan(expected)) {
                    ++outside;
                    EXPECT_EQ(image.At(c, r), volume->MinimumValue()) << c << ", " << r;
                } else {
                    EXPECT_NEAR(image.At(c, r), expected, 0.02)
                        << c << ", " << r << (turned ? " turned" : "");
                }
            }
        // Requiring some pixels outside and fewer than half ensures both branches are exercised on
        // the same plane.
        EXPECT_GT(outside, 0u) << "the plane should leave the volume";
        EXPECT_LT(outside, size_t(plane.Rows()) * plane.Columns() / 2);
        // The axis-aligned checks run only on the untilted-row stack, where the standard
        // directions lie along the voxel axes.
        if (turned)
            continue;
        // Planes along the voxels' axes take a path of their own: pixels as wide as the voxels and not.
        for (auto orientation :
             {PlaneOrientation::Axial, PlaneOrientation::Coronal, PlaneOrientation::Sagittal})
            for (double spacing : {0.7, 0.9, 0.45}) {
                Vector3 row, column;
                StandardDirections(orientation, row, column);
                CImagePlane axisPlane =
                    PlaneThrough(*volume, desc.VoxelCentre(4.3, 5.6, 3.4), row, column, spacing);
                const CReformattedImage axis = Reformat(*volume, axisPlane);
                // Every third row keeps the check short while still covering the plane from top to
                // bottom.
                for (unsigned r = 0; r < axisPlane.Rows(); r += 3)
                    for (unsigned c = 0; c < axisPlane.Columns(); ++c) {
                        const double expected =
                            HandSample(desc, axisPlane.ImageToPatient({c + 0.5f, r + 0.5f}));
                        EXPECT_NEAR(axis.At(c, r), std::isnan(expected) ? volume->MinimumValue() : expected,
                                    0.02)
                            << WideToUtf8(PlaneOrientationName(orientation)) << " " << spacing << ": " << c
                            << ", " << r;
                    }
            }
    }
}

namespace {

// Checks a slab against samples by hand from face to face, at most the smallest spacing (0.7 mm) apart.
void ExpectSlabs(const CStackDesc& desc, const CVolume& volume, const CImagePlane& plane) {
    const double thickness = 5;
    // With a 5 mm slab this gives ceil(2.5 / 0.7) = 4 steps each way, so nine samples 0.625 mm
    // apart from -2.5 to +2.5 mm.
    const int steps = int(std::ceil(thickness / 2 / 0.7)); // each way, at most the smallest spacing apart
    for (SlabMode mode : {SlabMode::Maximum, SlabMode::Minimum, SlabMode::Mean}) {
        const CReformattedImage image = Reformat(volume, plane, {thickness, mode});
        // The volume's own offsets must have the same count as the hand samples, including the one
        // on the plane.
        EXPECT_EQ(SlabOffsets(volume, {thickness, mode}).size(), size_t(2 * steps + 1));
        for (unsigned r = 0; r < plane.Rows(); ++r)
            for (unsigned c = 0; c < plane.Columns(); ++c) {
                const Vector3 centre = plane.ImageToPatient({c + 0.5f, r + 0.5f});
                std::vector<double> samples;
                for (int k = -steps; k <= steps; ++k) {
                    // k = -4 gives -2.5 mm, k = 0 gives the plane itself and k = 4 gives +2.5 mm.
                    const double offset = k * thickness / 2 / steps;
                    const double value = HandSample(desc, centre + plane.Normal() * offset);
                    // Samples outside the volume count as its minimum, as in the plain reformat.
                    samples.push_back(std::isnan(value) ? volume.MinimumValue() : value);
                }
                double expected = 0;
                if (mode == SlabMode::Maximum)
                    expected = *std::max_element(samples.begin(), samples.end());
                else if (mode == SlabMode::Minimum)
                    expected = *std::min_element(samples.begin(), samples.end());
                else
                    for (double s : samples)
                        expected += s / samples.size();
                // The tolerance is looser than for single samples, since each result combines nine
                // interpolated values.
                EXPECT_NEAR(image.At(c, r), expected, 0.05)
                    << WideToUtf8(SlabModeName(mode)) << " " << c << ", " << r;
            }
    }
    // A slab of no mode is the plane itself.
    const CReformattedImage thin = Reformat(volume, plane);
    // A thickness given with SlabMode::None must have no effect on the values.
    const CReformattedImage none = Reformat(volume, plane, {thickness, SlabMode::None});
    EXPECT_EQ(thin.values, none.values);
}

} // namespace

// Slabs sample the volume from face to face, at most the smallest spacing apart and through the
// plane itself, and combine the samples by maximum, minimum or mean; on an oblique plane and on
// one along the voxels.
TEST(Reformat, SlabsCombineTheSamplesAcrossTheirThickness) {
    CStackDesc desc;
    desc.columnSpacing = 0.7;
    desc.rowSpacing = 0.9;
    // The 1.6 mm slice step is larger than the 0.7 mm column spacing, so the column spacing sets
    // the slab's sample spacing.
    desc.step = {0, 0, 1.6};
    desc.value = Pattern;
    CTestFolder folder;
    const auto volume = BuildFrom(desc, folder);
    ASSERT_TRUE(volume);
    const auto directions = OrthonormalDirections({1, 0.2, 0.3}, {0, 1, -0.2});
    ASSERT_TRUE(directions);
    Vector3 axialRow, axialColumn;
    StandardDirections(PlaneOrientation::Axial, axialRow, axialColumn);
    const Vector3 centre = desc.VoxelCentre(3.2, 2.7, 4.5);
    ExpectSlabs(desc, *volume, CImagePlane(centre, directions->first, directions->second, 0.8, 0.8, 6, 8));
    // An axial plane whose 0.7 mm pixels match the columns, exercising the path along the voxels.
    ExpectSlabs(desc, *volume, CImagePlane(centre, axialRow, axialColumn, 0.7, 0.7, 6, 8));
}

// A gap and a duplicate position: the volume is resampled to the median spacing, with a warning, and
// the missing slice is interpolated between its neighbours.
TEST(VolumeBuilder, ResamplesUnevenSpacingToTheMedian) {
    CStackDesc desc;
    // Places are multiples of the 1.5 mm step: place 3 is missing and place 5 appears twice,
    // leaving six distinct positions over seven places.
    desc.places = {0, 1, 2, 4, 5, 5, 6};
    desc.step = {0, 0, 1.5};
    desc.value = [](unsigned i, unsigned j, unsigned k) { return int(i * 10 + j + k * 100); };
    CTestFolder folder;
    CVolumeBuild build;
    const auto volume = BuildFrom(desc, folder, &build);
    ASSERT_TRUE(volume);
    EXPECT_NE(build.warning.find(L"Uneven slice spacing"), std::wstring::npos) << WideToUtf8(build.warning);
    EXPECT_NE(build.warning.find(L"1 duplicate position"), std::wstring::npos) << WideToUtf8(build.warning);
    EXPECT_NE(build.warning.find(L"resampled to 1.5 mm"), std::wstring::npos) << WideToUtf8(build.warning);
    // The warning must stay on one line.
    EXPECT_EQ(build.warning.find(L'\n'), std::wstring::npos);
    // Places 0 to 6 at 1.5 mm give seven slices once the gap is filled and the duplicate dropped.
    ASSERT_EQ(volume->Slices(), 7u);
    EXPECT_NEAR(volume->SliceSpacing(), 1.5, 1e-9);
    // Slice k of the volume lies at place k; the files' slices 0..3 are at places 0, 1, 2, 4.
    const unsigned fileSlice[] = {0, 1, 2, 0, 3, 4, 6};
    for (unsigned k = 0; k < 7; ++k)
        for (unsigned j : {0u, 5u})
            for (unsigned i : {0u, 9u}) {
                // The missing place 3 is the mean of its neighbours at places 2 and 4; at i = 0, j
                // = 0 that is (200 + 300) / 2 = 250, read as -774.
                const double expected = k == 3 ? (desc.value(i, j, 2) + desc.value(i, j, 3)) / 2.0
                                               : desc.value(i, j, fileSlice[k]);
                // The half-unit tolerance allows the interpolated value to be rounded to the
                // stored integer.
                EXPECT_NEAR(volume->ValueAt(i, j, k), expected + kIntercept, 0.5)
                    << i << ", " << j << ", " << k;
                // With 1 mm pixels along x and y, index (i, j, k) must lie at the origin plus (i,
                // j, 1.5k) mm.
                EXPECT_NEAR((volume->IndexToPatient({double(i), double(j), double(k)}) - desc.origin -
                             Vector3{i * 1.0, j * 1.0, k * 1.5})
                                .Length(),
                            0, 1e-6);
            }
    // An even stack says nothing.
    CStackDesc even;
    CTestFolder other;
    CVolumeBuild quiet;
    ASSERT_TRUE(BuildFrom(even, other, &quiet));
    EXPECT_TRUE(quiet.warning.empty());
}

// The voxels hold the stored values under the series' rescale: the volume takes the stored size, and
// the modality values (HU) come out unchanged. Slices of different rescales hold their modality values.
TEST(VolumeBuilder, KeepsModalityValuesInTheStoredSize) {
    for (bool mixed : {false, true}) {
        CStackDesc desc;
        desc.value = Pattern;
        if (mixed)
            for (unsigned k = 0; k < desc.slices; ++k)
                desc.intercepts.push_back(k % 2 ? "-1000" : "-1024");
        CTestFolder folder;
        const auto volume = BuildFrom(desc, folder);
        ASSERT_TRUE(volume);
        const size_t storedBytes = size_t(desc.columns) * desc.rows * desc.slices * 2;
        // The voxels must take about two bytes each, within a tenth, rather than a larger size for
        // the modality values.
        EXPECT_LE(volume->ByteCount(), storedBytes * 1.1) << mixed;
        for (unsigned k = 0; k < desc.slices; ++k)
            for (unsigned j = 0; j < desc.rows; ++j)
                for (unsigned i = 0; i < desc.columns; ++i) {
                    const double intercept = mixed && k % 2 ? -1000 : -1024;
                    // Stored values and intercepts are whole numbers, so the values must match
                    // exactly.
                    ASSERT_EQ(volume->ValueAt(i, j, k), Pattern(i, j, k) + intercept)
                        << i << ", " << j << ", " << k;
                }
        EXPECT_EQ(WideToUtf8(volume->Unit()), "HU");
    }
}

TEST(VolumeBuilder, ReportsProgressAndStopsOnCancel) {
    CStackDesc desc;
    CTestFolder folder;
    ASSERT_TRUE(WriteStack(desc, folder.File("stack")));
    CTaskControl control;
    const CVolumeBuild build = BuildVolume(StackFiles(folder.File("stack")), &control);
    ASSERT_TRUE(build.volume);
    // The build must set a positive total and advance its position all the way to it.
    EXPECT_GT(control.GetMax(), 0);
    EXPECT_EQ(control.GetPos(), control.GetMax());

    CTaskControl cancelled;
    // Cancelling before the build starts must stop it with no volume and no refusal, keeping
    // cancellation apart from failure.
    cancelled.Cancel();
    const CVolumeBuild stopped = BuildVolume(StackFiles(folder.File("stack")), &cancelled);
    EXPECT_TRUE(stopped.cancelled);
    EXPECT_FALSE(stopped.volume);
    EXPECT_TRUE(stopped.refusal.empty());

    // A build on another thread, as the viewer runs it.
    CVolumeBuild elsewhere;
    // No task control is passed here, so this build runs without progress reporting.
    std::thread worker([&] { elsewhere = BuildVolume(StackFiles(folder.File("stack"))); });
    worker.join();
    ASSERT_TRUE(elsewhere.volume);
    EXPECT_EQ(elsewhere.volume->Slices(), desc.slices);
}

namespace {

struct RefusalCase {
    const char* name;
    std::function<void(const CTestFolder&)> make;
    // A piece of text the refusal must contain, not the whole message.
    const char* reason;
};

// A failed ASSERT here returns only from this helper; gtest still records the failure, and the
// test continues.
void WriteDefault(const CTestFolder& folder, const std::function<void(CStackDesc&)>& change = {}) {
    CStackDesc desc;
    if (change)
        change(desc);
    ASSERT_TRUE(WriteStack(desc, folder.File("stack")));
}

// Replaces slice file `name` of the default stack by `image`, keeping its position.
void ReplaceSlice(const CTestFolder& folder, const std::string& name,
                  const std::function<void(CSyntheticImage&)>& change) {
    // Every attribute but the one the case changes is set to a fixed value, so the refusal should
    // name that single difference.
    CSyntheticImage image;
    image.modality = "CT";
    image.rows = 12;
    image.columns = 16;
    image.pixelSpacing = "1\\1";
    image.imageOrientation = "1\\0\\0\\0\\1\\0";
    image.imagePosition = "-20\\-30\\44";
    change(image);
    ASSERT_TRUE(WriteSyntheticImage(image, folder.File("stack/" + name)));
}

const RefusalCase kRefusals[] = {
    {"MixedOrientations",
     [](const CTestFolder& f) {
         WriteDefault(f);
         // The row and column are swapped and one negated, so this slice is turned a quarter turn
         // in its plane.
         ReplaceSlice(f, "s002.dcm", [](CSyntheticImage& i) { i.imageOrientation = "0\\1\\0\\-1\\0\\0"; });
     },
     "different orientations"},
    {"TwoPositions",
     [](const CTestFolder& f) { WriteDefault(f, [](CStackDesc& d) {
                                    // Three files but only two distinct positions.
                                    d.places = {0, 1, 1};
                                }); },
     "fewer than 3 slice positions (2)"},
    {"NoPositions",
     [](const CTestFolder& f) {
         WriteDefault(f);
         ReplaceSlice(f, "s002.dcm", [](CSyntheticImage& i) { i.imagePosition.clear(); });
     },
     "has no position or orientation"},
    {"DifferentSizes",
     [](const CTestFolder& f) {
         WriteDefault(f);
         ReplaceSlice(f, "s002.dcm", [](CSyntheticImage& i) { i.rows = 13; });
     },
     "different sizes"},
    {"DifferentPixelSpacings",
     [](const CTestFolder& f) {
         WriteDefault(f);
         ReplaceSlice(f, "s002.dcm", [](CSyntheticImage& i) { i.pixelSpacing = "1\\1.2"; });
     },
     "different pixel spacings"},
    {"OffTheLine",
     [](const CTestFolder& f) {
         WriteDefault(f);
         // Moved 3 mm along x, off the line through the other slice positions.
         ReplaceSlice(f, "s002.dcm", [](CSyntheticImage& i) { i.imagePosition = "-17\\-30\\44"; });
     },
     "do not lie along one line"},
    {"Colour",
     [](const CTestFolder& f) {
         WriteDefault(f);
         ReplaceSlice(f, "s002.dcm", [](CSyntheticImage& i) { i.samplesPerPixel = 3; });
     },
     "is not a grey image"},
    {"TruncatedPixels",
     [](const CTestFolder& f) {
         WriteDefault(f);
         const std::string bytes = ReadBytes(f.File("stack/s003.dcm"));
         // Cutting the last 200 bytes leaves the pixel data short; only the file's name is
         // required in the refusal.
         WriteBytes(f.File("stack/s003.dcm"), bytes.substr(0, bytes.size() - 200));
     },
     "s003.dcm"},
    {"NotDicom",
     [](const CTestFolder& f) {
         WriteDefault(f);
         // 600 bytes of text in place of a DICOM file.
         WriteBytes(f.File("stack/s004.dcm"), std::string(600, 'x'));
     },
     "cannot read s004.dcm"},
};

class VolumeRefusal : public testing::TestWithParam<RefusalCase> {};

} // namespace

TEST_P(VolumeRefusal, SaysWhyTheImagesAreNoVolume) {
    CTestFolder folder;
    GetParam().make(folder);
    const CVolumeBuild build = BuildVolume(StackFiles(folder.File("stack")));
    EXPECT_FALSE(build.volume);
    // A refusal must not be reported as a cancellation, and its text must stay on one line.
    EXPECT_FALSE(build.cancelled);
    EXPECT_NE(WideToUtf8(build.refusal).find(GetParam().reason), std::string::npos)
        << WideToUtf8(build.refusal);
    EXPECT_EQ(build.refusal.find(L'\n'), std::wstring::npos);
}

INSTANTIATE_TEST_SUITE_P(Cases, VolumeRefusal, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<RefusalCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(VolumeBuilder, RefusesNoImages) {
    // An empty list of files is refused with exactly this message.
    EXPECT_EQ(WideToUtf8(BuildVolume({}).refusal), "no images");
}

// The standard planes in the patient's directions, and stacks of planes that cover the volume with
// their pixels on the voxels when the spacings agree.
TEST(ReformatPlanes, FollowThePatientDirectionsAndCoverTheVolume) {
    Vector3 row, column;
    StandardDirections(PlaneOrientation::Coronal, row, column);
    EXPECT_EQ(row.x, 1);     // to the patient's left
    EXPECT_EQ(column.z, -1); // to the feet
    StandardDirections(PlaneOrientation::Sagittal, row, column);
    EXPECT_EQ(row.y, 1); // to posterior
    EXPECT_EQ(column.z, -1);
    // Parallel directions, or a zero one, cannot make a plane, so no directions are returned.
    EXPECT_FALSE(OrthonormalDirections({1, 0, 0}, {2, 0, 0}));
    EXPECT_FALSE(OrthonormalDirections({0, 0, 0}, {0, 1, 0}));

    CStackDesc desc;
    desc.columnSpacing = 0.5;
    desc.rowSpacing = 0.5;
    desc.step = {0, 0, 2};
    CTestFolder folder;
    const auto volume = BuildFrom(desc, folder);
    ASSERT_TRUE(volume);
    StandardDirections(PlaneOrientation::Axial, row, column);
    // One axial plane per slice at the voxels' own spacings, so each plane's pixels must sit on
    // the voxel centres of its slice.
    const auto axial = PlaneStack(*volume, row, column, 0.5, 2);
    ASSERT_EQ(axial.size(), desc.slices);
    for (unsigned k = 0; k < desc.slices; ++k) {
        EXPECT_EQ(axial[k].Columns(), desc.columns);
        EXPECT_EQ(axial[k].Rows(), desc.rows);
        EXPECT_NEAR((axial[k].FirstPixelCentre() - desc.VoxelCentre(0, 0, k)).Length(), 0, 1e-9);
    }
    StandardDirections(PlaneOrientation::Coronal, row, column);
    // Without spacings given, the coronal planes here come out 0.5 mm apart, one per row of
    // voxels.
    const auto coronal = PlaneStack(*volume, row, column);
    ASSERT_EQ(coronal.size(), desc.rows);                   // 0.5 mm apart across 12 rows of 0.5 mm
    EXPECT_EQ(coronal.front().Rows(), desc.slices * 4 + 1); // from edge to edge of 20 mm, 0.5 mm apart
    for (size_t n = 1; n < coronal.size(); ++n)
        EXPECT_NEAR(coronal[n].DistanceTo(coronal[n - 1].FirstPixelCentre()), -0.5, 1e-9) << "in order";
}
