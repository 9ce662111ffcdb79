/*
 * Runs the command-line reformat command on synthetic CT stacks and checks the written series with
 * DCMTK and, where it is installed, dciodvfy. PointStack builds a volume that is background
 * everywhere except one bright voxel, so the tests can find where that voxel lands in the output
 * planes. ReadOutput loads every output file in name order, and PixelValue turns a stored pixel
 * into its modality value. The tests cover plane geometry and identifiers, slabs and oblique
 * planes, the choice of series under uneven spacing, exit statuses and messages, failed or refused
 * writes that must leave the folders as they were, and multi-frame input.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmimgle/dcmimage.h>

#include "CliRunner.h"
#include "TestFolder.h"
#include "VolumeTestSupport.h"
#include "geometry/ImagePlane.h"

namespace fs = std::filesystem;

namespace {

// The bright voxel's stored value, the value everywhere else, and the intercept the tests add to
// stored values, so the point reads 2100 - 1024 = 1076 after rescaling.
constexpr int kPeak = 2100;
constexpr int kBackground = 100;
constexpr double kIntercept = -1024;
// Column, row and slice of the bright voxel.
const unsigned kPoint[3] = {5, 7, 4};

CStackDesc PointStack() {
    CStackDesc desc;
    // Slices lie 2 mm apart along z.
    desc.step = {0, 0, 2};
    desc.reverseFiles = true;
    // Every voxel is background except the one at kPoint.
    desc.value = [](unsigned i, unsigned j, unsigned k) {
        return i == kPoint[0] && j == kPoint[1] && k == kPoint[2] ? kPeak : kBackground;
    };
    return desc;
}

// Holds the DcmFileFormat by pointer, so the vector can move images without moving the dataset
// that Data() refers to.
struct WrittenImage {
    std::string name;
    std::unique_ptr<DcmFileFormat> file;
    DcmDataset& Data() const { return *file->getDataset(); }
    // findAndGetOFStringArray joins all values of a multi-valued attribute with backslashes, as
    // the orientation check shows; a missing tag leaves the string empty.
    std::string Text(const DcmTagKey& tag) const {
        OFString value;
        Data().findAndGetOFStringArray(tag, value);
        return value.c_str();
    }
};

// The files of the output folder in name order, each read by DCMTK, its pixels rendered by DCMTK too.
std::vector<WrittenImage> ReadOutput(const std::string& folder) {
    std::vector<std::string> names;
    // Names are sorted because directory order is unspecified; images[n] is then the (n + 1)th
    // file, as the name check expects.
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::vector<WrittenImage> images;
    for (const auto& name : names) {
        WrittenImage image{name, std::make_unique<DcmFileFormat>()};
        EXPECT_TRUE(image.file->loadFile((folder + "/" + name).c_str()).good()) << name;
        // Building a DicomImage from the dataset checks that DCMTK can decode the pixels, not only
        // parse the file.
        DicomImage rendered(image.file.get(), image.Data().getOriginalXfer());
        EXPECT_EQ(rendered.getStatus(), EIS_Normal) << name;
        images.push_back(std::move(image));
    }
    return images;
}

// The modality value of a pixel of a written image.
double PixelValue(const WrittenImage& image, unsigned column, unsigned row) {
    const Uint16* words = nullptr;
    unsigned long count = 0;
    Uint16 columns = 0, representation = 0;
    image.Data().findAndGetUint16(DCM_Columns, columns);
    image.Data().findAndGetUint16(DCM_PixelRepresentation, representation);
    image.Data().findAndGetUint16Array(DCM_PixelData, words, &count);
    Float64 slope = 1, intercept = 0;
    image.Data().findAndGetFloat64(DCM_RescaleSlope, slope);
    image.Data().findAndGetFloat64(DCM_RescaleIntercept, intercept);
    // Reads one 16-bit word of a single-frame, single-sample image at row × columns + column,
    // signed when PixelRepresentation is 1, then applies slope and intercept: 2100 with slope 1
    // and intercept -1024 gives 1076.
    const Uint16 word = words[size_t(row) * columns + column];
    const double stored = representation ? double(static_cast<Sint16>(word)) : double(word);
    return stored * slope + intercept;
}

// The errors dciodvfy reports for a file, one per line.
std::set<std::string> VerifierErrors(const std::string& path) {
    std::set<std::string> errors;
    // 2>&1 folds the verifier's stderr into the pipe; only lines that begin with Error are kept,
    // each with its newline, so the errors of two files compare as equal strings.
    const std::string command = "dciodvfy " + Quote(path) + " 2>&1";
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char line[2048];
        while (std::fgets(line, sizeof line, pipe))
            if (std::string(line).rfind("Error", 0) == 0)
                errors.insert(line);
        pclose(pipe);
    }
    return errors;
}

bool HasVerifier() {
    // command -v in the shell exits with 0 only when dciodvfy is on the path.
    return std::system("command -v dciodvfy >/dev/null 2>&1") == 0;
}

size_t EntriesIn(const std::string& folder) {
    // Counts every entry, files and folders alike, so a leftover staging folder would be counted
    // too.
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

} // namespace

// A coronal series of the volume: derived, one new series of the source's patient and study, each
// plane's geometry exact (the bright point lands where it lies), readable by DCMTK, and no error for
// dciodvfy that the source does not have.
TEST(ReformatCommand, WritesADerivedSeriesThatOtherToolkitsRead) {
    CTestFolder folder;
    const CStackDesc desc = PointStack();
    ASSERT_TRUE(WriteStack(desc, folder.File("in")));
    const auto run =
        RunCliWords({"reformat", folder.File("in"), "--plane", "coronal", "--out", folder.File("out")});
    ASSERT_EQ(run.status, 0) << run.Combined();
    EXPECT_NE(run.out.find("12 Coronal planes of 16x21 pixels"), std::string::npos) << run.out;
    const auto images = ReadOutput(folder.File("out"));
    ASSERT_EQ(images.size(), 12u); // one per millimetre over 12 rows of 1 mm
    DcmFileFormat source;
    ASSERT_TRUE(source.loadFile(folder.File("in/s000.dcm").c_str()).good());
    OFString sourceSeries, sourceStudy;
    source.getDataset()->findAndGetOFString(DCM_SeriesInstanceUID, sourceSeries);
    source.getDataset()->findAndGetOFString(DCM_StudyInstanceUID, sourceStudy);

    std::set<std::string> instances;
    // Scans every pixel of every plane for the brightest one and records where it lies in the
    // patient.
    double best = -1e9;
    Vector3 bestPosition;
    for (size_t n = 0; n < images.size(); ++n) {
        const WrittenImage& image = images[n];
        char name[32];
        std::snprintf(name, sizeof name, "IM%04zu.dcm", n + 1);
        EXPECT_EQ(image.name, name);
        EXPECT_EQ(image.Text(DCM_ImageType), "DERIVED\\SECONDARY\\REFORMATTED");
        EXPECT_EQ(image.Text(DCM_SeriesInstanceUID), images[0].Text(DCM_SeriesInstanceUID));
        // A new series in the source's study.
        EXPECT_NE(image.Text(DCM_SeriesInstanceUID), sourceSeries.c_str());
        EXPECT_EQ(image.Text(DCM_StudyInstanceUID), sourceStudy.c_str());
        EXPECT_EQ(image.Text(DCM_PatientName), "Volume^Test");
        EXPECT_EQ(image.Text(DCM_PatientID), "VOL33");
        EXPECT_EQ(image.Text(DCM_FrameOfReferenceUID), "1.2.826.0.1.3680043.9.7777.332");
        EXPECT_EQ(image.Text(DCM_InstanceNumber), std::to_string(n + 1));
        EXPECT_EQ(image.Text(DCM_ImageOrientationPatient), "1\\0\\0\\0\\0\\-1");
        EXPECT_EQ(image.Text(DCM_PixelSpacing), "1\\1");
        EXPECT_EQ(image.Text(DCM_SliceThickness), "1");
        EXPECT_EQ(image.Text(DCM_SpacingBetweenSlices), "1");
        EXPECT_NE(image.Text(DCM_DerivationDescription).find("Coronal"), std::string::npos);
        instances.insert(image.Text(DCM_SOPInstanceUID));
        const CImagePlane plane = CImagePlane::FromDataset(image.Data());
        ASSERT_TRUE(plane.HasGeometry());
        // In order along the normal (posterior), one spacing apart: the plane of row n of the stack.
        EXPECT_NEAR(plane.FirstPixelCentre().y, desc.origin.y + double(n), 1e-6);
        for (unsigned r = 0; r < plane.Rows(); ++r)
            for (unsigned c = 0; c < plane.Columns(); ++c)
                if (PixelValue(image, c, r) > best) {
                    best = PixelValue(image, c, r);
                    // The half-pixel offsets give the centre of pixel (c, r).
                    bestPosition = plane.ImageToPatient({c + 0.5f, r + 0.5f});
                }
    }
    EXPECT_EQ(instances.size(), images.size());
    // The planes fall on the voxels here, so the point keeps its value to the unit.
    EXPECT_EQ(best, kPeak + kIntercept);
    // Solve expresses the brightest pixel's difference from the voxel's centre in the stack's row,
    // column and slice steps; it must vanish to 1e-6.
    const Vector3 offset = Solve(desc.row * desc.columnSpacing, desc.column * desc.rowSpacing, desc.step,
                                 bestPosition - desc.VoxelCentre(kPoint[0], kPoint[1], kPoint[2]));
    EXPECT_LE(offset.Length(), 1e-6);

    if (!HasVerifier())
        GTEST_SKIP() << "dciodvfy is not installed";
    // Errors the source already has are allowed; the first, sixth and last planes may add none.
    const std::set<std::string> known = VerifierErrors(folder.File("in/s000.dcm"));
    for (const char* name : {"IM0001.dcm", "IM0006.dcm", "IM0012.dcm"})
        for (const std::string& error : VerifierErrors(folder.File("out/") + name))
            EXPECT_TRUE(known.count(error)) << name << ": " << error;
}

// Slabs, oblique planes and their spacings reach the files' attributes and values.
TEST(ReformatCommand, WritesSlabsAndObliquePlanes) {
    CTestFolder folder;
    const CStackDesc desc = PointStack();
    ASSERT_TRUE(WriteStack(desc, folder.File("in")));
    {
        const auto run = RunCliWords({"reformat", folder.File("in"), "--plane", "axial", "--slab", "6",
                                      "--mode", "mip", "--spacing", "4", "--out", folder.File("mip")});
        ASSERT_EQ(run.status, 0) << run.Combined();
        const auto images = ReadOutput(folder.File("mip"));
        ASSERT_EQ(images.size(), 5u); // 20 mm of slices, 4 mm apart
        double best = -1e9;
        for (const auto& image : images) {
            EXPECT_EQ(image.Text(DCM_SliceThickness), "6");
            EXPECT_EQ(image.Text(DCM_SpacingBetweenSlices), "4");
            EXPECT_NE(image.Text(DCM_DerivationDescription).find("MIP of a 6 mm slab"), std::string::npos)
                << image.Text(DCM_DerivationDescription);
            EXPECT_NE(image.Text(DCM_SeriesDescription).find("Axial MIP 6 mm"), std::string::npos);
            // Axial planes keep the stack's rows and columns, so the point is read at its own
            // column and row.
            best = std::max(best, PixelValue(image, kPoint[0], kPoint[1]));
        }
        // A plane within 3 mm of the point shows it at full height in a MIP.
        EXPECT_EQ(best, kPeak + kIntercept);
    }
    {
        // The six numbers are the row direction (1, 1, 0) and the column direction (0, 0.2, -1);
        // their dot product is 0.2, so the column has to be made perpendicular, and the normalised
        // row has x = 1/√2.
        const auto run = RunCliWords({"reformat", folder.File("in"), "--oblique", "1", "1", "0", "0", "0.2",
                                      "-1", "--pixel-spacing", "0.5", "--out", folder.File("oblique")});
        ASSERT_EQ(run.status, 0) << run.Combined();
        const auto images = ReadOutput(folder.File("oblique"));
        ASSERT_FALSE(images.empty());
        const CImagePlane plane = CImagePlane::FromDataset(images[0].Data());
        EXPECT_NEAR(plane.RowDirection().x, std::sqrt(0.5), 1e-6);
        EXPECT_NEAR(plane.RowDirection().Dot(plane.ColumnDirection()), 0, 1e-6) << "made orthonormal";
        EXPECT_EQ(images[0].Text(DCM_PixelSpacing), "0.5\\0.5");
        EXPECT_NE(images[0].Text(DCM_DerivationDescription).find("Oblique"), std::string::npos);
    }
}

TEST(ReformatCommand, PicksTheSeriesAndWarnsOfUnevenSpacing) {
    CTestFolder folder;
    CStackDesc large = PointStack();
    // Leaving out place 4 puts one 4 mm gap among the 2 mm steps.
    large.places = {0, 1, 2, 3, 5, 6, 7, 8};
    ASSERT_TRUE(WriteStack(large, folder.File("in/a")));
    CStackDesc small;
    small.columns = 20;
    small.slices = 4;
    // A second series UID puts two series in the folder; small's 20 columns tell its output apart
    // from the larger series' 16.
    small.seriesUid = "1.2.826.0.1.3680043.9.7777.339";
    ASSERT_TRUE(WriteStack(small, folder.File("in/b")));

    // Without --series the eight-slice series is reformatted, and the uneven spacing is reported
    // in one line on stderr.
    const auto run =
        RunCliWords({"reformat", folder.File("in"), "--plane", "axial", "--out", folder.File("out")});
    ASSERT_EQ(run.status, 0) << run.Combined();
    EXPECT_EQ(run.err, "velmora-cli: reformat: Uneven slice spacing (2 mm to 4 mm): resampled to 2 mm\n");
    auto images = ReadOutput(folder.File("out"));
    ASSERT_EQ(images.size(), 19u); // the larger series: 9 places of 2 mm, edge to edge at 1 mm
    Uint16 columns = 0;
    images[0].Data().findAndGetUint16(DCM_Columns, columns);
    EXPECT_EQ(columns, 16);

    const auto picked = RunCliWords({"reformat", folder.File("in"), "--plane", "axial", "--series",
                                     small.seriesUid, "--out", folder.File("picked")});
    ASSERT_EQ(picked.status, 0) << picked.Combined();
    // The chosen series is evenly spaced, so nothing goes to stderr.
    EXPECT_TRUE(picked.err.empty()) << picked.err;
    images = ReadOutput(folder.File("picked"));
    ASSERT_EQ(images.size(), 9u); // 4 slices of 2 mm, edge to edge at 1 mm
    images[0].Data().findAndGetUint16(DCM_Columns, columns);
    EXPECT_EQ(columns, 20);
}

TEST(ReformatCommand, ExitStatusesAndOneLineReasons) {
    CTestFolder folder;
    ASSERT_TRUE(WriteStack(PointStack(), folder.File("in")));
    CStackDesc flat;
    flat.slices = 2;
    ASSERT_TRUE(WriteStack(flat, folder.File("flat")));
    const std::string in = Quote(folder.File("in")), out = " --out " + Quote(folder.File("out"));
    // Status 2 marks argument errors and 1 failures with valid arguments; each case names a
    // fragment that the message must contain.
    struct Case {
        std::string arguments;
        int status;
        const char* says;
    } cases[] = {
        {"reformat " + in + " --plane axial", 2, "needs --out DIR"},
        {"reformat --plane axial" + out, 2, "needs a PATH"},
        {"reformat " + in + out, 2, "needs --plane"},
        {"reformat " + in + " --plane oblong" + out, 2, "--plane takes axial, coronal or sagittal"},
        {"reformat " + in + " --plane axial --slab 5" + out, 2, "--slab and --mode go together"},
        {"reformat " + in + " --plane axial --mode mip" + out, 2, "--slab and --mode go together"},
        {"reformat " + in + " --plane axial --slab 5 --mode max" + out, 2, "--mode takes mip, minip or mean"},
        {"reformat " + in + " --plane axial --spacing -1" + out, 2,
         "--spacing takes a number of millimetres"},
        {"reformat " + in + " --plane axial --pixel-spacing 0" + out, 2, "--pixel-spacing takes"},
        {"reformat " + in + " --oblique 1 0 0 0 1" + out, 2, "--oblique needs six numbers"},
        {"reformat " + in + " --oblique 1 0 0 2 0 0" + out, 2, "neither zero nor parallel"},
        {"reformat " + in + " --plane axial --plane coronal" + out, 2, "more than once"},
        {"reformat " + Quote(folder.File("flat")) + " --plane axial" + out, 1,
         "reformat: not a volume: fewer than 3 slice positions (2)"},
        {"reformat " + in + " --plane axial --series 1.2.3" + out, 1, "no series 1.2.3"},
        {"reformat " + in + " --plane axial --spacing 0.001" + out, 1, "more than 10000"},
        {"reformat " + in + " --plane axial --slab 50 --mode mean" + out, 1, "thicker than the volume"},
        {"reformat " + in + " --plane axial --pixel-spacing 0.0001" + out, 1, "too large to store"},
    };
    for (const Case& c : cases) {
        const CCliRun run = RunCliLine(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments << "\n" << run.Combined();
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.arguments << "\n" << run.err;
        if (c.status == 1) {
            // A failure's reason fits on one line.
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        }
        // No case may leave files in the output folder.
        EXPECT_TRUE(!fs::exists(folder.File("out")) || fs::is_empty(folder.File("out"))) << c.arguments;
    }
}

// A write cut short leaves none of the series and no staging folder; the sources are never written over.
TEST(ReformatCommand, AFailedWriteLeavesNothingAndSourcesStay) {
    CTestFolder folder;
    CStackDesc desc = PointStack();
    // 64 × 64 planes make each output file larger than the file-size limit below allows.
    desc.columns = desc.rows = 64;
    ASSERT_TRUE(WriteStack(desc, folder.File("in")));
    fs::create_directories(folder.File("out"));
    WriteBytes(folder.File("out/IM0002.dcm"), "old");
    const auto run = RunCliLine("reformat " + Quote(folder.File("in")) + " --plane coronal --out " +
                                    Quote(folder.File("out")),
                                "ulimit -f 2; ");
    EXPECT_EQ(run.status, 1) << run.Combined();
    EXPECT_NE(run.err.find("File too large"), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    // Only the old file remains: no new planes and no staging folder, and the old IM0002.dcm is
    // not replaced.
    EXPECT_EQ(EntriesIn(folder.File("out")), 1u);
    EXPECT_TRUE(ReadBytes(folder.File("out/IM0002.dcm")) == "old");

    // Sources named as the output would be, in the output folder itself.
    CTestFolder same;
    CStackDesc named;
    ASSERT_TRUE(WriteStack(named, same.File("s")));
    // Renaming the source slices to IM0001.dcm onward makes the output names collide with the
    // inputs.
    for (size_t k = 0; k < named.slices; ++k) {
        char from[32], to[32];
        std::snprintf(from, sizeof from, "s/s%03zu.dcm", k);
        std::snprintf(to, sizeof to, "s/IM%04zu.dcm", k + 1);
        fs::rename(same.File(from), same.File(to));
    }
    const std::string before = ReadBytes(same.File("s/IM0001.dcm"));
    const auto refused =
        RunCliWords({"reformat", same.File("s"), "--plane", "axial", "--out", same.File("s")});
    EXPECT_EQ(refused.status, 1) << refused.Combined();
    EXPECT_NE(refused.err.find("is one of the source images"), std::string::npos) << refused.err;
    EXPECT_TRUE(ReadBytes(same.File("s/IM0001.dcm")) == before);
    // Nothing was added to or removed from the source folder.
    EXPECT_EQ(EntriesIn(same.File("s")), named.slices);
}

// A multi-frame image with a position per frame is a volume of its own; its planes are written as
// single-frame images of the matching class.
TEST(ReformatCommand, ReformatsAMultiFrameImage) {
    CTestFolder folder;
    CStackDesc desc = PointStack();
    desc.multiFrame = true;
    ASSERT_TRUE(WriteStack(desc, folder.File("in")));
    const auto run = RunCliWords(
        {"reformat", folder.File("in/frames.dcm"), "--plane", "sagittal", "--out", folder.File("out")});
    ASSERT_EQ(run.status, 0) << run.Combined();
    const auto images = ReadOutput(folder.File("out"));
    ASSERT_EQ(images.size(), 16u);
    // Single-frame CT Image Storage, without the multi-frame functional groups or a frame count.
    EXPECT_EQ(images[0].Text(DCM_SOPClassUID), UID_CTImageStorage);
    EXPECT_FALSE(images[0].Data().tagExists(DCM_PerFrameFunctionalGroupsSequence));
    EXPECT_FALSE(images[0].Data().tagExists(DCM_NumberOfFrames));
    // Sagittal planes follow their normal, rows x columns = to the patient's right: the last plane is
    // at the first column. Rows run from the top slice's outer edge (half a slice above it) down.
    const unsigned plane = desc.columns - 1 - kPoint[0], row = 1 + 2 * (desc.slices - 1 - kPoint[2]);
    EXPECT_EQ(PixelValue(images[plane], kPoint[1], row), kPeak + kIntercept);
}
