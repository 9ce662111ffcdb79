/*
 * Feeds damaged, lying and hostile DICOM files to CDCMImageObject, the folder scan and the picture
 * export, and checks that each file is either refused with a readable reason or shown from what it
 * really holds. Files start as good synthetic images from WriteSyntheticImage and are then cut,
 * byte-flipped, or edited through DCMTK and saved unchecked by WithAttribute and
 * WriteAbsurdGeometry. Exercise drives every load entry point and checks that a failed load leaves
 * no frames, bitmap or DIB. Other tests pin the exact GetLoadFailure texts, the decoded-size bound
 * set through CScopedPixelLimit, and the refusal of deep nesting, FIFOs and directory files.
 */
#include <gtest/gtest.h>

#include <random>
#include <sys/stat.h>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcmetinf.h>

#include "ScopedPixelLimit.h"
#include "TestFolder.h"
#include "app/SyntheticDicom.h"
#include "export/ExportImageManager.h"
#include "imaging/DCMImageObject.h"
#include "imaging/DicomSupport.h"
#include "model/DicomContainer.h"
#include "model/ImageWalk.h"
#include "model/VLImportFactory.h"
#include "picture/Picture.h"
#include "util/Utf8.h"

#include <filesystem>

namespace {

// Loads a file through every entry point a caller uses; nothing may crash or hang, and a loaded
// image must really have pixels.
void Exercise(const std::string& path, const std::string& label) {
    // Each byte of the path becomes one wide character; the later tests use PathToWide instead.
    CDCMImageObject image{std::wstring(path.begin(), path.end())};
    // The result of LoadDataset is ignored: only EnsureLoaded picks the branch, and this call just
    // has to return.
    image.LoadDataset();
    // A successful load must give at least one frame, a positive width, a bitmap and a non-empty
    // DIB for frame 0. GetPixelSpacing is called only so that it runs on whatever spacing text the
    // file holds.
    if (image.EnsureLoaded()) {
        EXPECT_GT(image.GetFrameCount(), 0) << label;
        EXPECT_GT(image.GetWidth(), 0) << label;
        auto bitmap = image.GetBitmap(0);
        EXPECT_TRUE(bitmap) << label;
        EXPECT_FALSE(image.CreateDIB(0).empty()) << label;
        image.GetPixelSpacing();
    } else {
        // After a failed load every accessor must report an empty, invalid image.
        EXPECT_FALSE(image.IsValid()) << label;
        EXPECT_FALSE(image.GetBitmap(0)) << label;
        EXPECT_TRUE(image.CreateDIB(0).empty()) << label;
        EXPECT_EQ(image.GetFrameCount(), 0) << label;
    }
}

// Rewrites one attribute of a good file and saves it without checks.
std::string WithAttribute(const CTestFolder& folder, const std::string& source, const DcmTagKey& tag,
                          const char* value, const std::string& name) {
    DcmFileFormat file;
    // The source is always a good file, so a failed load here means the test setup is broken, not
    // that a case failed.
    EXPECT_TRUE(file.loadFile(source.c_str()).good());
    // A null value removes the tag instead. remove hands back the detached element, which the
    // caller then owns and deletes.
    if (value)
        file.getDataset()->putAndInsertString(tag, value);
    else
        delete file.getDataset()->remove(tag);
    const std::string path = folder.File(name);
    // Saving with the dataset's original transfer syntax keeps RLE sources in RLE, so each lie is
    // tried on both encodings.
    EXPECT_TRUE(file.saveFile(path.c_str(), file.getDataset()->getOriginalXfer()).good()) << name;
    return path;
}

// A good 16 x 16 16-bit file whose header then claims `columns` x `rows` at `bits` bits; its pixel data
// stays what the small image holds.
std::string WriteAbsurdGeometry(const CTestFolder& folder, const std::string& name, Uint16 columns,
                                Uint16 rows, Uint16 bits) {
    CSyntheticImage desc;
    desc.rows = desc.columns = 16;
    const std::string path = folder.File(name);
    EXPECT_TRUE(WriteSyntheticImage(desc, path));
    DcmFileFormat file;
    EXPECT_TRUE(file.loadFile(path.c_str()).good());
    DcmDataset& dataset = *file.getDataset();
    // Rows, columns and bit depth are rewritten after the image is written, so the declared size
    // dwarfs the 512 bytes of pixel data that a 16 × 16 16-bit image holds.
    dataset.putAndInsertUint16(DCM_Rows, rows);
    dataset.putAndInsertUint16(DCM_Columns, columns);
    dataset.putAndInsertUint16(DCM_BitsAllocated, bits);
    dataset.putAndInsertUint16(DCM_BitsStored, bits);
    // HighBit is set to one below the bits stored, so the header stays self-consistent (1 bit
    // gives high bit 0) and only the total size is absurd.
    dataset.putAndInsertUint16(DCM_HighBit, static_cast<Uint16>(bits - 1));
    EXPECT_TRUE(file.saveFile(path.c_str(), EXS_LittleEndianExplicit).good());
    return path;
}

bool Contains(const std::wstring& text, const std::wstring& part) {
    return text.find(part) != std::wstring::npos;
}

} // namespace

TEST(MangledDicom, HeaderLiesAndTruncationsAreRefusedOrShown) {
    CTestFolder folder;
    CSyntheticImage desc;
    desc.rows = 32;
    desc.columns = 32;
    desc.frames = 4;
    desc.windowCenter = "100";
    desc.windowWidth = "200";
    const std::string good = folder.File("good.dcm");
    // The same 32 × 32 four-frame description is written twice, plain and RLE, so every kind of
    // damage below hits both encodings.
    ASSERT_TRUE(WriteSyntheticImage(desc, good));
    desc.transferSyntax = EXS_RLELossless;
    const std::string rle = folder.File("rle.dcm");
    ASSERT_TRUE(WriteSyntheticImage(desc, rle));
    const std::string bytes = ReadBytes(good);

    WriteBytes(folder.File("empty.dcm"), "");
    Exercise(folder.File("empty.dcm"), "zero-length file");

    // The cuts fall inside the 128-byte preamble, right at its end, just past the 4-byte DICM
    // marker at 132, a little later at 200, halfway, and one byte short of the end.
    for (size_t cut :
         {size_t(10), size_t(128), size_t(132), size_t(200), bytes.size() / 2, bytes.size() - 1}) {
        WriteBytes(folder.File("cut.dcm"), bytes.substr(0, cut));
        Exercise(folder.File("cut.dcm"), "truncated at " + std::to_string(cut));
    }
    const std::string rleBytes = ReadBytes(rle);
    // The RLE file is cut 40 bytes before its end and 100 bytes past its middle.
    for (size_t cut : {rleBytes.size() - 40, rleBytes.size() / 2 + 100}) {
        WriteBytes(folder.File("rlecut.dcm"), rleBytes.substr(0, cut));
        Exercise(folder.File("rlecut.dcm"), "RLE truncated at " + std::to_string(cut));
    }

    // Each lie edits one attribute of the good file, with values written as strings even for
    // numeric tags; a null value deletes the tag. The lies cover sizes past memory, zero and
    // negative counts, bit depths the data cannot match, a colour model with nothing behind it,
    // and unreadable window and spacing values.
    struct Lie {
        DcmTagKey tag;
        const char* value;
        const char* label;
    } lies[] = {
        {DCM_Rows, "65535", "absurd rows"},
        {DCM_Columns, "65535", "absurd columns"},
        {DCM_Rows, "0", "zero rows"},
        {DCM_NumberOfFrames, "2147483647", "absurd frames"},
        {DCM_NumberOfFrames, "-3", "negative frames"},
        {DCM_BitsAllocated, "64", "64 bits allocated"},
        {DCM_BitsStored, "40", "bits stored over allocated"},
        {DCM_SamplesPerPixel, "3", "colour declared on grey data"},
        {DCM_PhotometricInterpretation, "PALETTE COLOR", "palette without a table"},
        {DCM_PixelData, nullptr, "no pixel data"},
        {DCM_WindowWidth, "-7", "negative window width"},
        {DCM_PixelSpacing, "abc\\", "unreadable pixel spacing"},
    };
    for (const auto& lie : lies) {
        // Both edited copies reuse fixed file names, so each lie overwrites the previous lie's
        // file.
        Exercise(WithAttribute(folder, good, lie.tag, lie.value, "lie.dcm"), lie.label);
        Exercise(WithAttribute(folder, rle, lie.tag, lie.value, "rlelie.dcm"),
                 std::string("RLE ") + lie.label);
    }
}

TEST(MangledDicom, ShortPixelDataRendersOnlyTheFramesPresent) {
    CTestFolder folder;
    CSyntheticImage desc;
    desc.rows = 16;
    desc.columns = 16;
    desc.frames = 1;
    const std::string path = folder.File("short.dcm");
    ASSERT_TRUE(WriteSyntheticImage(desc, path));
    // The file declares 1000 frames but holds one.
    auto lying = WithAttribute(folder, path, DCM_NumberOfFrames, "1000", "lying.dcm");
    CDCMImageObject image{std::wstring(lying.begin(), lying.end())};
    ASSERT_TRUE(image.EnsureLoaded());
    // The count must follow the pixel data actually held, one frame, not the declared 1000.
    EXPECT_EQ(image.GetFrameCount(), 1);
}

TEST(MangledDicom, CompressedImageClaimingGigabytesIsRefused) {
    CTestFolder folder;
    CSyntheticImage desc;
    desc.rows = 16;
    desc.columns = 16;
    desc.transferSyntax = EXS_JPEGLSLossless;
    const std::string path = folder.File("ls.dcm");
    ASSERT_TRUE(WriteSyntheticImage(desc, path));
    DcmFileFormat file;
    ASSERT_TRUE(file.loadFile(path.c_str()).good());
    // The compressed fragments stay those of a 16 × 16 image, so only the header claims the size:
    // 4096 × 4096 pixels over 100000 frames is about 1.68 trillion pixels, which must be refused
    // before any decode.
    file.getDataset()->putAndInsertString(DCM_NumberOfFrames, "100000");
    file.getDataset()->putAndInsertUint16(DCM_Rows, 4096);
    file.getDataset()->putAndInsertUint16(DCM_Columns, 4096);
    ASSERT_TRUE(file.saveFile(path.c_str(), EXS_JPEGLSLossless).good());
    CDCMImageObject image{std::wstring(path.begin(), path.end())};
    EXPECT_FALSE(image.EnsureLoaded());
}

TEST(MangledDicom, DicomDirIsNotAnImage) {
    CTestFolder folder;
    DcmFileFormat file;
    file.getMetaInfo()->putAndInsertString(DCM_MediaStorageSOPClassUID, "1.2.840.10008.1.3.10");
    DcmItem* record = nullptr;
    // An item number of -2 makes DCMTK append a new item, so record points at a fresh item in the
    // directory record sequence.
    ASSERT_TRUE(file.getDataset()->findOrCreateSequenceItem(DCM_DirectoryRecordSequence, record, -2).good());
    record->putAndInsertString(DCM_DirectoryRecordType, "PATIENT");
    const std::string path = folder.File("DICOMDIR");
    ASSERT_TRUE(file.saveFile(path.c_str(), EXS_LittleEndianExplicit).good());
    CDCMImageObject image{std::wstring(path.begin(), path.end())};
    // The file holds one PATIENT directory record and no image attributes. It must be refused
    // already at LoadDataset, leaving no dataset behind.
    EXPECT_FALSE(image.LoadDataset());
    EXPECT_EQ(image.GetDataset(), nullptr);
    EXPECT_FALSE(image.EnsureLoaded());
}

// Random byte changes anywhere in good files of several encodings.
TEST(MangledDicom, RandomByteFlipsNeverCrash) {
    CTestFolder folder;
    // A fixed seed makes every run flip the same bytes, so a failure can be repeated.
    std::mt19937 random(20261213);
    for (E_TransferSyntax xfer :
         {EXS_LittleEndianExplicit, EXS_RLELossless, EXS_JPEGProcess14SV1, EXS_JPEGLSLossless}) {
        CSyntheticImage desc;
        desc.rows = 24;
        desc.columns = 20;
        desc.frames = 2;
        desc.transferSyntax = xfer;
        const std::string good = folder.File("src.dcm");
        ASSERT_TRUE(WriteSyntheticImage(desc, good));
        const std::string bytes = ReadBytes(good);
        // Sixty rounds for each of the four encodings give 240 damaged files.
        for (int round = 0; round < 60; ++round) {
            std::string mangled = bytes;
            // Each round sets between one and eight bytes to random values.
            const int flips = 1 + static_cast<int>(random() % 8);
            for (int k = 0; k < flips; ++k)
                mangled[128 + random() % (mangled.size() - 128)] = static_cast<char>(random());
            WriteBytes(folder.File("m.dcm"), mangled);
            Exercise(folder.File("m.dcm"), "flip round " + std::to_string(round));
        }
    }
}

// Declarations no file could hold are refused before anything is allocated, with what they would need.
TEST(MangledDicom, AbsurdGeometryIsRefusedWithWhatItWouldNeed) {
    CTestFolder folder;
    struct Case {
        Uint16 columns, rows, bits;
        const wchar_t* says;
    } cases[] = {
        {65535, 65535, 16, L"65535\u00d765535\u00d716 bits need 8 GB"},
        {65535, 65535, 1, L"65535\u00d765535\u00d71 bits need 512 MB"},
        {32768, 32768, 16, L"32768\u00d732768\u00d716 bits need 2 GB"},
        {65535, 1, 8, L"65535\u00d71\u00d78 bits need 64 KB"},
    };
    // Worked sizes: 65535 × 65535 × 2 bytes is 8589672450, just under 8 GiB. At 1 bit it is
    // 536854528 bytes, just under 512 MiB. 32768² × 2 is exactly 2³¹ bytes, and 65535 × 1 byte is
    // one short of 64 KiB.
    for (const auto& c : cases) {
        const std::string path = WriteAbsurdGeometry(folder, "absurd.dcm", c.columns, c.rows, c.bits);
        CDCMImageObject image{PathToWide(path)};
        EXPECT_FALSE(image.EnsureLoaded()) << c.columns << "x" << c.rows;
        // Each refusal must state how many bytes the pixel data really holds and how many the
        // declared geometry would need.
        EXPECT_TRUE(Contains(image.GetLoadFailure(), L"Pixel data holds "))
            << WideToUtf8(image.GetLoadFailure());
        EXPECT_TRUE(Contains(image.GetLoadFailure(), c.says)) << WideToUtf8(image.GetLoadFailure());
        // Nothing was decoded, so no bitmap and no frame may be reported.
        EXPECT_FALSE(image.GetBitmap(0));
        EXPECT_EQ(image.GetFrameCount(), 0);
    }
}

// The bound on decoded pixels holds exactly: a 64 x 48 16-bit image of 3 frames decodes to 18432 bytes.
TEST(MangledDicom, DecodedSizeJustOverTheBoundIsRefused) {
    CTestFolder folder;
    CSyntheticImage desc;
    desc.columns = 64;
    desc.rows = 48;
    desc.frames = 3;
    for (E_TransferSyntax xfer : {EXS_LittleEndianExplicit, EXS_RLELossless}) {
        desc.transferSyntax = xfer;
        const std::string path = folder.File("bound.dcm");
        ASSERT_TRUE(WriteSyntheticImage(desc, path));
        // 64 × 48 × 2 bytes × 3 frames gives 18432. The cases set the limit to exactly that, to
        // one byte less, and to one byte under a single frame's 6144. Together they show that the
        // bound is inclusive and counts all frames together.
        const uint64_t decoded = 64 * 48 * 2 * 3;
        struct Case {
            uint64_t limit;
            bool loads;
        } cases[] = {{decoded, true}, {decoded - 1, false}, {64 * 48 * 2 - 1, false}};
        for (const auto& c : cases) {
            // The limit object lives only for this case, so each load sees its own bound.
            CScopedPixelLimit limit(c.limit);
            CDCMImageObject image{PathToWide(path)};
            EXPECT_EQ(image.EnsureLoaded(), c.loads) << c.limit;
            if (c.loads) {
                EXPECT_EQ(image.GetFrameCount(), 3);
                EXPECT_TRUE(image.GetLoadFailure().empty());
            } else {
                EXPECT_TRUE(Contains(image.GetLoadFailure(), L"more than the limit of"))
                    << WideToUtf8(image.GetLoadFailure());
            }
        }
    }
    // 8ull << 30 is 8589934592 bytes, shown as 8 GB, and a count as small as 32 stays in bytes.
    EXPECT_EQ(FormatByteCount(8ull << 30), L"8 GB");
    EXPECT_EQ(FormatByteCount((8ull << 30) + 1), L"8.1 GB"); // never rounded down to the bound
    EXPECT_EQ(FormatByteCount(32), L"32 bytes");
}

// Sequences nested 10,000 deep, in every encoding of their lengths, are refused before DCMTK's
// recursive parser sees them; nesting that real files have still loads.
TEST(MangledDicom, DeepSequenceNestingIsRefusedBeforeParsing) {
    CTestFolder folder;
    CSyntheticImage desc;
    desc.rows = desc.columns = 8;
    struct Case {
        E_TransferSyntax xfer;
        bool definedLength;
        bool closed;
    } cases[] = {
        {EXS_LittleEndianExplicit, false, true},  {EXS_LittleEndianExplicit, true, true},
        {EXS_LittleEndianImplicit, false, true},  {EXS_LittleEndianImplicit, true, true},
        {EXS_LittleEndianExplicit, false, false}, {EXS_LittleEndianImplicit, false, false},
    };
    // Cases vary explicit and implicit VRs and defined and undefined lengths, so the depth check
    // must count nesting however the lengths are encoded; unclosed nesting is tried only with
    // undefined lengths.
    for (const auto& c : cases) {
        desc.transferSyntax = c.xfer;
        const std::string label = std::string(c.xfer == EXS_LittleEndianImplicit ? "implicit" : "explicit") +
                                  (c.definedLength ? " defined" : " undefined") +
                                  (c.closed ? "" : " unclosed");
        const std::string deep = folder.File("deep.dcm");
        ASSERT_TRUE(WriteNestedSequenceImage(desc, deep, 10000, c.definedLength, c.closed));
        CDCMImageObject image{PathToWide(deep)};
        // Refusal must already happen at LoadDataset, and the reason must name the depth bound.
        EXPECT_FALSE(image.LoadDataset()) << label;
        EXPECT_FALSE(image.EnsureLoaded()) << label;
        EXPECT_TRUE(Contains(image.GetLoadFailure(), L"nest deeper than")) << label;

        // Unclosed cases have no shallow twin. For the others, 20 levels must still load, so the
        // bound does not refuse realistic nesting.
        if (!c.closed)
            continue;
        const std::string shallow = folder.File("shallow.dcm");
        ASSERT_TRUE(WriteNestedSequenceImage(desc, shallow, 20, c.definedLength));
        CDCMImageObject good{PathToWide(shallow)};
        EXPECT_TRUE(good.EnsureLoaded()) << label << ": " << WideToUtf8(good.GetLoadFailure());
    }
}

// A folder holding hostile files among good ones: the scan lists the good ones, and a picture export
// writes every good one and goes past the bad ones, whose reasons stay with them.
TEST(MangledDicom, FolderWithHostileFilesExportsEveryGoodOne) {
    CTestFolder folder;
    const std::filesystem::path scans = folder.Path() / "scans";
    std::filesystem::create_directories(scans);
    CSyntheticImage desc;
    desc.rows = desc.columns = 16;
    for (int i = 1; i <= 4; ++i) {
        desc.instanceNumber = i;
        ASSERT_TRUE(WriteSyntheticImage(desc, (scans / ("good" + std::to_string(i) + ".dcm")).string()));
    }
    // The absurd file claims 65535² 16-bit pixels while holding 16 × 16, and the deep file nests
    // 10000 levels in implicit encoding.
    const std::string absurd = WriteAbsurdGeometry(folder, "scans/good2-absurd.dcm", 65535, 65535, 16);
    desc.transferSyntax = EXS_LittleEndianImplicit;
    ASSERT_TRUE(WriteNestedSequenceImage(desc, (scans / "good3-deep.dcm").string(), 10000, false));

    auto container = CVLImportFactory().ScanFolder(PathToWide(scans.string() + "/"));
    ASSERT_TRUE(container);
    size_t images = 0;
    ForEachImage(*container, [&images](CDCMImageObject&) { ++images; });
    // The deep file is already dropped at the scan, while the absurd file is only refused when its
    // pixels are loaded.
    EXPECT_EQ(images, 5u); // the four good ones and the absurd one, whose header is sound

    const std::filesystem::path out = folder.Path() / "out";
    std::filesystem::create_directories(out);
    CExportImageManager manager(L".png", PathToWide(out.string() + "/"), false, false);
    container->SetCurrent(container->GetPatient(0));
    // Exports are named after each source file, so all four good PNGs must exist and the absurd
    // file must leave no PNG behind.
    manager.Export(EXPORT_ALL_PATIENTS, container.get());
    for (int i = 1; i <= 4; ++i)
        EXPECT_TRUE(std::filesystem::exists(out / ("good" + std::to_string(i) + ".png"))) << i;
    EXPECT_FALSE(std::filesystem::exists(out / "good2-absurd.png"));
}

// What the view says about an object it cannot show.
TEST(MangledDicom, FailedLoadsSayWhyAndAreNotRetriedUntilTheFileChanges) {
    CTestFolder folder;
    CSyntheticImage desc;
    desc.rows = desc.columns = 8;
    desc.modality = "SR";
    desc.sopClassUid = "1.2.840.10008.5.1.4.1.1.88.33";
    const std::string report = folder.File("report.dcm");
    ASSERT_TRUE(WriteSyntheticImage(desc, report));
    DcmFileFormat file;
    ASSERT_TRUE(file.loadFile(report.c_str()).good());
    // With its pixel data removed, the report must fail with a reason that names the SR object
    // instead of a bare missing-pixel message.
    delete file.getDataset()->remove(DCM_PixelData);
    ASSERT_TRUE(file.saveFile(report.c_str(), EXS_LittleEndianExplicit).good());

    CDCMImageObject image{PathToWide(report)};
    EXPECT_FALSE(image.EnsureLoaded());
    EXPECT_EQ(image.GetLoadFailure(), L"No pixel data (Structured Report)");

    // The same file is not read again; once it changes, it is.
    desc.modality = "OT";
    desc.sopClassUid = "1.2.840.10008.5.1.4.1.1.7";
    ASSERT_TRUE(WriteSyntheticImage(desc, folder.File("image.dcm")));
    // Renaming a fresh image over the path changes the file, so the next EnsureLoaded reads it
    // again, succeeds, and clears the failure text.
    std::filesystem::rename(folder.File("image.dcm"), report);
    EXPECT_TRUE(image.EnsureLoaded());
    EXPECT_TRUE(image.GetLoadFailure().empty());

    CDCMImageObject missing{PathToWide(folder.File("gone.dcm"))};
    EXPECT_FALSE(missing.EnsureLoaded());
    // The reason for a missing file carries the full path as it was given.
    EXPECT_EQ(missing.GetLoadFailure(), L"File is missing: " + PathToWide(folder.File("gone.dcm")));

    // Compressed pixels that no decoder reads: the transfer syntax says which.
    desc.transferSyntax = EXS_RLELossless;
    const std::string rle = folder.File("rle.dcm");
    ASSERT_TRUE(WriteSyntheticImage(desc, rle));
    DcmFileFormat compressed;
    ASSERT_TRUE(compressed.loadFile(rle.c_str()).good());
    // The meta header names JPEG 2000 while the fragments stay RLE.
    compressed.getMetaInfo()->putAndInsertString(DCM_TransferSyntaxUID, "1.2.840.10008.1.2.4.91");
    // EWM_dontUpdateMeta keeps the edited transfer syntax UID in the meta header while the dataset
    // itself is written as RLE.
    ASSERT_TRUE(compressed
                    .saveFile(rle.c_str(), EXS_RLELossless, EET_ExplicitLength, EGL_recalcGL, EPD_noChange, 0,
                              0, EWM_dontUpdateMeta)
                    .good());
    CDCMImageObject undecodable{PathToWide(rle)};
    // RLE fragments are no JPEG 2000 codestream, so the decoder refuses them.
    EXPECT_FALSE(undecodable.EnsureLoaded());
    // The failure must name the transfer syntax that the meta header claims.
    EXPECT_TRUE(Contains(undecodable.GetLoadFailure(), L"Cannot decode: JPEG 2000"))
        << WideToUtf8(undecodable.GetLoadFailure());
}

// Only regular files are read: a FIFO without a writer would block a reader forever.
TEST(MangledDicom, FifoIsRefusedWithoutBlocking) {
    CTestFolder folder;
    const std::string fifo = folder.File("pipe.dcm");
    // mkfifo creates a named pipe with no writer, and opening it for reading would wait for one.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    CDCMImageObject image{PathToWide(fifo)};
    // LoadDataset, EnsureLoaded and OpenDicomFile must all refuse the pipe by its file type and
    // return at once.
    EXPECT_FALSE(image.LoadDataset());
    EXPECT_FALSE(image.EnsureLoaded());
    EXPECT_TRUE(Contains(image.GetLoadFailure(), L"Not a regular file"))
        << WideToUtf8(image.GetLoadFailure());
    EXPECT_FALSE(CVLImportFactory().OpenDicomFile(PathToWide(fifo)));
}

// A file name that is not UTF-8 is kept as its bytes: listed, loaded, and labelled with U+FFFD.
TEST(MangledDicom, FileNameThatIsNotUtf8LoadsAndShowsReplacement) {
    CTestFolder folder;
    const std::filesystem::path scans = folder.Path() / "cd";
    std::filesystem::create_directories(scans);
    CSyntheticImage desc;
    desc.rows = desc.columns = 8;
    // The byte 0xE9 on its own is not valid UTF-8, so this name tests paths that keep raw bytes.
    const std::string name = (scans / "caf\xe9.dcm").string();
    ASSERT_TRUE(WriteSyntheticImage(desc, name));
    // PathToWide and WideToUtf8 must round-trip the raw bytes, so the file can be opened again by
    // its name.
    EXPECT_EQ(WideToUtf8(PathToWide(name)), name);
    // Only text meant for display replaces the kept byte with U+FFFD.
    EXPECT_EQ(ReplaceEscapedBytes(PathToWide("caf\xe9")), L"caf\xfffd");
    EXPECT_EQ(Utf8ToWide("caf\xe9"), L"caf\xfffd"); // text from files is unchanged

    auto container = CVLImportFactory().ScanFolder(PathToWide(scans.string() + "/"));
    ASSERT_TRUE(container);
    // The folder holds a single file, so the current image is that file, and its stored path must
    // still be the original bytes.
    CDCMImageObject* image = container->GetCurrentImage();
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->IsValid()) << WideToUtf8(image->GetLoadFailure());
    EXPECT_EQ(WideToUtf8(image->GetFilePath()), name);
}
