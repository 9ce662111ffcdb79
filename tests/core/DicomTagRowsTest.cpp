/*
 * Tests CDicomTagRows, which turns a DCMTK data set into a flat list of display rows. It emits a
 * group row when a new group starts at the top level, one row per element with tag, description,
 * VR and value text, and an item row for each sequence item, whose contents follow one level
 * deeper. Values are decoded by the character set, unknown bytes are shown as their length, and
 * the document and pixel data have no value text. Saved files are loaded back under two transfer
 * syntaxes, and their bytes are mangled at random to check that every row keeps a well-formed tag.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcvrobow.h>
#include <unistd.h>

#include "imaging/DicomSupport.h"
#include "model/DicomTagRows.h"

namespace {

// The four text columns of a row; depth, group number and the group-row flag are left out so the
// expected tables stay short.
struct ExpectedRow {
    std::wstring tag, description, vr, value;
};

std::vector<ExpectedRow> Simplify(const std::vector<CDicomTagRows::Row>& rows) {
    std::vector<ExpectedRow> result;
    for (const auto& row : rows)
        result.push_back({row.tag, row.description, row.vr, row.value});
    return result;
}

// The size is asserted first so that a shorter result stops the test before the loop indexes past
// it, and each mismatch names its row.
void ExpectRows(const std::vector<CDicomTagRows::Row>& rows, const std::vector<ExpectedRow>& expected) {
    const auto actual = Simplify(rows);
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i].tag, expected[i].tag) << "row " << i;
        EXPECT_EQ(actual[i].description, expected[i].description) << "row " << i;
        EXPECT_EQ(actual[i].vr, expected[i].vr) << "row " << i;
        EXPECT_EQ(actual[i].value, expected[i].value) << "row " << i;
    }
}

// Character set, a sequence whose item ends in another group, a private block, an element of VR UN,
// an encapsulated document (OB) and pixel data (OW).
void FillSample(DcmDataset& dataset, const char* characterSet) {
    dataset.putAndInsertString(DCM_SpecificCharacterSet, characterSet);
    dataset.putAndInsertString(DCM_Modality, "CT");
    dataset.putAndInsertString(DCM_StudyDescription, "Sch\xe4"
                                                     "del\\Hals");
    DcmItem* item = nullptr;
    // Creates the sequence with its first item and hands back that item; the element put in after
    // the sequence is group 0008 again.
    dataset.findOrCreateSequenceItem(DCM_ReferencedImageSequence, item);
    item->putAndInsertString(DCM_CodeMeaning, "Gr\xfc\xdf");
    item->putAndInsertString(DCM_TextValue, "x");
    dataset.putAndInsertString(DCM_DerivationDescription, "Kontrast");
    dataset.putAndInsertString(DCM_PatientName, "M\xfcller^Hans");
    const Uint8 unknown[] = {1, 2};
    // Built directly: putAndInsertUint8Array refuses the VR UN.
    auto* unknownElement = new DcmOtherByteOtherWord(DcmTag(0x0019, 0x1000, EVR_UN));
    unknownElement->putUint8Array(unknown, 2);
    dataset.insert(unknownElement);
    dataset.putAndInsertUint16(DCM_Rows, 2);
    // 0029-0010 is the private creator reserving block 10 of group 0029, so 0029-1001 falls in its
    // block; the rows name the creator PrivateCreator and the member Unknown Tag & Data.
    dataset.putAndInsertString(DcmTag(0x0029, 0x0010, EVR_LO), "ACME 1.0");
    dataset.putAndInsertString(DcmTag(0x0029, 0x1001, EVR_LO), "private value");
    const Uint8 document[] = {'%', 'P', 'D', 'F'};
    dataset.putAndInsertUint8Array(DCM_EncapsulatedDocument, document, 4);
    const Uint16 pixels[] = {1, 2, 3, 4};
    dataset.putAndInsertUint16Array(DCM_PixelData, pixels, 4);
}

class TempFolder {
public:
    TempFolder() {
        // The process id and the running test's name keep apart the folders of parallel runs and
        // of different tests.
        path = std::filesystem::temp_directory_path() /
               ("velmora-tagrows-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(path);
    }
    ~TempFolder() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
};

} // namespace

TEST(DicomTagRows, ListsGroupsSequencesItemsAndValues) {
    DcmDataset dataset;
    FillSample(dataset, "ISO_IR 100");
    // DerivationDescription is still group 0008, so no group row comes before it; groups 0010,
    // 0019, 0028, 0029, 0042 and 7FE0 each open with one. The encapsulated document and the pixel
    // data get an empty value.
    ExpectRows(CDicomTagRows::Build(&dataset),
               {
                   {L"0008", L"Group", L"", L""},
                   {L"0008-0005", L"SpecificCharacterSet", L"CS", L"ISO_IR 100"},
                   {L"0008-0060", L"Modality", L"CS", L"CT"},
                   {L"0008-1030", L"StudyDescription", L"LO", L"Schädel\\Hals"},
                   {L"0008-1140", L"ReferencedImageSequence", L"SQ", L""},
                   // Inside the sequence: the item and its elements, without group rows.
                   {L"FFFE-E000", L"Item 1", L"na", L""},
                   // The item has no character set of its own: the data set's applies.
                   {L"0008-0104", L"CodeMeaning", L"LO", L"Grüß"},
                   {L"0040-A160", L"TextValue", L"UT", L"x"},
                   {L"0008-2111", L"DerivationDescription", L"ST", L"Kontrast"},
                   {L"0010", L"Group", L"", L""},
                   {L"0010-0010", L"PatientName", L"PN", L"Müller^Hans"},
                   // Bytes of no known meaning: listed with their length.
                   {L"0019", L"Group", L"", L""},
                   {L"0019-1000", L"Unknown Tag & Data", L"UN", L"2 bytes"},
                   {L"0028", L"Group", L"", L""},
                   {L"0028-0010", L"Rows", L"US", L"2"},
                   {L"0029", L"Group", L"", L""},
                   {L"0029-0010", L"PrivateCreator", L"LO", L"ACME 1.0"},
                   {L"0029-1001", L"Unknown Tag & Data", L"LO", L"private value"},
                   {L"0042", L"Group", L"", L""},
                   {L"0042-0011", L"EncapsulatedDocument", L"OB", L""},
                   {L"7FE0", L"Group", L"", L""},
                   {L"7FE0-0010", L"PixelData", L"OW", L""},
               });
}

// A top-level element has depth 0, an item of its sequence 1, that item's elements 2, an item of a
// nested sequence 3 and its elements 4. Item numbers restart at 1 in each sequence, so the inner
// item is Item 1 again.
TEST(DicomTagRows, NestedItemsAreNumberedAndIndentedByDepth) {
    DcmDataset dataset;
    DcmItem* first = nullptr;
    DcmItem* second = nullptr;
    DcmItem* inner = nullptr;
    dataset.findOrCreateSequenceItem(DCM_ReferencedImageSequence, first, 0);
    dataset.findOrCreateSequenceItem(DCM_ReferencedImageSequence, second, 1);
    first->putAndInsertString(DCM_ReferencedSOPInstanceUID, "1.2.3");
    second->findOrCreateSequenceItem(DCM_PurposeOfReferenceCodeSequence, inner);
    inner->putAndInsertString(DCM_CodeValue, "121311");
    dataset.putAndInsertString(DCM_Modality, "CT"); // listed first: the data set is in tag order
    struct Expected {
        const wchar_t* tag;
        const wchar_t* description;
        int depth;
    };
    const Expected expected[] = {
        {L"0008", L"Group", 0},
        {L"0008-0060", L"Modality", 0},
        {L"0008-1140", L"ReferencedImageSequence", 0},
        {L"FFFE-E000", L"Item 1", 1},
        {L"0008-1155", L"ReferencedSOPInstanceUID", 2},
        {L"FFFE-E000", L"Item 2", 1},
        {L"0040-A170", L"PurposeOfReferenceCodeSequence", 2},
        {L"FFFE-E000", L"Item 1", 3},
        {L"0008-0100", L"CodeValue", 4},
    };
    const auto rows = CDicomTagRows::Build(&dataset);
    ASSERT_EQ(rows.size(), std::size(expected));
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].tag, expected[i].tag) << i;
        EXPECT_EQ(rows[i].description, expected[i].description) << i;
        EXPECT_EQ(rows[i].depth, expected[i].depth) << i;
    }
}

TEST(DicomTagRows, FilterMatchesTagDescriptionOrValueIgnoringCase) {
    CDicomTagRows::Row row;
    row.tag = L"0010-0010";
    row.description = L"PatientName";
    row.value = L"M\u00FCller^Hans";
    // Empty text matches anything; the others are case-insensitive substrings of the tag,
    // description or value, as 10-00 inside 0010-0010 and HANS inside the value show.
    for (const wchar_t* text : {L"", L"0010-0010", L"patientname", L"HANS", L"m\u00FCller", L"10-00"})
        EXPECT_TRUE(CDicomTagRows::Matches(row, text)) << text;
    // None of these occurs in the tag, description or value; the row's VR is left empty here, so
    // PN has nothing to match.
    for (const wchar_t* text : {L"Modality", L"PN", L"0010-0011"})
        EXPECT_FALSE(CDicomTagRows::Matches(row, text)) << text;
    CDicomTagRows::Row group;
    group.groupRow = true;
    group.tag = L"0010";
    group.description = L"Group";
    EXPECT_TRUE(CDicomTagRows::Matches(group, L""));
    // A group row matches only the empty filter, not even its own number.
    EXPECT_FALSE(CDicomTagRows::Matches(group, L"0010"));
}

TEST(DicomTagRows, GroupRowsCarryTheGroupNumber) {
    DcmDataset dataset;
    FillSample(dataset, "ISO_IR 100");
    for (const auto& row : CDicomTagRows::Build(&dataset)) {
        // A row is a group row exactly when it is described as Group, and then its tag is four
        // characters like 0010; any other row carries nine characters like 0010-0010.
        EXPECT_EQ(row.groupRow, row.description == L"Group") << std::string(row.tag.begin(), row.tag.end());
        EXPECT_EQ(row.tag.size(), row.groupRow ? 4u : 9u);
    }
    EXPECT_TRUE(CDicomTagRows::Build(nullptr).empty());
}

TEST(DicomTagRows, NationalTextFollowsTheCharacterSet) {
    const struct {
        const char* characterSet;
        std::wstring name;
    } cases[] = {
        {"ISO_IR 100", L"Müller^Hans"},
        {"ISO_IR 192", L"M?ller^Hans"},
        {"ISO_IR 12", L"???????????"},
    };
    // The same name bytes are decoded under each character set. ISO_IR 100 gives the umlaut,
    // ISO_IR 192 turns the one byte that is not valid UTF-8 into a question mark, and the third
    // term turns each of the eleven bytes into one.
    for (const auto& c : cases) {
        DcmDataset dataset;
        FillSample(dataset, c.characterSet);
        const auto rows = CDicomTagRows::Build(&dataset);
        bool found = false;
        for (const auto& row : rows) {
            if (row.tag == L"0010-0010") {
                EXPECT_EQ(row.value, c.name) << c.characterSet;
                found = true;
            }
        }
        EXPECT_TRUE(found) << c.characterSet;
    }
}

// A private element the dictionary does not know keeps its VR only when the file states it; read from
// an implicit VR file it is listed as UN with its length. Nothing is left out.
TEST(DicomTagRows, PrivateElementsOfFilesDependOnTheTransferSyntax) {
    TempFolder folder;
    // An implicit VR file stores no VR, so 0029-1001 comes back as UN. Its length is 14 because
    // the 13 characters of the value are padded to an even length when written.
    const struct {
        E_TransferSyntax syntax;
        const wchar_t* privateVR;
        const wchar_t* privateValue;
    } cases[] = {{EXS_LittleEndianExplicit, L"LO", L"private value"},
                 {EXS_LittleEndianImplicit, L"UN", L"14 bytes"}};
    for (const auto& c : cases) {
        const std::string path = (folder.path / "private.dcm").string();
        {
            // The writer lives in its own scope so it is gone before the same path is loaded; each
            // case overwrites the previous case's file.
            DcmFileFormat file;
            FillSample(*file.getDataset(), "ISO_IR 100");
            ASSERT_TRUE(file.saveFile(path.c_str(), c.syntax).good());
        }
        DcmFileFormat file;
        ASSERT_TRUE(file.loadFile(path.c_str()).good());
        const auto rows = CDicomTagRows::Build(file.getDataset());
        bool privateListed = false, creatorListed = false, unknownListed = false;
        for (const auto& row : rows) {
            EXPECT_NE(row.group, 0x0002) << "the meta header is not part of the data set";
            if (row.tag == L"0029-1001") {
                privateListed = true;
                EXPECT_EQ(row.vr, c.privateVR);
                EXPECT_EQ(row.value, c.privateValue);
            }
            // The private creator and the UN element of FillSample must come back under either
            // syntax, and pixel data still shows no value.
            creatorListed |= row.tag == L"0029-0010";
            if (row.tag == L"0019-1000") {
                unknownListed = true;
                EXPECT_EQ(row.value, L"2 bytes");
            }
            if (row.tag == L"7FE0-0010") {
                EXPECT_EQ(row.value, L"");
            }
        }
        EXPECT_TRUE(privateListed) << c.syntax;
        EXPECT_TRUE(creatorListed) << c.syntax;
        EXPECT_TRUE(unknownListed) << c.syntax;
    }
}

// Mangled files: whatever DCMTK manages to read is listed without crashing.
TEST(DicomTagRows, MangledFilesAreListedSafely) {
    InitDicomSupport(); // keeps DCMTK's parser warnings out of the test log
    TempFolder folder;
    const std::string original = (folder.path / "original.dcm").string();
    {
        DcmFileFormat file;
        // The character set has an empty first value and ISO 2022 IR 87 as its second, and the
        // patient name on the next line switches code elements with escape sequences.
        FillSample(*file.getDataset(), "\\ISO 2022 IR 87");
        file.getDataset()->putAndInsertString(DCM_PatientName, "\x1b$B;3ED\x1b(B^\x1b$BB@O:\x1b(B");
        ASSERT_TRUE(file.saveFile(original.c_str(), EXS_LittleEndianExplicit).good());
    }
    std::ifstream in(original, std::ios::binary);
    // The saved file is read whole; more than 200 bytes are required so that the span past offset
    // 132, which the rounds change, is not empty.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 200u);

    // A fixed seed makes the 300 rounds the same on every run.
    std::mt19937 random(99);
    const std::string path = (folder.path / "mangled.dcm").string();
    int readable = 0;
    for (int round = 0; round < 300; ++round) {
        std::string mangled = bytes;
        const int changes = std::uniform_int_distribution<int>(1, 6)(random);
        // Each of the 1 to 6 changes writes a random byte at offset 132 or later, which leaves the
        // 128-byte preamble and the 4-byte DICM prefix untouched.
        for (int k = 0; k < changes; ++k)
            mangled[132 + random() % (mangled.size() - 132)] = static_cast<char>(random() & 0xff);
        // Every fifth round also cuts the file to a length from 132 up to one byte short of its
        // size.
        if (round % 5 == 0)
            mangled.resize(132 + random() % (mangled.size() - 132));
        std::ofstream(path, std::ios::binary | std::ios::trunc) << mangled;

        DcmFileFormat file;
        // Files whose load reports a bad status are skipped; every other round goes through Build,
        // and each row must keep a four- or nine-character tag.
        if (file.loadFile(path.c_str()).bad())
            continue;
        ++readable;
        for (const auto& row : CDicomTagRows::Build(file.getDataset()))
            ASSERT_EQ(row.tag.size(), row.groupRow ? 4u : 9u);
    }
    // At least one mangled round must load, so that the loop checks Build and not only rejected
    // files.
    EXPECT_GT(readable, 0);
}
