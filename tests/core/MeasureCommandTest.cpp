/*
 * Runs the measure command through the CLI on synthetic DICOM files and checks its output, which
 * is one tab-separated line of key=value fields per shape. It covers point values after the
 * rescale, lengths and region statistics in millimetres from Pixel Spacing, and coordinates mapped
 * through the flip, rotate and restore options. It also covers pixel units when there is no
 * spacing, colour samples joined by commas, and the exit status and message for each kind of bad
 * input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "CliRunner.h"
#include "TestFolder.h"
#include "app/SyntheticDicom.h"

namespace {

// The keys of one output line in order, and their values.
struct Fields {
    std::vector<std::string> keys;
    std::map<std::string, std::string> values;

    double Number(const std::string& key) const { return std::stod(values.at(key)); }
};

Fields Parse(const std::string& line) {
    Fields fields;
    size_t start = 0;
    while (start <= line.size()) {
        size_t end = line.find('\t', start);
        if (end == std::string::npos)
            end = line.size();
        const std::string field = line.substr(start, end - start);
        const size_t equals = field.find('=');
        const std::string key = field.substr(0, equals);
        fields.keys.push_back(key);
        fields.values[key] = equals == std::string::npos ? "<none>" : field.substr(equals + 1);
        start = end + 1;
    }
    return fields;
}

const unsigned kColumns = 16, kRows = 12;

// Stored value of the CT fixture at (x, y) of frame f; shown as stored - 1024 HU.
int Stored(unsigned f, unsigned x, unsigned y) {
    // Frame, row and column each shift the value by their own step. For example, frame 1 at (3, 2)
    // gives 2000 + 30 + 200 = 2230, which is printed as 2230 - 1024 = 1206 HU.
    return static_cast<int>(f * 2000 + x * 10 + y * 100);
}

std::string Measure(const std::string& file, const std::string& arguments) {
    return "measure " + Quote(file) + " " + arguments;
}

} // namespace

TEST(MeasureCommand, PrintsOneLineOfFieldsPerShape) {
    CTestFolder folder;
    CSyntheticImage ct;
    ct.modality = "CT";
    ct.columns = kColumns;
    ct.rows = kRows;
    ct.frames = 2;
    ct.isSigned = true;
    ct.rescaleIntercept = "-1024";
    ct.rescaleSlope = "1";
    ct.pixelSpacing = "0.5\\0.25"; // rows 0.5 mm apart, columns 0.25 mm
    ct.pixel = [](unsigned f, unsigned x, unsigned y, unsigned) { return Stored(f, x, y); };
    const std::string file = folder.File("ct.dcm");
    ASSERT_TRUE(WriteSyntheticImage(ct, file));

    // --frame 1 picks the second frame, so every figure below uses Stored(1, ...). One output line
    // is expected per shape, in the order the shapes are given.
    const CCliRun run = RunCliLine(Measure(file, "--point 3 2 --line 0 0 4 0 --rect 2 1 3 2 "
                                                 "--ellipse 0 0 4 4 --angle 0 0 10 0 10 10 --frame 1"));
    ASSERT_EQ(0, run.status) << run.err;
    const auto lines = run.OutLines();
    ASSERT_EQ(5u, lines.size()) << run.out;

    EXPECT_EQ("x=3\ty=2\tvalue=1206\tstored=2230\tunit=HU", lines[0]);
    // Four columns at 0.25 mm each make 4 * 0.25 = 1 mm.
    EXPECT_EQ("length=1\tunit=mm", lines[1]);

    // Region statistics against the fixture's values, computed here pixel by pixel.
    auto expectRegion = [&](const std::string& line, const std::function<bool(double, double)>& inside,
                            double area) {
        SCOPED_TRACE(line);
        const Fields fields = Parse(line);
        EXPECT_EQ((std::vector<std::string>{"mean", "sd", "min", "max", "n", "area", "unit", "area_unit"}),
                  fields.keys);
        double sum = 0, squares = 0, low = 1e9, high = -1e9;
        int n = 0;
        for (unsigned y = 0; y < kRows; ++y)
            for (unsigned x = 0; x < kColumns; ++x)
                if (inside(x + 0.5, y + 0.5)) {
                    // Pixels are counted by their centres. The sd recomputed here divides by n,
                    // not n - 1. Min and max are compared exactly because the values are whole
                    // numbers.
                    const double v = Stored(1, x, y) - 1024;
                    sum += v, squares += v * v, ++n;
                    low = std::min(low, v), high = std::max(high, v);
                }
        ASSERT_GT(n, 0);
        const double mean = sum / n;
        EXPECT_EQ(std::to_string(n), fields.values.at("n"));
        EXPECT_NEAR(mean, fields.Number("mean"), 1e-6);
        EXPECT_NEAR(std::sqrt(squares / n - mean * mean), fields.Number("sd"), 1e-6);
        EXPECT_EQ(low, fields.Number("min"));
        EXPECT_EQ(high, fields.Number("max"));
        EXPECT_NEAR(area, fields.Number("area"), 1e-5);
        EXPECT_EQ("HU", fields.values.at("unit"));
        EXPECT_EQ("mm\u00B2", fields.values.at("area_unit"));
    };
    expectRegion(
        lines[2], [](double x, double y) { return x >= 2 && x < 5 && y >= 1 && y < 3; }, 3 * 0.25 * 2 * 0.5);
    // --ellipse 0 0 4 4 spans a 4 x 4 box, so its centre is (2, 2) and both radii are 2 pixels:
    // 0.5 mm across and 1 mm down.
    expectRegion(
        lines[3], [](double x, double y) { return (x - 2) * (x - 2) + (y - 2) * (y - 2) <= 4; },
        M_PI * 0.5 * 1.0);
    // With (10, 0) as the vertex, the arms point to (0, 0) and (10, 10), which is a right angle.
    EXPECT_EQ("angle=90", lines[4]);
}

// Coordinates are those of the image after the geometry options, applied in order.
TEST(MeasureCommand, CoordinatesFollowTheGeometryOptions) {
    CTestFolder folder;
    CSyntheticImage image;
    image.columns = kColumns;
    image.rows = kRows;
    image.pixel = [](unsigned, unsigned x, unsigned y, unsigned) { return Stored(0, x, y); };
    const std::string file = folder.File("plain.dcm");
    ASSERT_TRUE(WriteSyntheticImage(image, file));
    // Each case pairs a displayed position with the stored pixel expected there. --flip h sends
    // column 5 to stored x = 15 - 5 = 10. --rotate right shows stored (5, 4) at column 7, row 5,
    // because the turned picture is 12 wide. --restore undoes the earlier flip and turn.
    struct Case {
        const char* options;
        unsigned column, row; // displayed pixel asked for
        unsigned x, y;        // the stored pixel shown there
    } cases[] = {
        {"", 5, 7, 5, 7},
        {"--flip h", 5, 7, kColumns - 1 - 5, 7},
        {"--rotate right", 7, 5, 5, kRows - 1 - 7},
        {"--rotate left", 7, 5, kColumns - 1 - 5, 7},
        {"--flip v --rotate right --restore", 5, 7, 5, 7},
    };
    for (const Case& test : cases) {
        const CCliRun run =
            RunCliLine(Measure(file, std::string(test.options) + " --point " + std::to_string(test.column) +
                                         " " + std::to_string(test.row)));
        ASSERT_EQ(0, run.status) << test.options << run.err;
        const Fields fields = Parse(run.OutLines().at(0));
        // With no rescale or modality set, the expected value is the stored number itself and the
        // unit is empty.
        EXPECT_EQ(Stored(0, test.x, test.y), fields.Number("value")) << test.options;
        EXPECT_EQ("", fields.values.at("unit")) << test.options;
    }

    // Without Pixel Spacing lengths and areas are in pixels.
    const CCliRun lengths = RunCliLine(Measure(file, "--line 0 0 3 4 --rect 0 0 2 3"));
    ASSERT_EQ(0, lengths.status) << lengths.err;
    EXPECT_EQ("length=5\tunit=px", lengths.OutLines().at(0));
    EXPECT_EQ("6", Parse(lengths.OutLines().at(1)).values.at("area"));
    EXPECT_EQ("px\u00B2", Parse(lengths.OutLines().at(1)).values.at("area_unit"));

    // A region entirely outside counts nothing and prints no figures.
    const CCliRun outside = RunCliLine(Measure(file, "--ellipse 100 100 5 5"));
    ASSERT_EQ(0, outside.status) << outside.err;
    EXPECT_EQ("mean=\tsd=\tmin=\tmax=\tn=0\tarea=19.63495\tunit=\tarea_unit=px\u00B2",
              outside.OutLines().at(0));

    struct Failure {
        std::string arguments;
        int status;
        const char* says;
    } failures[] = {
        {Measure(file, ""), 2, "nothing to measure"},
        {Measure(file, "--rect 1 1 -2 3"), 2, "not negative"},
        {Measure(file, "--point 1"), 2, "--point needs a value"},
        {Measure(file, "--point 1 x"), 2, "takes a number"},
        {Measure(file, "--point 16 0"), 1, "outside the image"},
        {Measure(file, "--point 0 0 --frame 1"), 1, "no frame 1"},
        {Measure(folder.File("missing.dcm"), "--point 0 0"), 1, "could not open"},
    };
    for (const Failure& failure : failures) {
        const CCliRun run = RunCliLine(failure.arguments);
        EXPECT_EQ(failure.status, run.status) << failure.arguments;
        EXPECT_NE(std::string::npos, run.err.find(failure.says)) << failure.arguments << ": " << run.err;
        EXPECT_EQ("", run.out) << failure.arguments;
    }
}

TEST(MeasureCommand, ColourSamplesAreJoinedWithCommas) {
    CTestFolder folder;
    CSyntheticImage rgb;
    rgb.columns = 4;
    rgb.rows = 3;
    rgb.samplesPerPixel = 3;
    rgb.bitsAllocated = 8;
    // Sample s of pixel (x, y) is s * 100 + x + 10 * y. Pixel (2, 1) gives 12, 112, 212, and the
    // rect's two pixels (0, 0) and (1, 0) average 0.5, 100.5, 200.5.
    rgb.pixel = [](unsigned, unsigned x, unsigned y, unsigned s) { return int(s * 100 + x + y * 10); };
    const std::string file = folder.File("rgb.dcm");
    ASSERT_TRUE(WriteSyntheticImage(rgb, file));
    const CCliRun run = RunCliLine(Measure(file, "--point 2 1 --rect 0 0 2 1"));
    ASSERT_EQ(0, run.status) << run.err;
    EXPECT_EQ("x=2\ty=1\tvalue=12,112,212\tstored=12,112,212\tunit=", run.OutLines().at(0));
    const Fields rect = Parse(run.OutLines().at(1));
    EXPECT_EQ("0.5,100.5,200.5", rect.values.at("mean"));
    EXPECT_EQ("0,100,200", rect.values.at("min"));
    EXPECT_EQ("2", rect.values.at("n"));
}
