/*
 * Drives velmora-cli with damaged, oversized and unusual inputs and checks that each run ends with
 * the expected status and a short reason. The inputs are built in a temporary folder: DICOM files
 * rewritten through DCMTK, files cut short, a named pipe, and files from the SyntheticDicom
 * writers that declare sizes or depths past the program's limits. Says searches a run's combined
 * output for a case-sensitive fragment. Further tests cover a standard output that cannot be
 * written, a file name that is not UTF-8, and a very long tag value that must be listed
 * untruncated.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include "CliRunner.h"
#include "TestFolder.h"
#include "app/SyntheticDicom.h"

namespace {

bool Says(const CCliRun& run, const std::string& text) {
    return run.Combined().find(text) != std::string::npos;
}

} // namespace

// Hostile files through the command line: each fails with its status and one line of reason, never a
// crash, a hang or DCMTK's own log lines.
TEST(CliHostileInput, BrokenFilesFailWithTheirReason) {
    CTestFolder folder;
    CSyntheticImage desc;
    desc.rows = desc.columns = 16;
    const std::string good = folder.File("good.dcm");
    ASSERT_TRUE(WriteSyntheticImage(desc, good));

    // Claims 65535 x 65535 at 16 bits and holds 512 bytes.
    const std::string absurd = folder.File("absurd.dcm");
    {
        // Only Rows and Columns change. The pixel data stays at the 512 bytes of the 16 by 16
        // image (256 pixels of 2 bytes), while 65535 × 65535 × 2 bytes is about 8.6 billion, which
        // the message gives as 8 GB.
        DcmFileFormat file;
        ASSERT_TRUE(file.loadFile(good.c_str()).good());
        file.getDataset()->putAndInsertUint16(DCM_Rows, 65535);
        file.getDataset()->putAndInsertUint16(DCM_Columns, 65535);
        ASSERT_TRUE(file.saveFile(absurd.c_str(), EXS_LittleEndianExplicit).good());
    }
    const std::string deep = folder.File("deep.dcm");
    ASSERT_TRUE(WriteNestedSequenceImage(desc, deep, 10000, false));
    // Cut inside its meta header.
    const std::string cut = folder.File("cut.dcm");
    // A DICOM file starts with a 128-byte preamble and the 4-byte DICM marker, so the first 150
    // bytes stop 18 bytes into the meta header.
    WriteBytes(cut, ReadBytes(good).substr(0, 150));
    const std::string fifo = folder.File("pipe.dcm");
    // Opening a named pipe for reading blocks until a writer opens it, and no writer ever does
    // here. A command that opened it without first checking the file type would therefore hang.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string png = folder.File("out.png");

    struct Case {
        std::vector<std::string> words;
        const char* says;
    } cases[] = {
        {{"render", absurd, "-o", png},
         "Pixel data holds 512 bytes, 65535\u00d765535\u00d716 bits need 8 GB"},
        {{"info", absurd}, "Pixel data holds 512 bytes"},
        {{"save", absurd, "-o", folder.File("copy.dcm")}, "Pixel data holds"},
        {{"tags", deep}, "nest deeper than 100 levels"},
        {{"info", deep}, "nest deeper than 100 levels"},
        {{"render", deep, "-o", png}, "nest deeper than 100 levels"},
        {{"tags", cut}, "cannot read"},
        {{"tags", fifo}, "not a regular file"},
        {{"report", deep}, "nest deeper than 100 levels"},
        {{"report", fifo}, "not a regular file"},
        {{"extract", fifo, "-o", folder.File("out.pdf")}, "not a regular file"},
        {{"render", fifo, "-o", png}, "Not a regular file"},
        {{"save", fifo, "-o", folder.File("copy.dcm")}, "Not a regular file"},
    };
    // Every case must fail with status 1. The fragment is case-sensitive, so render and save must
    // say 'Not a regular file' while the other commands say it in lower case.
    for (const auto& c : cases) {
        const CCliRun run = RunCliWords(c.words);
        const std::string label = c.words[0] + " " + c.words[1];
        EXPECT_EQ(run.status, 1) << label << "\n" << run.Combined();
        EXPECT_TRUE(Says(run, c.says)) << label << "\n" << run.Combined();
        // Lines starting with 'W: ' or 'E: ' on standard error are DCMTK's own log output, and
        // none may appear.
        EXPECT_EQ(run.err.find("W: "), std::string::npos) << label << "\n" << run.err;
        EXPECT_EQ(run.err.find("E: "), std::string::npos) << label << "\n" << run.err;
        // The reason must reach standard error only; standard output stays empty.
        EXPECT_TRUE(run.out.empty()) << label << "\n" << run.out;
    }
}

// Listings whose standard output cannot be written fail instead of reporting success.
TEST(CliHostileInput, ListingToAFullDeviceFails) {
    CTestFolder folder;
    CSyntheticImage desc;
    const std::string good = folder.File("good.dcm");
    ASSERT_TRUE(WriteSyntheticImage(desc, good));
    for (const char* command : {"tags", "info"}) {
        // The redirect travels to the shell inside the command line. Writes to /dev/full fail for
        // lack of space, so the listing must report that rather than exit with 0.
        const CCliRun run = RunCliLine(std::string(command) + " " + Quote(good) + " >/dev/full");
        EXPECT_EQ(run.status, 1) << command << "\n" << run.err;
        EXPECT_NE(run.err.find("cannot write the listing"), std::string::npos) << command << "\n" << run.err;
    }
}

// A file name that is not UTF-8 renders and lists like any other.
TEST(CliHostileInput, FileNameThatIsNotUtf8Works) {
    CTestFolder folder;
    CSyntheticImage desc;
    desc.rows = desc.columns = 8;
    // The byte 0xE9 on its own is not valid UTF-8.
    const std::string name = folder.File("caf\xe9.dcm");
    ASSERT_TRUE(WriteSyntheticImage(desc, name));
    const CCliRun render = RunCliWords({"render", name, "-o", folder.File("out.png")});
    EXPECT_EQ(render.status, 0) << render.Combined();
    // Listing the whole folder, given with a trailing slash, must also succeed and show the bad
    // byte as the replacement character.
    const CCliRun info = RunCliWords({"info", folder.File("") + "/"});
    EXPECT_EQ(info.status, 0) << info.Combined();
    EXPECT_NE(info.out.find("caf\xef\xbf\xbd"), std::string::npos) << info.out; // U+FFFD in the label
}

// The second pass of hostile files: a meta header nested deep, a million items, pictures and codestreams
// declaring sizes nothing holds, coordinates past any image. Each fails at once with one line, and a
// folder holding them among good files still lists the good ones.
TEST(CliHostileInput, BombsAndBlowUpsAreRefusedInOneLine) {
    CTestFolder folder;
    CSyntheticImage desc;
    desc.rows = desc.columns = 16;
    const std::string scans = folder.File("scans");
    // All the bad inputs share the scans folder with one good file, so the folder listing at the
    // end can be checked.
    std::filesystem::create_directories(scans);
    ASSERT_TRUE(WriteSyntheticImage(desc, scans + "/good.dcm"));
    const std::string meta = scans + "/meta.dcm";
    ASSERT_TRUE(WriteMetaNestedImage(desc, meta, 30000));
    const std::string items = scans + "/items.dcm";
    ASSERT_TRUE(WriteManyItemsImage(desc, items, 1000000));
    const std::string png = scans + "/huge.png";
    WriteBytes(png, DeclaredSizePng(20000, 20000));
    // The size changes between writers: 100 by 100 for the JPEG 2000 file, then 30000 by 30000 for
    // the JPEG file, matching the 30000×30000 in its message.
    desc.rows = desc.columns = 100;
    const std::string j2k = scans + "/j2k.dcm";
    ASSERT_TRUE(WriteDeclaredCodestreamImage(desc, j2k, true, 6291504, 100));
    desc.rows = desc.columns = 30000;
    const std::string jpeg = scans + "/jpeg.dcm";
    ASSERT_TRUE(WriteDeclaredCodestreamImage(desc, jpeg, false, 30000, 30000));
    const std::string out = folder.File("out.png");

    struct Case {
        std::vector<std::string> words;
        const char* says;
        // Read failures end with status 1. The measurement with out-of-range coordinates is a
        // usage error and ends with 2.
        int status;
    } cases[] = {
        {{"info", meta}, "nest deeper than 100 levels", 1},
        {{"tags", meta}, "nest deeper than 100 levels", 1},
        {{"render", meta, "-o", out}, "nest deeper than 100 levels", 1},
        {{"tags", items}, "hold more than 200000 items", 1},
        {{"info", items}, "hold more than 200000 items", 1},
        {{"render", png, "-o", out}, "PNG declares 20000\u00d720000 pixels", 1},
        {{"info", png}, "PNG declares 20000\u00d720000 pixels", 1},
        {{"render", j2k, "-o", out}, "JPEG 2000", 1},
        {{"render", jpeg, "-o", out}, "JPEG declares 30000\u00d730000 pixels, more than its", 1},
        {{"measure", scans + "/good.dcm", "--line", "0", "0", "1e308", "1e308"},
         "coordinates from -1e9 to 1e9",
         2},
    };
    for (const auto& c : cases) {
        const CCliRun run = RunCliWords(c.words);
        const std::string label = c.words[0] + " " + c.words[1];
        EXPECT_EQ(run.status, c.status) << label << "\n" << run.Combined();
        EXPECT_TRUE(Says(run, c.says)) << label << "\n" << run.Combined();
        // No case may print 'nan' on standard output, including the measurement whose end point is
        // 1e308.
        EXPECT_EQ(run.out.find("nan"), std::string::npos) << label << "\n" << run.out;
        if (c.status == 1) {
            // For read failures, standard error must hold exactly one line, counted by its
            // newlines. Usage errors are not held to this.
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << label << "\n" << run.err;
            EXPECT_TRUE(run.out.empty()) << label << "\n" << run.out;
        }
    }
    // The listing of the whole folder must still succeed and name good.dcm despite the bad files
    // beside it.
    const CCliRun scan = RunCliWords({"info", scans + "/"});
    EXPECT_EQ(scan.status, 0) << scan.Combined();
    EXPECT_NE(scan.out.find("good.dcm"), std::string::npos) << scan.out;
}

// A value of 100,000 numbers is listed whole on the command line.
TEST(CliHostileInput, ALongValueIsListedWhole) {
    CTestFolder folder;
    CSyntheticImage desc;
    const std::string path = folder.File("centres.dcm");
    ASSERT_TRUE(WriteSyntheticImage(desc, path));
    std::string values;
    // Joins 100000 values cycling from 0 to 4095, with a backslash before every value except the
    // first: 0\1\2 and so on.
    for (int i = 0; i < 100000; ++i)
        values += (i ? "\\" : "") + std::to_string(i % 4096);
    {
        DcmFileFormat file;
        ASSERT_TRUE(file.loadFile(path.c_str()).good());
        file.getDataset()->putAndInsertString(DCM_WindowCenter, values.c_str());
        // Implicit VR: a value this long has no 16-bit length for explicit VR to give.
        ASSERT_TRUE(file.saveFile(path.c_str(), EXS_LittleEndianImplicit).good());
    }
    const CCliRun run = RunCliWords({"tags", path});
    EXPECT_EQ(run.status, 0) << run.err;
    // The value must appear in one piece between a tab and a newline, so any truncation fails the
    // search.
    EXPECT_NE(run.out.find("\t" + values + "\n"), std::string::npos);
}
