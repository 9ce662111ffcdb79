/*
 * Checks the program's own reader of DCMTK data dictionary files against DCMTK's loader. Each text
 * is written to a file and loaded into two empty dictionaries, one through LoadDataDictionaryFile
 * and one through DcmDataDictionary::loadDictionary, and their entries are compared as lists of
 * strings. The tests also check which result the reader gives: Parsed when it read the text
 * itself, or another value that these tests count as left to DCMTK. Two tests run outside the
 * fixture: one in a child process, for LoadDataDictionary and the environment variable, and one
 * through the command-line tool with the user's own dictionary path.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdict.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcdicent.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include "CliRunner.h"
#include "TestFolder.h"
#include "imaging/DataDictionary.h"
#include "imaging/DicomSupport.h"

namespace {

// Flattens every field of an entry into one line, so that two dictionaries compare as string
// lists. Bounds print in hex, so the plain tag (0010,0010) shows 10-10 for both group and element,
// with its restriction codes after the slashes.
std::string Describe(const DcmDictEntry& entry) {
    std::ostringstream text;
    text << std::hex << entry.getGroup() << '-' << entry.getUpperGroup() << '/' << entry.getGroupRangeRestriction()
         << ',' << entry.getElement() << '-' << entry.getUpperElement() << '/'
         << entry.getElementRangeRestriction() << std::dec << ' ' << entry.getVR().getVRName() << " \""
         << entry.getTagName() << "\" " << entry.getVMMin() << ".." << entry.getVMMax() << ' '
         << entry.getStandardVersion() << " creator "
         << (entry.getPrivateCreator() ? "\"" + std::string(entry.getPrivateCreator()) + "\"" : "none");
    return text.str();
}

// Every entry: the plain tags in a fixed order, then the repeating ones in the dictionary's order (the
// order in which a lookup tries them).
std::vector<std::string> Entries(DcmDataDictionary& dictionary) {
    std::vector<std::string> entries;
    for (auto it = dictionary.normalBegin(); it != dictionary.normalEnd(); ++it)
        entries.push_back(Describe(**it));
    // Sorting only the plain entries makes their comparison independent of the order DCMTK stores
    // them in. The repeating entries keep their order because that order matters.
    std::sort(entries.begin(), entries.end());
    for (auto it = dictionary.repeatingBegin(); it != dictionary.repeatingEnd(); ++it)
        entries.push_back("repeating " + Describe(**it));
    return entries;
}

class DataDictionaryTest : public ::testing::Test {
protected:
    // DCMTK's errors about the broken files below stay out of the test's output.
    void SetUp() override { InitDicomSupport(); }

    // Loads the text both ways and expects the same entries and the same success.
    DictionaryFileLoad ExpectLoadedAsDcmtkLoadsIt(const std::string& text) {
        // Every call writes to the same file name, so each case overwrites the previous one.
        const std::string path = folder.File("dictionary.dic");
        WriteBytes(path, text);
        // The two OFFalse arguments start both dictionaries empty, so only what this file adds is
        // compared.
        DcmDataDictionary ours(OFFalse, OFFalse), dcmtks(OFFalse, OFFalse);
        const DictionaryFileLoad load = LoadDataDictionaryFile(ours, path.c_str());
        const bool dcmtkLoaded = dcmtks.loadDictionary(path.c_str());
        // The text is streamed into the message so that a failing case shows its input.
        EXPECT_EQ(Entries(ours), Entries(dcmtks)) << text;
        // DCMTK must succeed exactly when the reader did not answer FailedInDcmtk; a Parsed file
        // is one that DCMTK also has to accept.
        EXPECT_EQ(load != DictionaryFileLoad::FailedInDcmtk, dcmtkLoaded) << text;
        return load;
    }

    CTestFolder folder;
};

} // namespace

// The files DCMTK ships, whole: every entry the same as DCMTK's loader makes, and none of them left to it.
TEST_F(DataDictionaryTest, TheDefaultFilesParseToDcmtksEntries) {
    const std::vector<std::string> paths = DefaultDataDictionaryPaths();
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(paths.empty());
    for (const std::string& path : paths) {
        DcmDataDictionary ours(OFFalse, OFFalse), dcmtks(OFFalse, OFFalse);
        EXPECT_EQ(LoadDataDictionaryFile(ours, path.c_str()), DictionaryFileLoad::Parsed) << path;
        ASSERT_TRUE(dcmtks.loadDictionary(path.c_str())) << path;
        // More than 1000 entries guards against both loaders agreeing on a nearly empty result.
        EXPECT_GT(ours.numberOfEntries(), 1000) << path;
        EXPECT_EQ(Entries(ours), Entries(dcmtks)) << path;
    }
}

TEST_F(DataDictionaryTest, LinesOfTheGrammarParseAndOthersGoToDcmtk) {
    // Tag, VR and name fields shared by the VM cases; each case appends its own VM and an optional
    // version.
    const std::string tag = "(0010,0010)\tPN\tPatientName\t";
    struct Case {
        const char* name;
        std::string text;
        // Whether the reader must read the text itself. DCMTK's result is checked for every case
        // whatever this says.
        bool parsed;
    };
    // Any single line outside the accepted grammar sends the whole file to DCMTK: the one bad VM
    // among good lines makes that file not parsed.
    const Case cases[] = {
        {"plain with version", tag + "1\tDICOM\n", true},
        {"no version (DICOM)", tag + "1\n", true},
        {"version retired", tag + "1\tDICOM_RETIRED\n", true},
        {"vm range", tag + "1-3\n", true},
        {"vm to n", tag + "1-n\n", true},
        {"vm 2-2n (2-n)", tag + "2-2n\n", true},
        {"vm 3n (3-n)", tag + "3N\n", true},
        {"vm n (1-n)", tag + "n\n", true},
        {"vm with leading zero", tag + "02\n", true},
        {"even group range", "(6000-60ff,3000)\tOW\tOverlayData\t1\n", true},
        {"odd range", "(6001-o-60ff,0010)\tUS\tOverlayRows\t1\n", true},
        {"even range said", "(6000-E-60FF,0010)\tUS\tOverlayRows\t1\n", true},
        {"any range", "(0000-u-ffff,0000)\tUL\tGroupLength\t1\n", true},
        {"element range", "(0020,3100-31ff)\tCS\tSourceImageIDs\t1-n\n", true},
        {"short hex", "(8,16)\tUI\tSOPClassUID\t1\n", true},
        {"private two digits", "(0029,\"SIEMENS CSA HEADER\",10)\tOB\tCSAImageHeaderInfo\t1\tPrivateTag\n", true},
        {"private four digits", "(0029,\"ACME, Inc.\",1010)\tLO\tThing\t1\tPrivateTag\n", true},
        {"private range", "(0019-u-0021,\"ACME\",10)\tLO\tThing\t1\tPrivateTag\n", true},
        {"spaces in the name dropped", "(2011,\"FDMS 1.0\",11)\tCS\tImagePosition SpecifyingFlag\t1\tPrivateTag\n",
         true},
        {"spaces around fields dropped", tag + " 1 \t DICOM\n", true},
        {"odd VR names", "(fffe,e000)\tna\tItem\t1\n(0028,0106)\txs\tSmallest\t1\n(0028,1201)\tox\tRed\t1\n", true},
        {"comments and blank lines", "# a comment\n\n   \t\n  # indented comment\n" + tag + "1\n", true},
        {"crlf", tag + "1\tDICOM\r\n(0010,0020)\tLO\tPatientID\t1\r\n", true},
        {"no newline at the end", tag + "1", true},
        {"a tag twice, the later wins", tag + "1\n(0010,0010)\tLO\tOtherName\t2\n", true},
        {"empty file", "", true},
        {"space in the tag", "( 0010,0010)\tPN\tPatientName\t1\n", false},
        {"xx group", "(60xx,3000)\tOW\tOverlayData\t1\n", false},
        {"five hex digits", "(00010,0010)\tPN\tPatientName\t1\n", false},
        {"bad restrictor", "(6000-x-60ff,0010)\tUS\tOverlayRows\t1\n", false},
        {"no closing parenthesis", "(0010,0010\tPN\tPatientName\t1\n", false},
        {"three fields", "(0010,0010)\tPN\tPatientName\n", false},
        {"six fields", tag + "1\tDICOM\tmore\n", false},
        {"empty VR", "(0010,0010)\t\tPatientName\t1\n", false},
        {"unknown VR", "(0010,0010)\tQQ\tPatientName\t1\n", false},
        {"VR ?? (DCMTK reads it as UN)", "(0010,0010)\t??\tPatientName\t1\n", true},
        {"bad vm", tag + "1-3x\n", false},
        {"vm x", tag + "x\n", false},
        {"empty vm", tag + " \tDICOM\n", false},
        {"empty creator", "(0029,\"\",10)\tLO\tThing\t1\n", false},
        {"open creator", "(0029,\"ACME,10)\tLO\tThing\t1\n", false},
        {"control character", tag + "1\tDI\x01" "COM\n", false},
        {"byte over 127", "(0010,0010)\tPN\tPatient\xe9Name\t1\n", false},
        {"one bad line among good ones", tag + "1\n(0010,0020)\tLO\tPatientID\tx\n(0010,0030)\tDA\tBirth\t1\n",
         false},
        {"line too long", tag + "1\t" + std::string(3000, 'D') + "\n", false},
    };
    for (const Case& c : cases) {
        const DictionaryFileLoad load = ExpectLoadedAsDcmtkLoadsIt(c.text);
        // The case name goes into the message because the text alone does not say which
        // expectation failed.
        EXPECT_EQ(load == DictionaryFileLoad::Parsed, c.parsed) << c.name;
    }
}

TEST_F(DataDictionaryTest, AFileThatCannotBeReadIsLeftToDcmtk) {
    DcmDataDictionary dictionary(OFFalse, OFFalse);
    // A missing file and a directory both give FailedInDcmtk and add no entries.
    EXPECT_EQ(LoadDataDictionaryFile(dictionary, folder.File("missing.dic").c_str()),
              DictionaryFileLoad::FailedInDcmtk);
    EXPECT_EQ(LoadDataDictionaryFile(dictionary, folder.Path().c_str()), DictionaryFileLoad::FailedInDcmtk);
    EXPECT_EQ(dictionary.numberOfEntries(), 0);
}

// Mangled copies of the standard's lines load to what DCMTK makes of them, whichever of the two reads them.
TEST_F(DataDictionaryTest, MangledFilesLoadAsDcmtkLoadsThem) {
    // Lines shorter than DCMTK's own buffers for the parts of a tag (64 characters), which it does not
    // check.
    std::vector<std::string> lines;
    {
        // Samples come from the first default file: only tag lines (those starting with '(')
        // shorter than 56 characters, and at most 150 of them.
        std::istringstream text(ReadBytes(DefaultDataDictionaryPaths().front()));
        for (std::string line; std::getline(text, line) && lines.size() < 150;)
            if (!line.empty() && line[0] == '(' && line.size() < 56)
                lines.push_back(line + "\n");
    }
    // Fewer than 100 sampled lines would make the mutations too narrow to mean much.
    ASSERT_GT(lines.size(), 100u);
    // The characters the grammar gives meaning to, plus one byte above 127, so that mutations hit
    // both accepted and rejected forms.
    const std::string alphabet = "\t\n\r -,()\"#noeuxN0123456789abcdefABCDEF?\xe9";
    // A fixed seed makes every run test the same 300 files.
    std::mt19937 random(20261214);
    int parsed = 0, left = 0;
    for (int round = 0; round < 300; ++round) {
        std::string text;
        for (const std::string& line : lines)
            text += line;
        // Between one and three mutations per round. With the 56-character limit above, a line
        // grows to at most 58 characters, below DCMTK's 64.
        for (int mutations = 1 + int(random() % 3); mutations > 0; --mutations) {
            const size_t at = random() % text.size();
            const char c = alphabet[random() % alphabet.size()];
            // Lines are never joined, so none grows past DCMTK's buffers.
            const unsigned kind = random() % 4;
            // A newline is only ever inserted before, so no line is lost or merged.
            if (text[at] == '\n' && kind != 1)
                continue;
            switch (kind) {
            case 0: text[at] = c; break;
            case 1: text.insert(text.begin() + long(at), c); break;
            case 2: text.erase(at, 1); break;
            // Truncation cuts the file mid-line, covering partial lines and files with no final
            // newline.
            default: text.resize(at); break;
            }
        }
        const DictionaryFileLoad load = ExpectLoadedAsDcmtkLoadsIt(text);
        (load == DictionaryFileLoad::Parsed ? parsed : left)++;
        // Stopping at the first mismatch keeps one fault from repeating across all 300 rounds.
        if (HasFailure())
            break;
    }
    // Both ways were taken many times.
    EXPECT_GT(parsed, 30);
    EXPECT_GT(left, 30);
}

// In a process of its own, as velmora-cli calls it: the dictionary holds what DCMTK itself would load,
// and the environment is as it was.
TEST(DataDictionaryProcessTest, LoadsTheDefaultFilesAndRestoresTheEnvironment) {
    // The threadsafe style starts the child by re-running the test binary, so the global
    // dictionary begins in a fresh process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child exits 0 only if the global dictionary matches DCMTK loading each default file in
    // order, is marked loaded, and DCMDICTPATH is still unset afterwards. Unsetting it first makes
    // LoadDataDictionary use the default files.
    EXPECT_EXIT(
        {
            unsetenv(DCM_DICT_ENVIRONMENT_VARIABLE);
            LoadDataDictionary();
            DcmDataDictionary expected(OFFalse, OFFalse);
            for (const std::string& path : DefaultDataDictionaryPaths())
                expected.loadDictionary(path.c_str());
            DcmDataDictionary& loaded = dcmDataDict.wrlock();
            const bool same = Entries(loaded) == Entries(expected) && loaded.isDictionaryLoaded();
            dcmDataDict.wrunlock();
            std::exit(same && !std::getenv(DCM_DICT_ENVIRONMENT_VARIABLE) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A user's own DCMDICTPATH is DCMTK's to load: the names velmora-cli prints come from it.
TEST_F(DataDictionaryTest, TheUsersDictionaryPathIsHonoured) {
    const std::string image = folder.File("image.dcm");
    {
        // The file holds only PatientName and is saved as implicit VR little endian. That transfer
        // syntax stores no VR, so the printed name and VR come from the dictionary.
        DcmFileFormat file;
        file.getDataset()->putAndInsertString(DCM_PatientName, "Doe^Jane");
        ASSERT_TRUE(file.saveFile(image.c_str(), EXS_LittleEndianImplicit).good());
    }
    const std::string dictionary = folder.File("own.dic");
    WriteBytes(dictionary, "(0010,0010)\tPN\tNameFromOwnDictionary\t1\n");
    const CCliRun standard = RunCliWords({"tags", image});
    EXPECT_NE(standard.out.find("\tPatientName\tPN\tDoe^Jane"), std::string::npos) << standard.out;
    // The second argument is a prefix to the command line, setting DCMDICTPATH for this run only.
    const CCliRun own = RunCliLine("tags " + Quote(image), "DCMDICTPATH=" + Quote(dictionary) + " ");
    EXPECT_NE(own.out.find("\tNameFromOwnDictionary\tPN\tDoe^Jane"), std::string::npos) << own.out << own.err;
    // With the variable set, DCMTK loads only the user's file, so the standard name must not
    // appear anywhere in the output.
    EXPECT_EQ(own.out.find("PatientName"), std::string::npos);
}
