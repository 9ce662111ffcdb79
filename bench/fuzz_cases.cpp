// Writes hostile DICOM inputs for bench/fuzz_cli.sh: mutations of generated files (byte flips,
// truncations, lengths set to 0xFFFFFFFF, absurd geometry, sequences nested 10,000 deep, items never
// closed), a generated DICOMDIR (the same, plus record offsets that loop or point past the end), and
// crafted files: meta headers nested 30,000 deep, deflate bombs (below and past the decoded-pixel bound
// of a run), value-count blow-ups (a million items, 100,000 values, 60,000 private elements) and
// oversized pictures (a PNG, JPEG and JPEG 2000 codestreams in DICOM declaring sizes nothing holds).
//
//   fuzz_cases OUT_FOLDER COUNT [SEED]
//
// Each case is a folder OUT_FOLDER/case-NNNNN holding one target, `input.dcm` or `DICOMDIR` (with the
// images it indexes), and one good image beside it (`good.dcm`). Prints the number of cases per kind.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <dcmtk/dcmdata/dcddirif.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include "app/SyntheticDicom.h"
#include "imaging/DicomSupport.h"

namespace fs = std::filesystem;

namespace {

// Reads a whole file as bytes; a file that cannot be opened gives an empty string.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes the bytes exactly, replacing any earlier content.
void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Stores `value` little-endian at `at`, so 0x01020304 becomes 04 03 02 01. Bytes past the end are
// skipped, so near the end of a short buffer only part of the value is written.
void Put32(std::string& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4 && at + size_t(i) < bytes.size(); ++i)
        bytes[at + size_t(i)] = static_cast<char>((value >> (8 * i)) & 0xff);
}

// Builds the small seed for a variant. The transfer syntax cycles through six choices, variants 1
// and 5 get three frames (variant % 4 == 1), and variant 2 gets three 8-bit samples (variant % 5
// == 2). Variant 0 is plain explicit little endian.
CSyntheticImage SeedImage(int variant) {
    CSyntheticImage desc;
    desc.rows = 24;
    desc.columns = 20;
    desc.patientName = "Fuzz^Case";
    desc.windowCenter = "100";
    desc.windowWidth = "400";
    desc.pixelSpacing = "0.5\\0.5";
    static const E_TransferSyntax syntaxes[] = {EXS_LittleEndianExplicit, EXS_LittleEndianImplicit,
                                                EXS_BigEndianExplicit,    EXS_RLELossless,
                                                EXS_JPEGProcess14SV1,     EXS_JPEGLSLossless};
    desc.transferSyntax = syntaxes[variant % 6];
    if (variant % 4 == 1)
        desc.frames = 3;
    if (variant % 5 == 2) {
        desc.samplesPerPixel = 3;
        desc.bitsAllocated = 8;
    }
    return desc;
}

// Places where an explicit VR element header seems to start: its VR is two capital letters.
std::vector<size_t> ElementHeaders(const std::string& bytes) {
    std::vector<size_t> found;
    // Scanning starts at 132, just past the 128-byte preamble and the DICM marker. It keeps 12
    // bytes of room so that a long-form header read from `at` stays inside the buffer, and it
    // takes only even offsets.
    for (size_t at = 132; at + 12 < bytes.size(); ++at)
        if (std::isupper(static_cast<unsigned char>(bytes[at + 4])) &&
            std::isupper(static_cast<unsigned char>(bytes[at + 5])) && (at % 2) == 0)
            found.push_back(at);
    return found;
}

void FlipBytes(std::string& bytes, std::mt19937& random) {
    // Makes 1 to 8 flips, each XORing a random byte with 1 to 255, so every hit changes the byte;
    // a byte hit twice may change back.
    const int flips = 1 + int(random() % 8);
    for (int i = 0; i < flips && !bytes.empty(); ++i)
        bytes[random() % bytes.size()] ^= static_cast<char>(1 + random() % 255);
}

void Truncate(std::string& bytes, std::mt19937& random) {
    // The new size is always below the old one and may be 0.
    if (!bytes.empty())
        bytes.resize(random() % bytes.size());
}

void HugeLength(std::string& bytes, std::mt19937& random) {
    // Picks one apparent element header at random and sets its length to the largest its field can
    // hold.
    const auto headers = ElementHeaders(bytes);
    if (headers.empty())
        return;
    const size_t at = headers[random() % headers.size()];
    const std::string vr = bytes.substr(at + 4, 2);
    // These VRs have two reserved bytes and a 32-bit length at offset 8. The others keep a 16-bit
    // length at offsets 6 and 7, which becomes 0xFFFF.
    const bool longForm = vr == "OB" || vr == "OW" || vr == "SQ" || vr == "UN" || vr == "UT" || vr == "UC" ||
                          vr == "UR" || vr == "OF" || vr == "OD" || vr == "OL";
    if (longForm) {
        Put32(bytes, at + 8, 0xFFFFFFFF);
    } else {
        bytes[at + 6] = static_cast<char>(0xff);
        bytes[at + 7] = static_cast<char>(0xff);
    }
}

// Writes a small file set and its DICOMDIR into `folder`; false when DCMTK refuses.
bool WriteFileSet(const fs::path& folder, int variant) {
    fs::create_directories(folder / "IMAGES");
    DicomDirInterface writer;
    // Invent mode lets DCMTK fill in attributes the directory records require but the images lack.
    writer.enableInventMode();
    if (writer.createNewDicomDir(DicomDirInterface::AP_GeneralPurpose, (folder / "DICOMDIR").c_str(), "FUZZ")
            .bad())
        return false;
    for (int i = 0; i < 3; ++i) {
        CSyntheticImage desc = SeedImage(0);
        // Two images of one patient and a third of another, each patient with its own study UID,
        // so the directory holds more than one patient record.
        desc.patientName = i == 2 ? "Other^Patient" : "Fuzz^Case";
        desc.patientId = i == 2 ? "P2" : "P1";
        desc.studyInstanceUid =
            "1.2.826.0.1.3680043.2.1143.77." + std::to_string(variant) + "." + desc.patientId;
        desc.seriesInstanceUid = desc.studyInstanceUid + ".1";
        desc.instanceNumber = i + 1;
        const std::string id = "IMAGES/IM" + std::to_string(i);
        if (!WriteSyntheticImage(desc, (folder / id).string()) ||
            writer.addDicomFile(id.c_str(), folder.c_str()).bad())
            return false;
    }
    return writer.writeDicomDir().good();
}

// The positions of the offset values of each directory record (next, lower) in an explicit VR file.
std::vector<size_t> OffsetValues(const std::string& bytes) {
    // After each match the search resumes one byte further on; the recorded position is just past
    // the 8-byte key, where the value begins.
    std::vector<size_t> found;
    for (const std::string& key :
         {std::string("\x04\x00\x00\x14UL\x04\x00", 8), std::string("\x04\x00\x20\x14UL\x04\x00", 8),
          std::string("\x04\x00\x00\x12UL\x04\x00", 8)})
        for (size_t at = bytes.find(key); at != std::string::npos; at = bytes.find(key, at + 1))
            found.push_back(at + 8);
    return found;
}

void BreakOffsets(std::string& bytes, std::mt19937& random) {
    const auto offsets = OffsetValues(bytes);
    if (offsets.empty())
        return;
    // One to three offsets are overwritten, and the same one may be hit twice.
    const int changes = 1 + int(random() % 3);
    for (int i = 0; i < changes; ++i) {
        const size_t at = offsets[random() % offsets.size()];
        switch (random() % 4) {
        case 0: // past the end
            Put32(bytes, at, static_cast<uint32_t>(bytes.size() + 1000 + random() % 100000));
            break;
        case 1: // back to the first record, so the chain loops
            Put32(bytes, at, static_cast<uint32_t>(offsets.front() - 16));
            break;
        case 2: // to itself
            Put32(bytes, at, static_cast<uint32_t>(at - 16));
            break;
        default:
            Put32(bytes, at, 0xFFFFFFFF);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: fuzz_cases OUT_FOLDER COUNT [SEED]\n");
        return 2;
    }
    InitDicomSupport();
    const fs::path out = argv[1];
    const int count = std::atoi(argv[2]);
    // The default seed is 21, so runs repeat exactly unless a seed is given.
    std::mt19937 random(argc > 3 ? static_cast<unsigned>(std::atoi(argv[3])) : 21u);
    fs::create_directories(out);

    // Seeds written once and mutated per case.
    const fs::path seeds = out / "seeds";
    fs::create_directories(seeds);
    std::vector<std::string> images;
    // Six seeds, one per variant. A variant that fails to write is simply left out, but at least
    // one is required.
    for (int variant = 0; variant < 6; ++variant) {
        const std::string path = (seeds / ("seed" + std::to_string(variant) + ".dcm")).string();
        if (WriteSyntheticImage(SeedImage(variant), path))
            images.push_back(ReadAll(path));
    }
    if (images.empty() || !WriteFileSet(seeds / "set", 0)) {
        std::fprintf(stderr, "fuzz_cases: cannot write the seed files\n");
        return 1;
    }
    // The first seed that was written, variant 0 when it succeeded, becomes good.dcm in every
    // case.
    const std::string good = images.front();

    // The crafted files, written once and copied into their cases. The bombs straddle the decoded-pixel
    // bound of a run under fuzz_cli.sh's 4 GB of address space (1 GB).
    const fs::path bombSmall = seeds / "bomb-small.dcm", bombLarge = seeds / "bomb-large.dcm";
    const fs::path manyItems = seeds / "items.dcm", manyValues = seeds / "values.dcm",
                   manyPrivate = seeds / "private.dcm";
    {
        CSyntheticImage desc = SeedImage(0);
        // 64 << 20 and 1536 << 20 bytes of decoded data fall on either side of the 1 GB bound.
        if (!WriteDeflateBomb(bombSmall.string(), uint64_t(64) << 20) ||
            !WriteDeflateBomb(bombLarge.string(), uint64_t(1536) << 20) ||
            !WriteManyItemsImage(desc, manyItems.string(), 1000000) ||
            !WriteSyntheticImage(desc, manyValues.string()) ||
            !WriteSyntheticImage(desc, manyPrivate.string())) {
            std::fprintf(stderr, "fuzz_cases: cannot write the crafted seeds\n");
            return 1;
        }
        DcmFileFormat values;
        values.loadFile(manyValues.c_str());
        std::string centres;
        // Builds 100,000 values, 0.25, 1.25 and so on, wrapping at 4096; the same list serves as
        // both centres and widths.
        for (int i = 0; i < 100000; ++i)
            centres += (i ? "\\" : "") + std::to_string(i % 4096) + ".25";
        values.getDataset()->putAndInsertString(DCM_WindowCenter, centres.c_str());
        values.getDataset()->putAndInsertString(DCM_WindowWidth, centres.c_str());
        // Implicit VR: a value this long has no 16-bit length for explicit VR to give.
        values.saveFile(manyValues.c_str(), EXS_LittleEndianImplicit);
        DcmFileFormat privateFile;
        privateFile.loadFile(manyPrivate.c_str());
        // Odd groups 0x11 through 0xFF make 120 groups of 500 elements each, 60,000 private LO
        // elements in all.
        for (unsigned group = 0x0011; group <= 0x00FF; group += 2)
            for (unsigned element = 0x1000; element < 0x1000 + 500; ++element)
                privateFile.getDataset()->putAndInsertString(
                    DcmTag(static_cast<Uint16>(group), static_cast<Uint16>(element), EVR_LO), "private");
        privateFile.saveFile(manyPrivate.c_str(), EXS_LittleEndianExplicit);
    }

    static const char* const kinds[] = {
        "byte-flip",      "truncation",    "length-ffffffff", "absurd-geometry",  "deep-nesting",
        "unclosed-items", "dicomdir-flip", "dicomdir-cut",    "dicomdir-length",  "dicomdir-offsets",
        "meta-nesting",   "deflate-bomb",  "value-blowup",    "oversized-picture"};
    std::map<std::string, int> made;
    // Kinds follow the index modulo 14, so a COUNT of 28 gives two cases of each kind. The seed
    // bytes are drawn on every case, even when the kind ignores them, which keeps each case's
    // random draws tied to its index for a given seed.
    for (int index = 0; index < count; ++index) {
        char name[32];
        std::snprintf(name, sizeof name, "case-%05d", index);
        const fs::path folder = out / name;
        // The case folder is emptied first, so a rerun into the same OUT_FOLDER leaves no stale
        // files.
        fs::remove_all(folder);
        fs::create_directories(folder);
        WriteAll((folder / "good.dcm").string(), good);
        const int kind = index % 14;
        std::string bytes = images[random() % images.size()];
        const std::string target = (folder / "input.dcm").string();
        switch (kind) {
        case 0:
            FlipBytes(bytes, random);
            WriteAll(target, bytes);
            break;
        case 1:
            Truncate(bytes, random);
            WriteAll(target, bytes);
            break;
        case 2:
            HugeLength(bytes, random);
            WriteAll(target, bytes);
            break;
        case 3: {
            CSyntheticImage desc = SeedImage(0);
            desc.rows = desc.columns = 16;
            WriteSyntheticImage(desc, target);
            DcmFileFormat file;
            file.loadFile(target.c_str());
            DcmDataset& dataset = *file.getDataset();
            // Four geometry lies: 65535 square (0), that plus 1-bit pixels (1), that plus
            // 2147483647 frames (2), or 32768 square (3).
            const unsigned lie = random() % 4;
            dataset.putAndInsertUint16(DCM_Rows, lie == 3 ? 32768 : 65535);
            dataset.putAndInsertUint16(DCM_Columns, lie == 3 ? 32768 : 65535);
            if (lie == 1) {
                dataset.putAndInsertUint16(DCM_BitsAllocated, 1);
                dataset.putAndInsertUint16(DCM_BitsStored, 1);
                dataset.putAndInsertUint16(DCM_HighBit, 0);
            }
            if (lie == 2)
                dataset.putAndInsertString(DCM_NumberOfFrames, "2147483647");
            file.saveFile(target.c_str(), EXS_LittleEndianExplicit);
            break;
        }
        case 4:
        case 5: {
            CSyntheticImage desc = SeedImage(0);
            desc.transferSyntax = random() % 2 ? EXS_LittleEndianImplicit : EXS_LittleEndianExplicit;
            // Kind 4 nests 10,000 deep and kind 5 between 1 and 50 deep. The flag after the depth
            // is random, and the last argument is true only for kind 4.
            WriteNestedSequenceImage(desc, target, kind == 4 ? 10000 : 1 + random() % 50, random() % 2 == 0,
                                     kind == 4);
            break;
        }
        case 10: {
            CSyntheticImage desc = SeedImage(0);
            // One case in three gets a shallow 1 to 90 levels; the rest get 30,000.
            WriteMetaNestedImage(desc, target, random() % 3 == 0 ? 1 + random() % 90 : 30000);
            break;
        }
        case 11:
            // Half the cases copy a prepared bomb, small or large at even odds; the other half
            // deflate a freshly written file.
            if (random() % 2) {
                fs::copy_file(random() % 2 ? bombSmall : bombLarge, target,
                              fs::copy_options::overwrite_existing);
            } else {
                // A deflated copy of a nested or a good file.
                CSyntheticImage desc = SeedImage(0);
                const std::string plain = (folder / "plain.tmp").string();
                if (random() % 2)
                    WriteNestedSequenceImage(desc, plain, 10000, false);
                else
                    WriteSyntheticImage(desc, plain);
                WriteDeflatedCopy(plain, target);
                // The plain file is removed so the case folder holds only its target and good.dcm.
                fs::remove(plain);
            }
            break;
        case 12: {
            const fs::path sources[] = {manyItems, manyValues, manyPrivate};
            fs::copy_file(sources[random() % 3], target, fs::copy_options::overwrite_existing);
            break;
        }
        case 13: {
            CSyntheticImage desc = SeedImage(0);
            // One of four oversized pictures is picked at random, a bare PNG or one of three
            // codestream images with the sizes given below.
            switch (random() % 4) {
            case 0:
                WriteAll(target, DeclaredSizePng(20000, 20000));
                break;
            case 1:
                desc.rows = desc.columns = 100;
                WriteDeclaredCodestreamImage(desc, target, true, 6291504, 100);
                break;
            case 2:
                desc.rows = desc.columns = 30000;
                WriteDeclaredCodestreamImage(desc, target, false, 30000, 30000);
                break;
            default:
                desc.rows = desc.columns = 100;
                WriteDeclaredCodestreamImage(desc, target, false, 30000, 30000);
            }
            break;
        }
        default: {
            // Kinds 6 to 9 copy the whole seed file set and change only its DICOMDIR, so the
            // images it indexes stay intact.
            fs::copy(seeds / "set", folder,
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing);
            const std::string dicomDir = (folder / "DICOMDIR").string();
            std::string index = ReadAll(dicomDir);
            if (kind == 6)
                FlipBytes(index, random);
            else if (kind == 7)
                Truncate(index, random);
            else if (kind == 8)
                HugeLength(index, random);
            else
                BreakOffsets(index, random);
            WriteAll(dicomDir, index);
            break;
        }
        }
        // Cases are counted per kind name, and std::map prints the names in sorted order.
        ++made[kinds[kind]];
    }
    for (const auto& [kind, number] : made)
        std::printf("%s %d\n", kind.c_str(), number);
    return 0;
}
