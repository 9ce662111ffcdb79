// JPEG 2000 and High-Throughput JPEG 2000 pixel data, made from our own synthetic images with the
// encoders Debian ships (GDCM's gdcmconv, OpenJPEG's opj_compress, OpenJPH's ojph_compress) and
// decoded through the codec DCMTK gets from us.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcmetinf.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmdata/dcxfer.h>

#include "CliRunner.h"
#include "TestFolder.h"
#include "app/SyntheticDicom.h"
#include "imaging/DCMImageObject.h"
#include "imaging/DicomSupport.h"
#include "imaging/Jpeg2000Codec.h"
#include "picture/Picture.h"
#include "util/Utf8.h"

namespace {

// Transfer Syntax UIDs that the tests write into meta headers with ReplaceTransferSyntaxUid and
// expect back from DecodeFile; each is 23 characters, so it is stored with a NUL pad.
const char* const kHtLossless = "1.2.840.10008.1.2.4.201";
const char* const kHtLosslessRpcl = "1.2.840.10008.1.2.4.202";
const char* const kHtLossy = "1.2.840.10008.1.2.4.203";

// The tool's output is thrown away; the result is true only when the shell reports exit status 0,
// so a missing tool or a failed encode reads as false and the callers' empty-result asserts stop
// the case.
bool RunTool(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// A busy but repeatable pattern: a gradient with a hashed texture, so encoders have real work.
int Texture(unsigned f, unsigned x, unsigned y, unsigned s, int low, int high) {
    // Mixes frame, column, row and sample into one 32-bit value; unsigned arithmetic wraps by
    // definition, so the pattern is the same on every run.
    uint32_t h = (x * 73856093u) ^ (y * 19349663u) ^ (f * 83492791u) ^ (s * 2654435761u);
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    const int span = high - low;
    // The gradient rises by span/200 for each step of x + 2y + 5f; the product is formed in 64
    // bits so large spans cannot wrap it.
    const int gradient = static_cast<int>((uint64_t(x + 2 * y + 5 * f) * uint64_t(span)) / 200u);
    // Adds up to 96 × (span/400 + 1) of texture and wraps modulo span + 1, so the result always
    // lies in [low, high]. For 8-bit unsigned (span 255, texture step 1) at x = 10, y = 5, f = 0
    // the gradient is 20 × 255 / 200 = 25 and the value is (25 + h % 97) % 256.
    return low +
           static_cast<int>((uint32_t(gradient) + h % 97u * uint32_t(span / 400 + 1)) % uint32_t(span + 1));
}

// A smooth pattern that lossy coding keeps well.
int Smooth(unsigned f, unsigned x, unsigned y, unsigned s, int high) {
    // The factor 0.5 ± 0.25 ± 0.2 stays between 0.05 and 0.95, so results never leave 0..high; the
    // sample index shifts the phase so colour components differ.
    return static_cast<int>(high * (0.5 + 0.25 * std::sin(x * 0.15 + s) + 0.2 * std::cos(y * 0.11 + f)));
}

CSyntheticImage Image(unsigned columns, unsigned rows, unsigned bits, unsigned stored, bool isSigned,
                      unsigned samples = 1, unsigned frames = 1) {
    CSyntheticImage desc;
    desc.columns = columns;
    desc.rows = rows;
    desc.bitsAllocated = bits;
    desc.bitsStored = stored;
    desc.isSigned = isSigned;
    desc.samplesPerPixel = samples;
    desc.frames = frames;
    // The range follows Bits Stored and signedness: 12 bits signed gives −2048..2047, unsigned
    // 0..4095. The lambda captures low and high by value, so copies of the description stay valid
    // after this returns.
    const int low = isSigned ? -(1 << (stored - 1)) : 0;
    const int high = isSigned ? (1 << (stored - 1)) - 1 : (1 << stored) - 1;
    desc.pixel = [low, high](unsigned f, unsigned x, unsigned y, unsigned s) {
        return Texture(f, x, y, s, low, high);
    };
    return desc;
}

// The sample values of a synthetic image as its data set means them, frame by frame, interleaved.
std::vector<int> SourceSamples(const CSyntheticImage& desc) {
    // The order is frame, row, column, sample, i.e. pixel-interleaved, the order PutLayout
    // declares with Planar Configuration 0 and DecodeDataset reads; a frame count of 0 counts as
    // one frame.
    std::vector<int> samples;
    for (unsigned f = 0; f < std::max(1u, desc.frames); ++f)
        for (unsigned y = 0; y < desc.rows; ++y)
            for (unsigned x = 0; x < desc.columns; ++x)
                for (unsigned s = 0; s < desc.samplesPerPixel; ++s)
                    samples.push_back(desc.pixel(f, x, y, s));
    return samples;
}

// Decodes a data set's pixel data to native through the registered codecs and returns the samples
// as Pixel Representation and Bits Stored mean them.
bool DecodeDataset(DcmDataset& dataset, std::vector<int>& samples) {
    InitDicomSupport();
    samples.clear();
    // Converting to explicit little endian makes DCMTK decode encapsulated pixel data in place;
    // any codec failure, including a codestream that does not fit the declared layout, ends here
    // with false.
    if (dataset.chooseRepresentation(EXS_LittleEndianExplicit, nullptr).bad())
        return false;
    // These defaults stand when a tag is missing; a missing Rows or Columns makes the expected
    // count 0.
    Uint16 rows = 0, columns = 0, spp = 1, allocated = 0, stored = 0, representation = 0;
    Sint32 frames = 1;
    dataset.findAndGetUint16(DCM_Rows, rows);
    dataset.findAndGetUint16(DCM_Columns, columns);
    dataset.findAndGetUint16(DCM_SamplesPerPixel, spp);
    dataset.findAndGetUint16(DCM_BitsAllocated, allocated);
    dataset.findAndGetUint16(DCM_BitsStored, stored);
    dataset.findAndGetUint16(DCM_PixelRepresentation, representation);
    // A missing or non-positive Number of Frames is taken as one frame.
    if (dataset.findAndGetSint32(DCM_NumberOfFrames, frames).bad() || frames < 1)
        frames = 1;
    // The expected sample count; 41 × 33 × 1 sample × 5 frames gives 6,765.
    const size_t count = size_t(rows) * columns * spp * size_t(frames);
    // Keeps the low Bits Stored bits and sign-extends them when Pixel Representation is 1: with 12
    // bits stored, raw 0xF00 = 3840 has bit 11 set and becomes 3840 − 4096 = −256, while unsigned
    // data keeps 3840.
    auto meaning = [&](uint32_t raw) {
        raw &= (1u << stored) - 1;
        int value = static_cast<int>(raw);
        if (representation == 1 && (raw & (1u << (stored - 1))))
            value -= 1 << stored;
        return value;
    };
    // With 8 bits allocated every byte is one sample; anything else is read as 16-bit words, of
    // which at least `count` must be present.
    if (allocated == 8) {
        const Uint8* data = nullptr;
        if (dataset.findAndGetUint8Array(DCM_PixelData, data).bad() || !data)
            return false;
        for (size_t i = 0; i < count; ++i)
            samples.push_back(meaning(data[i]));
    } else {
        const Uint16* data = nullptr;
        unsigned long words = 0;
        if (dataset.findAndGetUint16Array(DCM_PixelData, data, &words).bad() || !data || words < count)
            return false;
        for (size_t i = 0; i < count; ++i)
            samples.push_back(meaning(data[i]));
    }
    return true;
}

// Result of DecodeFile. transferSyntax is read before decoding and photometric after, because
// decoding may rewrite Photometric Interpretation: the colour tests expect YBR_RCT and YBR_ICT
// data sets to come back as RGB. ok is false when loading or decoding failed.
struct TDecoded {
    bool ok = false;
    std::vector<int> samples;
    std::string transferSyntax; // of the file's meta header
    std::string photometric;    // after decoding
};

TDecoded DecodeFile(const std::string& path) {
    TDecoded result;
    DcmFileFormat file;
    if (file.loadFile(path.c_str()).bad())
        return result;
    // Called on every file after loading and before its meta header is read or its pixels decoded.
    CJpeg2000Codec::AdoptHighThroughputPixelData(file);
    OFString text;
    file.getMetaInfo()->findAndGetOFString(DCM_TransferSyntaxUID, text);
    result.transferSyntax = text.c_str();
    // transferSyntax is kept even when decoding fails, since it was read first.
    result.ok = DecodeDataset(*file.getDataset(), result.samples);
    file.getDataset()->findAndGetOFString(DCM_PhotometricInterpretation, text);
    result.photometric = text.c_str();
    return result;
}

// The UTF-8 path becomes a wide string for CDCMImageObject; a failed Load gives null, so tests use
// the result as a yes-or-no.
std::shared_ptr<CDCMImageObject> LoadImage(const std::string& path) {
    auto image = std::make_shared<CDCMImageObject>(Utf8ToWide(path));
    return image->Load(image->GetFilePath()) ? image : nullptr;
}

// Sums over the common prefix and divides by the size of a; an empty a gives 0. For a = {0, 10}
// and b = {1, 7}: (1 + 3) / 2 = 2.
double MeanAbsoluteError(const std::vector<int>& a, const std::vector<int>& b) {
    double sum = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        sum += std::abs(a[i] - b[i]);
    return a.empty() ? 0 : sum / a.size();
}

// Largest absolute difference over the common prefix; 0 when either is empty.
int LargestDifference(const std::vector<int>& a, const std::vector<int>& b) {
    int largest = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        largest = std::max(largest, std::abs(a[i] - b[i]));
    return largest;
}

// ---- encoding with the command-line tools ----

// A PGM (one sample) or PPM (three) of frame 0, the input opj_compress and ojph_compress read.
std::string WriteNetpbm(const CSyntheticImage& desc, const std::string& stem) {
    // The header is P6 for three samples or P5 for one, then width, height and the largest value
    // (1 << stored) − 1, e.g. 4095 for 12 bits. Above 8 bits each sample is written high byte
    // first, as Netpbm requires for values above 255. Every frame SourceSamples returns is
    // written, so callers pass one-frame descriptions.
    const bool colour = desc.samplesPerPixel == 3;
    const unsigned stored = desc.bitsStored ? desc.bitsStored : desc.bitsAllocated;
    std::string bytes = std::string(colour ? "P6\n" : "P5\n") + std::to_string(desc.columns) + " " +
                        std::to_string(desc.rows) + "\n" + std::to_string((1 << stored) - 1) + "\n";
    for (int v : SourceSamples(desc)) {
        if (stored > 8)
            bytes.push_back(static_cast<char>(v >> 8));
        bytes.push_back(static_cast<char>(v & 0xFF));
    }
    const std::string path = stem + (colour ? ".ppm" : ".pgm");
    WriteBytes(path, bytes);
    return path;
}

// Little-endian 16-bit samples of frame 0 with the given bit pattern, for the raw inputs of both tools.
std::string WriteRaw16(const CSyntheticImage& desc, const std::string& path) {
    // Each sample becomes two bytes, low first; negative values keep their two's-complement low 16
    // bits, so −2048 (0xF800) becomes 00 F8.
    std::string bytes;
    for (int v : SourceSamples(desc)) {
        bytes.push_back(static_cast<char>(v & 0xFF));
        bytes.push_back(static_cast<char>((v >> 8) & 0xFF));
    }
    WriteBytes(path, bytes);
    return path;
}

std::string Gdcmconv(const CTestFolder& folder, const CSyntheticImage& desc, const std::string& options) {
    // Writes the native image to source.dcm and converts it to gdcm.dcm with the given options.
    // The old target is removed first so a failed conversion cannot leave an earlier case's file
    // behind; both names are fixed, so each call overwrites the last. Returns an empty string on
    // failure.
    const std::string source = folder.File("source.dcm"), target = folder.File("gdcm.dcm");
    std::filesystem::remove(target);
    if (!WriteSyntheticImage(desc, source) ||
        !RunTool("gdcmconv " + options + " " + Quote(source) + " " + Quote(target)))
        return {};
    return target;
}

// ---- wrapping codestreams with DCMTK ----

void PutLayout(DcmDataset& dataset, const CSyntheticImage& desc, const std::string& photometric) {
    // Bits Stored falls back to Bits Allocated when 0, and High Bit is one below it. Planar
    // Configuration is written only for several samples and Number of Frames only above one frame;
    // each call generates a fresh SOP Instance UID into the local buffer.
    const unsigned stored = desc.bitsStored ? desc.bitsStored : desc.bitsAllocated;
    dataset.putAndInsertString(DCM_SOPClassUID, UID_SecondaryCaptureImageStorage);
    char uid[100];
    dataset.putAndInsertString(DCM_SOPInstanceUID, dcmGenerateUniqueIdentifier(uid));
    dataset.putAndInsertUint16(DCM_Rows, static_cast<Uint16>(desc.rows));
    dataset.putAndInsertUint16(DCM_Columns, static_cast<Uint16>(desc.columns));
    dataset.putAndInsertUint16(DCM_SamplesPerPixel, static_cast<Uint16>(desc.samplesPerPixel));
    dataset.putAndInsertString(DCM_PhotometricInterpretation, photometric.c_str());
    dataset.putAndInsertUint16(DCM_BitsAllocated, static_cast<Uint16>(desc.bitsAllocated));
    dataset.putAndInsertUint16(DCM_BitsStored, static_cast<Uint16>(stored));
    dataset.putAndInsertUint16(DCM_HighBit, static_cast<Uint16>(stored - 1));
    dataset.putAndInsertUint16(DCM_PixelRepresentation, desc.isSigned ? 1 : 0);
    if (desc.samplesPerPixel > 1)
        dataset.putAndInsertUint16(DCM_PlanarConfiguration, 0);
    if (desc.frames > 1)
        dataset.putAndInsertString(DCM_NumberOfFrames, std::to_string(desc.frames).c_str());
}

// Encapsulates one codestream per frame, each cut into `parts` fragments (even lengths but the
// last, which is padded as files are), with or without a Basic Offset Table.
void PutFragments(DcmDataset& dataset, E_TransferSyntax xfer, const std::vector<std::string>& frames,
                  unsigned parts, bool offsetTable) {
    // The first item is the Basic Offset Table; it is inserted empty and filled at the end only
    // when asked for. Every object created here is handed to DCMTK, which owns it once inserted.
    auto* sequence = new DcmPixelSequence(DCM_PixelSequenceTag);
    auto* table = new DcmPixelItem(DCM_PixelItemTag);
    sequence->insert(table);
    std::string offsets;
    // position counts bytes from the first fragment item: each item adds its padded length plus 8
    // bytes of tag and length. A 1,001-byte frame in 3 parts uses step 332 and pieces of 332, 332
    // and 337 (padded to 338), so the next frame starts 340 + 340 + 346 = 1,026 bytes later.
    uint32_t position = 0;
    for (const std::string& frame : frames) {
        // Records each frame's start before its fragments, as a 4-byte little-endian offset.
        for (int b = 0; b < 4; ++b)
            offsets.push_back(static_cast<char>((position >> (8 * b)) & 0xFF));
        // Clearing the low bit keeps every fragment but the last even in length, so only the last
        // can need a NUL pad.
        size_t step = (frame.size() / parts) & ~size_t(1);
        for (unsigned p = 0, start = 0; p < parts; ++p) {
            const size_t length = p + 1 == parts ? frame.size() - start : step;
            std::string piece = frame.substr(start, length);
            if (piece.size() % 2)
                piece.push_back('\0');
            auto* item = new DcmPixelItem(DCM_PixelItemTag);
            item->putUint8Array(reinterpret_cast<const Uint8*>(piece.data()),
                                static_cast<Uint32>(piece.size()));
            sequence->insert(item);
            position += static_cast<uint32_t>(piece.size()) + 8;
            start += static_cast<unsigned>(length);
        }
    }
    if (offsetTable)
        table->putUint8Array(reinterpret_cast<const Uint8*>(offsets.data()),
                             static_cast<Uint32>(offsets.size()));
    auto* pixelData = new DcmPixelData(DCM_PixelData);
    // The sequence becomes the pixel data's encoded form in xfer, the replacing insert drops any
    // Pixel Data already present, and updateOriginalXfer makes the data set report that syntax,
    // from which chooseRepresentation in DecodeDataset later decodes.
    pixelData->putOriginalRepresentation(xfer, nullptr, sequence);
    dataset.insert(pixelData, true);
    dataset.updateOriginalXfer();
}

bool SaveWrapped(const CSyntheticImage& desc, const std::string& photometric, E_TransferSyntax xfer,
                 const std::vector<std::string>& frames, const std::string& path, unsigned parts = 1,
                 bool offsetTable = false) {
    DcmFileFormat file;
    PutLayout(*file.getDataset(), desc, photometric);
    PutFragments(*file.getDataset(), xfer, frames, parts, offsetTable);
    // Saving with xfer writes that syntax into the meta header and keeps the fragments as built.
    return file.saveFile(path.c_str(), xfer).good();
}

// DCMTK 3.6.7 cannot write the High-Throughput UIDs: it writes JPEG 2000 Lossless Only, and the meta
// header's Transfer Syntax UID is then rewritten in the file, its group length with it.
void ReplaceTransferSyntaxUid(const std::string& path, const std::string& uid) {
    // Relies on the layout DCMTK writes: a 128-byte preamble and "DICM", so the group length
    // (0002,0000) sits at byte 132, then explicit little-endian elements whose 2-byte length sits
    // 6 bytes past the tag and whose value starts at 8. A failed ASSERT returns from this helper
    // only.
    std::string bytes = ReadBytes(path);
    const size_t element = bytes.find(std::string("\x02\x00\x10\x00UI", 6), 132);
    const size_t groupLength = bytes.find(std::string("\x02\x00\x00\x00UL", 6), 132);
    ASSERT_NE(element, std::string::npos);
    ASSERT_EQ(groupLength, 132u);
    const size_t oldLength = uint8_t(bytes[element + 6]) | uint8_t(bytes[element + 7]) << 8;
    std::string value = uid;
    // UIDs are padded to even length with a NUL; a 23-character UID is stored in 24 bytes.
    if (value.size() % 2)
        value.push_back('\0');
    bytes.replace(element + 8, oldLength, value);
    // Only the low length byte is set, which is enough because UIDs are at most 64 characters.
    bytes[element + 6] = static_cast<char>(value.size());
    bytes[element + 7] = 0;
    uint32_t group = 0;
    for (int b = 0; b < 4; ++b)
        group |= uint32_t(uint8_t(bytes[groupLength + 8 + b])) << (8 * b);
    // The group length's 4-byte value sits 8 bytes past its tag and grows by the change in value
    // size: an old 22-byte value replaced by 24 bytes adds 2.
    group = group + static_cast<uint32_t>(value.size()) - static_cast<uint32_t>(oldLength);
    for (int b = 0; b < 4; ++b)
        bytes[groupLength + 8 + b] = static_cast<char>((group >> (8 * b)) & 0xFF);
    WriteBytes(path, bytes);
}

// Four resolution levels, so that images smaller than OpenJPEG's default of six allows are accepted.
std::string OpjCompress(const std::string& input, const std::string& output,
                        const std::string& options = "") {
    // opj_compress writes a raw codestream or a JP2 file depending on the output extension; that
    // file's bytes are returned, or an empty string when the tool fails.
    return RunTool("opj_compress -n 4 -i " + Quote(input) + " -o " + Quote(output) + " " + options)
               ? ReadBytes(output)
               : std::string();
}

std::string OjphCompress(const std::string& input, const std::string& output, const std::string& options) {
    // Same contract as OpjCompress, for OpenJPH's encoder writing a High-Throughput codestream.
    return RunTool("ojph_compress -i " + Quote(input) + " -o " + Quote(output) + " " + options)
               ? ReadBytes(output)
               : std::string();
}

} // namespace

TEST(Jpeg2000, LosslessFilesDecodeToTheSourcePixels) {
    CTestFolder folder;
    // Each case goes through gdcmconv --j2k and must decode exactly to its source, keep Lossless
    // Only in the meta header and its Photometric Interpretation, then load in CDCMImageObject
    // with the right frame count and width. The odd 41 × 33 size and the signed and 12-bit cases
    // reach the masking and sign extension in DecodeDataset.
    struct Case {
        const char* name;
        CSyntheticImage desc;
        const char* photometric;
    } cases[] = {
        {"8-bit grey", Image(41, 33, 8, 8, false), "MONOCHROME2"},
        {"12-bit grey", Image(41, 33, 16, 12, false), "MONOCHROME2"},
        {"16-bit grey", Image(41, 33, 16, 16, false), "MONOCHROME2"},
        {"16-bit signed", Image(41, 33, 16, 16, true), "MONOCHROME2"},
        {"12-bit signed", Image(41, 33, 16, 12, true), "MONOCHROME2"},
        {"8-bit colour", Image(41, 33, 8, 8, false, 3), "RGB"},
        {"five 16-bit frames", Image(41, 33, 16, 16, false, 1, 5), "MONOCHROME2"},
    };
    for (const auto& c : cases) {
        const std::string path = Gdcmconv(folder, c.desc, "--j2k");
        ASSERT_FALSE(path.empty()) << c.name;
        const TDecoded decoded = DecodeFile(path);
        EXPECT_EQ(decoded.transferSyntax, UID_JPEG2000LosslessOnlyTransferSyntax) << c.name;
        ASSERT_TRUE(decoded.ok) << c.name;
        EXPECT_EQ(decoded.samples, SourceSamples(c.desc)) << c.name;
        EXPECT_EQ(decoded.photometric, c.photometric) << c.name;

        auto image = LoadImage(path);
        ASSERT_TRUE(image) << c.name;
        EXPECT_EQ(image->GetFrameCount(), static_cast<int>(std::max(1u, c.desc.frames))) << c.name;
        EXPECT_FLOAT_EQ(image->GetWidth(), static_cast<float>(c.desc.columns)) << c.name;
        // Asking for the last frame reaches past frame 0 in the five-frame case.
        EXPECT_TRUE(image->GetBitmap(image->GetFrameCount() - 1)) << c.name;
    }
}

// GDCM's lossy coding of some inputs is coarse; what matters here is that we decode its files as GDCM
// itself does (gdcmconv --raw), and close to the source where the coding is good.
TEST(Jpeg2000, LossyFilesDecodeAsTheirEncoderDecodesThem) {
    CTestFolder folder;
    auto grey = Image(64, 48, 16, 16, false);
    grey.pixel = [](unsigned f, unsigned x, unsigned y, unsigned s) { return Smooth(f, x, y, s, 60000); };
    auto colour = Image(64, 48, 8, 8, false, 3);
    colour.pixel = [](unsigned f, unsigned x, unsigned y, unsigned s) { return Smooth(f, x, y, s, 255); };
    // The tolerances are 1% and 2% of full scale: a mean error below 600 for the 16-bit grey and
    // below 5.1 for 8-bit colour.
    struct Case {
        const char* name;
        CSyntheticImage desc;
        double tolerance; // mean absolute error against the source
    } cases[] = {{"16-bit grey", grey, 60000 * 0.01}, {"8-bit colour", colour, 255 * 0.02}};
    for (const auto& c : cases) {
        const std::string path = Gdcmconv(folder, c.desc, "--j2k --lossy");
        ASSERT_FALSE(path.empty()) << c.name;
        // gdcmconv --raw stores GDCM's own decoding as native pixel data, which DecodeFile reads
        // without a codec; our decode must match it sample for sample.
        ASSERT_TRUE(RunTool("gdcmconv --raw " + Quote(path) + " " + Quote(folder.File("reference.dcm"))))
            << c.name;
        const TDecoded reference = DecodeFile(folder.File("reference.dcm"));
        ASSERT_TRUE(reference.ok) << c.name;

        const TDecoded decoded = DecodeFile(path);
        // --lossy makes GDCM mark the file with the general JPEG 2000 syntax, not Lossless Only.
        EXPECT_EQ(decoded.transferSyntax, UID_JPEG2000TransferSyntax) << c.name;
        ASSERT_TRUE(decoded.ok) << c.name;
        EXPECT_EQ(decoded.samples, reference.samples) << c.name;
        EXPECT_LT(MeanAbsoluteError(decoded.samples, SourceSamples(c.desc)), c.tolerance) << c.name;
        EXPECT_TRUE(LoadImage(path)) << c.name;
    }
}

// opj_compress applies the component transform to three components by default; the data set then
// says YBR_RCT (reversible) or YBR_ICT (irreversible), and the decoded image is RGB.
TEST(Jpeg2000, RawCodestreamsAndJp2FilesWrappedByDcmtkDecode) {
    CTestFolder folder;
    const auto grey = Image(37, 29, 16, 16, false);
    auto colour = Image(37, 29, 8, 8, false, 3);
    colour.pixel = [](unsigned f, unsigned x, unsigned y, unsigned s) { return Smooth(f, x, y, s, 255); };
    auto smoothGrey = Image(37, 29, 16, 12, false);
    smoothGrey.pixel = [](unsigned f, unsigned x, unsigned y, unsigned s) {
        return Smooth(f, x, y, s, 4095);
    };
    // The irreversible cases pass -I -r 8, an irreversible transform at compression ratio 8; their
    // tolerances are 5.1 for colour and 40.95 for 12-bit grey.
    struct Case {
        const char* name;
        CSyntheticImage desc;
        const char* extension;
        const char* options;
        E_TransferSyntax xfer;
        const char* photometric;
        double tolerance; // mean absolute error; 0 for exact
    } cases[] = {
        {"grey codestream", grey, ".j2k", "", EXS_JPEG2000LosslessOnly, "MONOCHROME2", 0},
        {"grey JP2 file", grey, ".jp2", "", EXS_JPEG2000LosslessOnly, "MONOCHROME2", 0},
        {"colour, reversible transform", colour, ".j2k", "", EXS_JPEG2000LosslessOnly, "YBR_RCT", 0},
        {"colour JP2, reversible transform", colour, ".jp2", "", EXS_JPEG2000LosslessOnly, "YBR_RCT", 0},
        {"colour, irreversible transform", colour, ".j2k", "-I -r 8", EXS_JPEG2000, "YBR_ICT", 255 * 0.02},
        {"grey, irreversible", smoothGrey, ".j2k", "-I -r 8", EXS_JPEG2000, "MONOCHROME2", 4095 * 0.01},
    };
    for (const auto& c : cases) {
        // WriteNetpbm picks in.pgm or in.ppm, and the extension given to OpjCompress picks a raw
        // codestream or a JP2 file; both are wrapped the same way, one frame in one fragment.
        const std::string input = WriteNetpbm(c.desc, folder.File("in"));
        const std::string codestream =
            OpjCompress(input, folder.File(std::string("out") + c.extension), c.options);
        ASSERT_FALSE(codestream.empty()) << c.name;
        const std::string path = folder.File("wrapped.dcm");
        ASSERT_TRUE(SaveWrapped(c.desc, c.photometric, c.xfer, {codestream}, path)) << c.name;
        const TDecoded decoded = DecodeFile(path);
        ASSERT_TRUE(decoded.ok) << c.name;
        // Colour data sets declared YBR_RCT or YBR_ICT must come back as RGB; grey keeps
        // MONOCHROME2.
        EXPECT_EQ(decoded.photometric, c.desc.samplesPerPixel == 3 ? "RGB" : c.photometric) << c.name;
        const auto source = SourceSamples(c.desc);
        if (c.tolerance == 0)
            EXPECT_EQ(decoded.samples, source) << c.name;
        else
            EXPECT_LT(MeanAbsoluteError(decoded.samples, source), c.tolerance) << c.name;

        auto image = LoadImage(path);
        ASSERT_TRUE(image) << c.name;
        // Only the exact colour cases compare the bitmap with the source: its three bytes per
        // pixel follow the same interleaved order as SourceSamples gives for one frame.
        if (c.desc.samplesPerPixel == 3 && c.tolerance == 0) {
            // The picture shows the source colours, not the transformed components.
            const BitmapPtr bitmap = image->GetBitmap(0);
            ASSERT_TRUE(bitmap) << c.name;
            const unsigned char* rgb = bitmap->GetData();
            for (size_t i = 0; i < 3 * size_t(c.desc.columns) * c.desc.rows; ++i)
                ASSERT_EQ(rgb[i], source[i]) << c.name << " sample " << i;
        }
    }
}

TEST(Jpeg2000, FramesInSeveralFragmentsDecode) {
    CTestFolder folder;
    auto desc = Image(40, 36, 16, 16, false, 1, 3);
    const auto source = SourceSamples(desc);
    std::vector<std::string> frames;
    // Each frame is encoded on its own from a one-frame copy whose pixel function reads frame f of
    // desc; desc is captured by reference and outlives the loop.
    for (unsigned f = 0; f < desc.frames; ++f) {
        auto one = desc;
        one.frames = 1;
        one.pixel = [&desc, f](unsigned, unsigned x, unsigned y, unsigned s) {
            return desc.pixel(f, x, y, s);
        };
        frames.push_back(OpjCompress(WriteNetpbm(one, folder.File("in")), folder.File("out.j2k")));
        ASSERT_FALSE(frames.back().empty());
    }
    // A one-frame layout, so PutLayout leaves out Number of Frames in the first case.
    auto single = desc;
    single.frames = 1;
    // The cases without an offset table and with several fragments per frame make the decoder find
    // frame boundaries with no offsets to go by.
    struct Case {
        const char* name;
        unsigned frameCount;
        unsigned parts;
        bool offsetTable;
    } cases[] = {
        {"one frame in four fragments", 1, 4, false},
        {"three frames, three fragments each, offset table", 3, 3, true},
        {"three frames, three fragments each, empty offset table", 3, 3, false},
        {"three frames, two fragments each, empty offset table", 3, 2, false},
    };
    for (const auto& c : cases) {
        auto layout = c.frameCount == 1 ? single : desc;
        // The first frameCount codestreams, each split into `parts` fragments by PutFragments.
        const std::vector<std::string> used(frames.begin(), frames.begin() + c.frameCount);
        const std::string path = folder.File("fragments.dcm");
        ASSERT_TRUE(
            SaveWrapped(layout, "MONOCHROME2", EXS_JPEG2000LosslessOnly, used, path, c.parts, c.offsetTable))
            << c.name;
        const TDecoded decoded = DecodeFile(path);
        ASSERT_TRUE(decoded.ok) << c.name;
        // The prefix comparison checks values, and the size check below demands exactly 1,440
        // samples per frame, 4,320 for three frames.
        EXPECT_EQ(decoded.samples, std::vector<int>(source.begin(), source.begin() + decoded.samples.size()))
            << c.name;
        EXPECT_EQ(decoded.samples.size(), size_t(40) * 36 * c.frameCount) << c.name;
        auto image = LoadImage(path);
        ASSERT_TRUE(image) << c.name;
        EXPECT_EQ(image->GetFrameCount(), static_cast<int>(c.frameCount)) << c.name;
    }
}

// Encoders write the codestream's own signedness and precision wrongly often enough; the data set
// decides what the bits mean.
TEST(Jpeg2000, DataSetDecidesWhenTheCodestreamDisagrees) {
    CTestFolder folder;
    // rawFormat is opj_compress's -F description of raw input (width, height, components, bit
    // depth, u or s), which sets the codestream's signedness and precision apart from the data
    // set.
    struct Case {
        const char* name;
        CSyntheticImage desc;  // what the data set says, and the values it means
        const char* rawFormat; // what the codestream says
    } cases[] = {
        {"signed data set, unsigned codestream", Image(33, 20, 16, 16, true), "33,20,1,16,u"},
        {"unsigned data set, signed codestream", Image(33, 20, 16, 16, false), "33,20,1,16,s"},
        {"12 bits stored, 16-bit codestream", Image(33, 20, 16, 12, false), "33,20,1,16,u"},
        {"signed 12 bits stored, 16-bit codestream", Image(33, 20, 16, 12, true), "33,20,1,16,s"},
    };
    for (const auto& c : cases) {
        const std::string raw = WriteRaw16(c.desc, folder.File("in.rawl"));
        const std::string codestream =
            OpjCompress(raw, folder.File("out.j2k"), std::string("-F ") + c.rawFormat);
        ASSERT_FALSE(codestream.empty()) << c.name;
        const std::string path = folder.File("mismatch.dcm");
        ASSERT_TRUE(SaveWrapped(c.desc, "MONOCHROME2", EXS_JPEG2000LosslessOnly, {codestream}, path))
            << c.name;
        const TDecoded decoded = DecodeFile(path);
        ASSERT_TRUE(decoded.ok) << c.name;
        // The expected values are the data set's: a signed source of −1 is written as FF FF, which
        // an unsigned codestream calls 65535, yet it must decode to −1.
        EXPECT_EQ(decoded.samples, SourceSamples(c.desc)) << c.name;
    }
}

// No Debian tool writes High-Throughput DICOM files; OpenJPH's ojph_compress writes the codestreams.
// Signed samples are left out: OpenJPH 0.9 codes negative values in a way other decoders do not read.
// Lossy files are compared with what OpenJPH's own ojph_expand makes of them.
TEST(Jpeg2000, HighThroughputFilesOpen) {
    CTestFolder folder;
    const auto grey = Image(45, 31, 16, 16, false);
    const auto colour = Image(45, 31, 8, 8, false, 3);
    auto smooth = Image(45, 31, 16, 16, false);
    smooth.pixel = [](unsigned f, unsigned x, unsigned y, unsigned s) { return Smooth(f, x, y, s, 60000); };
    struct Case {
        const char* name;
        CSyntheticImage desc;
        const char* uid;
        const char* options;
        const char* photometric;
        bool lossy;
    } cases[] = {
        {"lossless grey", grey, kHtLossless, "-reversible true", "MONOCHROME2", false},
        {"lossless RPCL grey", grey, kHtLosslessRpcl, "-reversible true -prog_order RPCL", "MONOCHROME2",
         false},
        {"lossless colour", colour, kHtLossless, "-reversible true", "YBR_RCT", false},
        {"lossy grey", smooth, kHtLossy, "-qstep 0.001", "MONOCHROME2", true},
    };
    for (const auto& c : cases) {
        const std::string codestream =
            OjphCompress(WriteNetpbm(c.desc, folder.File("in")), folder.File("out.j2c"), c.options);
        ASSERT_FALSE(codestream.empty()) << c.name;
        const std::string path = folder.File("ht.dcm");
        // saveFile is asked for Lossless Only, and the High-Throughput UID is written into the
        // saved file afterwards.
        ASSERT_TRUE(SaveWrapped(c.desc, c.photometric, EXS_JPEG2000LosslessOnly, {codestream}, path))
            << c.name;
        ReplaceTransferSyntaxUid(path, c.uid);

        std::vector<int> expected = SourceSamples(c.desc);
        if (c.lossy) {
            // ojph_expand writes its decoding to reference.yuv as raw samples, read here as 16-bit
            // little-endian words, two bytes per sample; these replace the source as the expected
            // values.
            ASSERT_TRUE(RunTool("ojph_expand -i " + Quote(folder.File("out.j2c")) + " -o " +
                                Quote(folder.File("reference.yuv"))))
                << c.name;
            const std::string words = ReadBytes(folder.File("reference.yuv"));
            ASSERT_EQ(words.size(), 2 * expected.size()) << c.name;
            for (size_t i = 0; i < expected.size(); ++i)
                expected[i] = uint8_t(words[2 * i]) | uint8_t(words[2 * i + 1]) << 8;
        }
        const TDecoded decoded = DecodeFile(path);
        EXPECT_EQ(decoded.transferSyntax, c.uid) << c.name;
        ASSERT_TRUE(decoded.ok) << c.name;
        ASSERT_EQ(decoded.samples.size(), expected.size()) << c.name;
        // Irreversible decoders may round the last step differently.
        EXPECT_LE(LargestDifference(decoded.samples, expected), c.lossy ? 1 : 0) << c.name;

        auto image = LoadImage(path);
        ASSERT_TRUE(image) << c.name;
        EXPECT_TRUE(image->GetBitmap(0)) << c.name;
        // Loading the file again with DCMTK alone checks that the meta header on disk still names
        // the High-Throughput UID after DecodeFile and LoadImage.
        OFString shown;
        DcmFileFormat file;
        ASSERT_TRUE(file.loadFile(path.c_str()).good());
        file.getMetaInfo()->findAndGetOFString(DCM_TransferSyntaxUID, shown);
        EXPECT_STREQ(shown.c_str(), c.uid) << c.name << ": the meta header keeps the real syntax";
    }
}

TEST(Jpeg2000, StreamsThatEndEarlyFailCleanly) {
    CTestFolder folder;
    const auto desc = Image(48, 40, 16, 16, false);
    const std::string codestream = OpjCompress(WriteNetpbm(desc, folder.File("in")), folder.File("out.j2k"));
    // The size check keeps the cut lengths 2, 60, a quarter and a half short of the whole
    // codestream; each wrapped prefix must fail both in DecodeDataset and in LoadImage.
    ASSERT_GT(codestream.size(), 200u);
    for (size_t keep : {size_t(2), size_t(60), codestream.size() / 4, codestream.size() / 2}) {
        const std::string path = folder.File("short.dcm");
        ASSERT_TRUE(
            SaveWrapped(desc, "MONOCHROME2", EXS_JPEG2000LosslessOnly, {codestream.substr(0, keep)}, path));
        EXPECT_FALSE(DecodeFile(path).ok) << keep << " bytes";
        EXPECT_FALSE(LoadImage(path)) << keep << " bytes";
    }
    // Declared frames without fragments for them.
    auto three = desc;
    // Number of Frames says 3 while only two codestreams, one fragment each, are stored.
    three.frames = 3;
    const std::string path = folder.File("missing-frames.dcm");
    ASSERT_TRUE(SaveWrapped(three, "MONOCHROME2", EXS_JPEG2000LosslessOnly, {codestream, codestream}, path));
    EXPECT_FALSE(DecodeFile(path).ok);
    EXPECT_FALSE(LoadImage(path));
}

TEST(Jpeg2000, CodestreamsThatDoNotFitTheDataSetAreRefused) {
    CTestFolder folder;
    const auto grey = Image(48, 40, 16, 16, false);
    const auto colour = Image(48, 40, 8, 8, false, 3);
    const std::string greyStream = OpjCompress(WriteNetpbm(grey, folder.File("g")), folder.File("g.j2k"));
    const std::string colourStream = OpjCompress(WriteNetpbm(colour, folder.File("c")), folder.File("c.j2k"));
    ASSERT_FALSE(greyStream.empty());
    ASSERT_FALSE(colourStream.empty());
    auto wider = grey;
    wider.columns = 96; // the data set claims more than the codestream holds
    auto tiny = grey;
    tiny.rows = 4;
    auto greyLayoutColourStream = grey;
    greyLayoutColourStream.bitsAllocated = 8;
    greyLayoutColourStream.bitsStored = 8;
    // Built in memory and decoded with DecodeDataset, with no file: the data set claims 96 columns
    // against the codestream's 48, 4 rows against 40, or one 8-bit sample against three
    // components. Each must fail rather than return samples.
    struct Case {
        const char* name;
        CSyntheticImage desc;
        std::string codestream;
    } cases[] = {
        {"wider data set", wider, greyStream},
        {"shorter data set", tiny, greyStream},
        {"grey data set, colour codestream", greyLayoutColourStream, colourStream},
    };
    for (const auto& c : cases) {
        DcmDataset dataset;
        PutLayout(dataset, c.desc, "MONOCHROME2");
        PutFragments(dataset, EXS_JPEG2000LosslessOnly, {c.codestream}, 1, false);
        std::vector<int> samples;
        EXPECT_FALSE(DecodeDataset(dataset, samples)) << c.name;
    }
}

// Byte flips and cuts anywhere in classic and High-Throughput codestreams: every decode ends, with
// the declared frame or a failure, and nothing crashes.
TEST(Jpeg2000, MangledCodestreamsNeverCrash) {
    CTestFolder folder;
    const auto desc = Image(32, 24, 16, 16, false);
    const std::string input = WriteNetpbm(desc, folder.File("in"));
    const std::string classic = OpjCompress(input, folder.File("out.j2k"));
    const std::string jp2 = OpjCompress(input, folder.File("out.jp2"), "-I -r 5");
    const std::string highThroughput = OjphCompress(input, folder.File("out.j2c"), "-reversible true");
    for (const std::string* base : {&classic, &jp2, &highThroughput}) {
        ASSERT_GT(base->size(), 100u);
        // Seeding with the base's size makes every run repeat the same trials: 150 per base, each
        // with 1 to 6 byte flips, each XOR using 1..255 so a flipped byte changes.
        std::mt19937 random(static_cast<unsigned>(base->size()));
        for (int trial = 0; trial < 150; ++trial) {
            std::string mangled = *base;
            const int flips = 1 + static_cast<int>(random() % 6);
            for (int i = 0; i < flips; ++i) {
                // Mostly in the headers, where the sizes and counts live.
                const size_t span =
                    random() % 3 == 0 ? mangled.size() : std::min<size_t>(mangled.size(), 160);
                mangled[random() % span] ^= static_cast<char>(1 + random() % 255);
            }
            // One trial in three also cuts the stream to between 1 byte and its full length.
            if (random() % 3 == 0)
                mangled.resize(random() % mangled.size() + 1);
            DcmDataset dataset;
            PutLayout(dataset, desc, "MONOCHROME2");
            // One or two fragments, so joining fragments is exercised on mangled data too.
            PutFragments(dataset, EXS_JPEG2000LosslessOnly, {mangled}, 1 + random() % 2, false);
            std::vector<int> samples;
            // Failure is accepted; a success must give exactly the 32 × 24 = 768 samples declared.
            if (DecodeDataset(dataset, samples)) {
                EXPECT_EQ(samples.size(), size_t(desc.columns) * desc.rows) << "trial " << trial;
            }
        }
    }
}

// A JPEG 2000 source saves as the same image stored natively does.
TEST(Jpeg2000, SavedSourceMatchesASavedNativeCopy) {
    CTestFolder folder;
    // Two frames of 12 bits with a window of 2000 and 3000, stored natively and through gdcmconv
    // --j2k; each is loaded and saved with CDCMImageObject::Save to saved.dcm.
    auto desc = Image(41, 33, 16, 12, false, 1, 2);
    desc.windowCenter = "2000";
    desc.windowWidth = "3000";
    ASSERT_TRUE(WriteSyntheticImage(desc, folder.File("native.dcm")));
    const std::string path = Gdcmconv(folder, desc, "--j2k");
    ASSERT_FALSE(path.empty());
    const std::string before = ReadBytes(path);

    std::vector<std::string> shown;
    for (const std::string& source : {folder.File("native.dcm"), path}) {
        auto image = LoadImage(source);
        ASSERT_TRUE(image) << source;
        ASSERT_TRUE(image->Save(folder.WFile("saved.dcm"))) << source;
        DcmFileFormat file;
        ASSERT_TRUE(file.loadFile(folder.File("saved.dcm").c_str()).good());
        const E_TransferSyntax saved = file.getDataset()->getOriginalXfer();
        // The saved copy must be lossless JPEG (Process 14 SV1) or explicit little endian, never
        // JPEG 2000.
        EXPECT_TRUE(saved == EXS_JPEGProcess14SV1 || saved == EXS_LittleEndianExplicit)
            << DcmXfer(saved).getXferName();
        auto reloaded = LoadImage(folder.File("saved.dcm"));
        ASSERT_TRUE(reloaded) << source;
        const BitmapPtr bitmap = reloaded->GetBitmap(0);
        ASSERT_TRUE(bitmap) << source;
        // The reloaded first frame's bitmap is taken as three bytes per pixel; the two sources
        // must show identical pixels.
        shown.emplace_back(reinterpret_cast<const char*>(bitmap->GetData()),
                           size_t(bitmap->GetWidth()) * bitmap->GetHeight() * 3);
    }
    EXPECT_EQ(shown[0], shown[1]);
    // Loading and saving must not write to the JPEG 2000 source.
    EXPECT_EQ(ReadBytes(path), before) << "the source is untouched";
}

TEST(Jpeg2000, CommandLineRendersAndListsJpeg2000Files) {
    CTestFolder folder;
    const auto desc = Image(41, 33, 16, 16, false);
    const std::string classic = Gdcmconv(folder, desc, "--j2k");
    ASSERT_FALSE(classic.empty());
    // Gdcmconv always writes gdcm.dcm, so the file is renamed to classic.dcm; ht.dcm is then built
    // from an OpenJPH codestream and given the lossless High-Throughput UID.
    std::filesystem::rename(classic, folder.File("classic.dcm"));
    const std::string codestream =
        OjphCompress(WriteNetpbm(desc, folder.File("in")), folder.File("out.j2c"), "-reversible true");
    ASSERT_FALSE(codestream.empty());
    ASSERT_TRUE(
        SaveWrapped(desc, "MONOCHROME2", EXS_JPEG2000LosslessOnly, {codestream}, folder.File("ht.dcm")));
    ReplaceTransferSyntaxUid(folder.File("ht.dcm"), kHtLossless);

    for (const char* name : {"classic", "ht"}) {
        const std::string in = folder.File(std::string(name) + ".dcm");
        const std::string out = folder.File(std::string(name) + ".png");
        // Each file is rendered to PNG with -o; success needs exit status 0 and a non-empty file,
        // and the run's combined output is shown on failure.
        const CCliRun render = RunCliWords({"render", in, "-o", out});
        EXPECT_EQ(render.status, 0) << name << ": " << render.Combined();
        EXPECT_GT(std::filesystem::exists(out) ? std::filesystem::file_size(out) : 0u, 0u) << name;
    }
    // tags on the High-Throughput file must list the PixelData element.
    const CCliRun tags = RunCliWords({"tags", folder.File("ht.dcm")});
    EXPECT_EQ(tags.status, 0) << tags.Combined();
    EXPECT_NE(tags.out.find("PixelData"), std::string::npos) << tags.out;
}
