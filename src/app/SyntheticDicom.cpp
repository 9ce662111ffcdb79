/*
 * Generates DICOM test files. WriteSyntheticImage turns a CSyntheticImage into a DCMTK data set,
 * fills its pixels, lets DCMTK compress them for an encapsulated syntax and writes the file. The
 * malformed variants build on it: they write a plain file, read its bytes back and find where the
 * data set starts from the meta group length at bytes 140 to 143. They then splice in hand-encoded
 * little-endian elements and rewrite the whole file. The deflated writers assemble a meta header
 * and a raw deflate stream by hand, and the codestream and PNG writers emit headers declaring a
 * size far beyond the bytes that follow.
 */
#include "app/SyntheticDicom.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <mutex>
#include <vector>

#include <zlib.h>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>
#include <dcmtk/dcmdata/dcrleerg.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmjpeg/djencode.h>
#include <dcmtk/dcmjpeg/djrplol.h>
#include <dcmtk/dcmjpls/djencode.h>

#include "imaging/DicomFileWriter.h"
#include "imaging/DicomSupport.h"
#include "util/FileSystem.h"
#include "util/Utf8.h"

namespace {

// DCMTK's RLE and JPEG-LS encoders must be registered before chooseRepresentation can find them;
// call_once makes this happen once even when several threads write files.
void RegisterEncoders() {
    static std::once_flag once;
    std::call_once(once, [] {
        InitDicomSupport();
        DcmRLEEncoderRegistration::registerCodecs();
        DJLSEncoderRegistration::registerCodecs();
    });
}

// The returned pointer points into buffer, so it is copied into the std::string before the buffer
// goes out of scope.
std::string NewUid() {
    char buffer[100];
    return dcmGenerateUniqueIdentifier(buffer, SITE_INSTANCE_UID_ROOT);
}

// Empty values leave the element out entirely instead of writing a zero-length one.
void PutText(DcmDataset& dataset, const DcmTagKey& tag, const std::string& value) {
    if (!value.empty())
        dataset.putAndInsertString(tag, value.c_str());
}

// Low byte first: 0x1140 becomes the bytes 0x40, 0x11.
void Append16(std::string& out, uint16_t value) {
    out.push_back(static_cast<char>(value & 0xff));
    out.push_back(static_cast<char>(value >> 8));
}

void Append32(std::string& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((value >> shift) & 0xff));
}

// The header of the sequence (0008,1140) or of an item, little endian.
std::string SequenceHeader(bool explicitVR, uint32_t length) {
    std::string out;
    Append16(out, 0x0008);
    Append16(out, 0x1140);
    // Explicit VR adds "SQ" and two reserved zero bytes before the 32-bit length, so the header is
    // 12 bytes, against 8 bytes in implicit VR.
    if (explicitVR) {
        out += "SQ";
        Append16(out, 0);
    }
    Append32(out, length);
    return out;
}

// Always 8 bytes: group FFFE, the element (E000 item, E00D item end, E0DD sequence end as used
// here), then a 32-bit length.
std::string ItemTag(uint16_t element, uint32_t length) {
    std::string out;
    Append16(out, 0xFFFE);
    Append16(out, element);
    Append32(out, length);
    return out;
}

} // namespace

bool WriteSyntheticImage(const CSyntheticImage& desc, const std::string& path) {
    RegisterEncoders();
    DcmFileFormat file;
    DcmDataset& ds = *file.getDataset();

    PutText(ds, DCM_SpecificCharacterSet, desc.specificCharacterSet);
    PutText(ds, DCM_SOPClassUID, desc.sopClassUid);
    // A new instance UID on every call, so two files written from the same description never share
    // one.
    PutText(ds, DCM_SOPInstanceUID, NewUid());
    PutText(ds, DCM_PatientName, desc.patientName);
    PutText(ds, DCM_PatientID, desc.patientId);
    PutText(ds, DCM_PatientBirthDate, desc.patientBirthDate);
    PutText(ds, DCM_PatientSex, desc.patientSex);
    PutText(ds, DCM_PatientAge, desc.patientAge);
    PutText(ds, DCM_StudyInstanceUID, desc.studyInstanceUid.empty() ? NewUid() : desc.studyInstanceUid);
    PutText(ds, DCM_StudyID, desc.studyId);
    PutText(ds, DCM_StudyDate, desc.studyDate);
    PutText(ds, DCM_StudyTime, desc.studyTime);
    PutText(ds, DCM_StudyDescription, desc.studyDescription);
    PutText(ds, DCM_Modality, desc.modality);
    PutText(ds, DCM_SeriesInstanceUID, desc.seriesInstanceUid.empty() ? NewUid() : desc.seriesInstanceUid);
    PutText(ds, DCM_SeriesDescription, desc.seriesDescription);
    PutText(ds, DCM_SeriesDate, desc.seriesDate);
    PutText(ds, DCM_SeriesTime, desc.seriesTime);
    // Never empty after to_string, so the series and instance numbers are always written, negative
    // ones included (-1 gives "-1").
    PutText(ds, DCM_SeriesNumber, std::to_string(desc.seriesNumber));
    PutText(ds, DCM_InstanceNumber, std::to_string(desc.instanceNumber));
    PutText(ds, DCM_Manufacturer, desc.manufacturer);
    PutText(ds, DCM_InstitutionName, desc.institutionName);
    PutText(ds, DCM_WindowCenter, desc.windowCenter);
    PutText(ds, DCM_WindowWidth, desc.windowWidth);
    PutText(ds, DCM_PixelSpacing, desc.pixelSpacing);
    PutText(ds, DCM_ImagerPixelSpacing, desc.imagerPixelSpacing);
    PutText(ds, DCM_SliceThickness, desc.sliceThickness);
    PutText(ds, DCM_SliceLocation, desc.sliceLocation);
    PutText(ds, DCM_ImagePositionPatient, desc.imagePosition);
    PutText(ds, DCM_ImageOrientationPatient, desc.imageOrientation);
    PutText(ds, DCM_FrameOfReferenceUID, desc.frameOfReferenceUid);
    PutText(ds, DCM_SpacingBetweenSlices, desc.spacingBetweenSlices);
    PutText(ds, DCM_RescaleIntercept, desc.rescaleIntercept);
    PutText(ds, DCM_RescaleSlope, desc.rescaleSlope);

    // Anything but 3 samples becomes 1 and anything but 8 bits becomes 16: samplesPerPixel 4 gives
    // 1, bitsAllocated 12 gives 16.
    const unsigned samples = desc.samplesPerPixel == 3 ? 3 : 1;
    const unsigned bits = desc.bitsAllocated == 8 ? 8 : 16;
    const unsigned stored = desc.bitsStored ? desc.bitsStored : bits;
    std::string photometric =
        desc.photometric.empty() ? (samples == 3 ? "RGB" : "MONOCHROME2") : desc.photometric;
    ds.putAndInsertUint16(DCM_Rows, static_cast<Uint16>(desc.rows));
    ds.putAndInsertUint16(DCM_Columns, static_cast<Uint16>(desc.columns));
    ds.putAndInsertUint16(DCM_SamplesPerPixel, static_cast<Uint16>(samples));
    ds.putAndInsertString(DCM_PhotometricInterpretation, photometric.c_str());
    ds.putAndInsertUint16(DCM_BitsAllocated, static_cast<Uint16>(bits));
    ds.putAndInsertUint16(DCM_BitsStored, static_cast<Uint16>(stored));
    // High bit is one below the stored bits: 12 stored gives 11. stored is never 0 here, since 0
    // was replaced by 8 or 16.
    ds.putAndInsertUint16(DCM_HighBit, static_cast<Uint16>(stored - 1));
    ds.putAndInsertUint16(DCM_PixelRepresentation, desc.isSigned ? 1 : 0);
    // Samples are interleaved per pixel, which matches the loops below, where s is innermost.
    if (samples == 3)
        ds.putAndInsertUint16(DCM_PlanarConfiguration, 0);
    // Frames 0 and 1 both produce one frame with no Number of Frames element.
    if (desc.frames > 1)
        ds.putAndInsertString(DCM_NumberOfFrames, std::to_string(desc.frames).c_str());

    // The default ramp for f=0, x=3, y=2 gives 5 for sample 0 and 55 for sample 1, modulo 256, so
    // 16-bit images also stay within 0..255.
    auto value = [&desc](unsigned f, unsigned x, unsigned y, unsigned s) {
        return desc.pixel ? desc.pixel(f, x, y, s) : static_cast<int>((x + y + f * 7 + s * 50) % 256);
    };
    const size_t count = size_t(desc.rows) * desc.columns * samples * std::max(1u, desc.frames);
    const unsigned frames = std::max(1u, desc.frames);
    if (bits == 8) {
        std::vector<Uint8> data;
        data.reserve(count + 1);
        for (unsigned f = 0; f < frames; ++f)
            for (unsigned y = 0; y < desc.rows; ++y)
                for (unsigned x = 0; x < desc.columns; ++x)
                    for (unsigned s = 0; s < samples; ++s)
                        data.push_back(static_cast<Uint8>(value(f, x, y, s)));
        // DICOM values must have even length, so an odd byte count gets one zero: 3x3 grey gives 9
        // bytes, padded to 10, which is why one extra byte is reserved.
        if (data.size() % 2)
            data.push_back(0);
        ds.putAndInsertUint8Array(DCM_PixelData, data.data(), static_cast<unsigned long>(data.size()));
    } else {
        std::vector<Uint16> data;
        data.reserve(count);
        for (unsigned f = 0; f < frames; ++f)
            for (unsigned y = 0; y < desc.rows; ++y)
                for (unsigned x = 0; x < desc.columns; ++x)
                    for (unsigned s = 0; s < samples; ++s)
                        data.push_back(static_cast<Uint16>(value(f, x, y, s)));
        // Negative values wrap in the cast: -1 is stored as 65535, which reads back as -1 when
        // PixelRepresentation is 1.
        ds.putAndInsertUint16Array(DCM_PixelData, data.data(), static_cast<unsigned long>(data.size()));
    }

    const E_TransferSyntax xfer = desc.transferSyntax;
    // Native syntaxes are written as built. For encapsulated ones DCMTK compresses the native
    // pixels. JPEG lossless process 14 gets explicit lossless parameters (1, 0), and the others
    // take the codec defaults. A failure returns before any file is written.
    if (DcmXfer(xfer).isEncapsulated()) {
        DJ_RPLossless lossless(1, 0);
        const DcmRepresentationParameter* parameters =
            (xfer == EXS_JPEGProcess14SV1 || xfer == EXS_JPEGProcess14) ? &lossless : nullptr;
        if (ds.chooseRepresentation(xfer, parameters).bad() || !ds.canWriteXfer(xfer))
            return false;
    }
    // Through a temporary file: a full disk leaves no truncated file under the name.
    return WriteDicomFile(file, PathToWide(path), xfer) == 0;
}

bool WriteNestedSequenceImage(const CSyntheticImage& desc, const std::string& path, unsigned depth,
                              bool definedLength, bool closed) {
    // The plain image is written first, in desc's own transfer syntax, and its bytes are read back
    // to be patched.
    if (!WriteSyntheticImage(desc, path))
        return false;
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The data set starts after the meta header, whose length (0002,0000) follows the preamble.
    if (bytes.size() < 144 || bytes.compare(128, 4, "DICM") != 0)
        return false;
    const auto byte = [&bytes](size_t at) { return uint32_t(static_cast<unsigned char>(bytes[at])); };
    // 128 preamble bytes, "DICM" and the 12-byte group length element make 144; the group length
    // then covers the rest of the meta header. For example, a length of 200 puts the data set at
    // 344.
    const size_t dataSet = 144 + (byte(140) | (byte(141) << 8) | (byte(142) << 16) | (byte(143) << 24));
    if (dataSet > bytes.size())
        return false;
    // Every syntax but implicit VR is encoded with explicit VR headers, compressed ones included.
    const bool explicitVR = desc.transferSyntax != EXS_LittleEndianImplicit;
    std::string nested;
    if (definedLength) {
        // Built from the inside out, each level's lengths are those of what it holds.
        for (unsigned level = 0; level < depth; ++level) {
            // Depth 2 in explicit VR: level 0 gives an empty 8-byte item inside a 12-byte header,
            // 20 bytes in all; level 1 wraps those 20 bytes into 28, then 40. Depth 0 leaves
            // nothing to insert.
            const std::string item = ItemTag(0xE000, static_cast<uint32_t>(nested.size())) + nested;
            nested = SequenceHeader(explicitVR, static_cast<uint32_t>(item.size())) + item;
        }
    } else {
        // Each level opens with an undefined-length sequence and item (20 bytes in explicit VR)
        // and closes with item and sequence delimiters (16 bytes). With closed false, the file's
        // own elements end up inside the innermost item.
        const std::string open = SequenceHeader(explicitVR, 0xFFFFFFFF) + ItemTag(0xE000, 0xFFFFFFFF);
        const std::string close = ItemTag(0xE00D, 0) + ItemTag(0xE0DD, 0);
        nested.reserve(depth * (open.size() + close.size()));
        for (unsigned level = 0; level < depth; ++level)
            nested += open;
        for (unsigned level = 0; closed && level < depth; ++level)
            nested += close;
    }
    // The insertion lands right after the meta header, which is left untouched, and the whole
    // buffer replaces the file.
    bytes.insert(dataSet, nested);
    return ReplaceFileContents(PathToWide(path), bytes) == 0;
}

namespace {

// The bytes of a file written from `desc` in explicit VR little endian, and where its data set starts.
bool ReadWrittenImage(CSyntheticImage desc, const std::string& path, std::string& bytes, size_t& dataSet) {
    // desc is taken by value, so forcing explicit VR here leaves the caller's description
    // unchanged.
    desc.transferSyntax = EXS_LittleEndianExplicit;
    if (!WriteSyntheticImage(desc, path))
        return false;
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (bytes.size() < 144 || bytes.compare(128, 4, "DICM") != 0)
        return false;
    const auto byte = [&bytes](size_t at) { return uint32_t(static_cast<unsigned char>(bytes[at])); };
    dataSet = 144 + (byte(140) | (byte(141) << 8) | (byte(142) << 16) | (byte(143) << 24));
    // A data set offset equal to the file size, meaning an empty data set, still counts as valid.
    return dataSet <= bytes.size();
}

// An explicit VR little endian element with a short or long length as its VR takes.
std::string Element(uint16_t group, uint16_t element, const char* vr, const std::string& value) {
    std::string out;
    Append16(out, group);
    Append16(out, element);
    out += vr;
    // Odd values get one pad byte, NUL for UI and a space otherwise: the 5-byte UID "1.2.3"
    // becomes 6 bytes, while an even value such as "BOMB" stays as it is.
    const std::string v =
        value.size() % 2 ? value + std::string(1, vr[0] == 'U' && vr[1] == 'I' ? '\0' : ' ') : value;
    // These VRs take two reserved bytes and a 32-bit length (a 12-byte header); all others take a
    // 16-bit length (an 8-byte header).
    if (std::string(vr) == "OB" || std::string(vr) == "SQ" || std::string(vr) == "UN") {
        Append16(out, 0);
        Append32(out, static_cast<uint32_t>(v.size()));
    } else {
        Append16(out, static_cast<uint16_t>(v.size()));
    }
    return out + v;
}

// High byte first, as the codestream and PNG headers need; only the low 16 bits of value are
// written.
void AppendBig16(std::string& out, uint32_t value) {
    out.push_back(static_cast<char>((value >> 8) & 0xff));
    out.push_back(static_cast<char>(value & 0xff));
}

void AppendBig32(std::string& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((value >> shift) & 0xff));
}

} // namespace

bool WriteMetaNestedImage(const CSyntheticImage& desc, const std::string& path, unsigned depth) {
    std::string bytes;
    size_t dataSet = 0;
    if (!ReadWrittenImage(desc, path, bytes, dataSet))
        return false;
    std::string open, close;
    // The opening is an undefined-length (0002,0100) sequence plus an undefined-length item, 20
    // bytes per level; the closing is 16 bytes per level.
    Append16(open, 0x0002);
    Append16(open, 0x0100);
    open += "SQ";
    Append16(open, 0);
    Append32(open, 0xFFFFFFFF);
    open += ItemTag(0xE000, 0xFFFFFFFF);
    close = ItemTag(0xE00D, 0) + ItemTag(0xE0DD, 0);
    std::string nested;
    nested.reserve(depth * (open.size() + close.size()));
    for (unsigned level = 0; level < depth; ++level)
        nested += open;
    for (unsigned level = 0; level < depth; ++level)
        nested += close;
    // Inserted at the end of the meta group, so the nested sequence becomes its last element.
    bytes.insert(dataSet, nested);
    // dataSet - 144 is the old group length, so the new one adds the inserted bytes: 200 with
    // depth 3 (3 x 36 bytes) becomes 308, written low byte first into bytes 140 to 143.
    const uint32_t groupLength = static_cast<uint32_t>(dataSet - 144 + nested.size());
    for (int i = 0; i < 4; ++i)
        bytes[140 + size_t(i)] = static_cast<char>((groupLength >> (8 * i)) & 0xff);
    return ReplaceFileContents(PathToWide(path), bytes) == 0;
}

bool WriteManyItemsImage(const CSyntheticImage& desc, const std::string& path, unsigned items) {
    std::string bytes;
    size_t dataSet = 0;
    if (!ReadWrittenImage(desc, path, bytes, dataSet))
        return false;
    // Always explicit, since ReadWrittenImage forced explicit VR. Items of length 0 need no item
    // delimiter, and only the undefined-length sequence is closed: 1000 items take 12 + 8000 + 8
    // bytes.
    std::string sequence = SequenceHeader(true, 0xFFFFFFFF);
    const std::string item = ItemTag(0xE000, 0);
    sequence.reserve(sequence.size() + size_t(items) * item.size() + 8);
    for (unsigned i = 0; i < items; ++i)
        sequence += item;
    sequence += ItemTag(0xE0DD, 0);
    bytes.insert(dataSet, sequence);
    return ReplaceFileContents(PathToWide(path), bytes) == 0;
}

namespace {

// A preamble and meta header naming the deflated transfer syntax.
std::string DeflatedMetaHeader(const std::string& sopClass, const std::string& sopInstance) {
    // The meta elements are the two-byte version, the SOP class and instance UIDs, and the
    // deflated transfer syntax UID.
    const std::string meta =
        Element(0x0002, 0x0001, "OB", std::string("\0\1", 2)) + Element(0x0002, 0x0002, "UI", sopClass) +
        Element(0x0002, 0x0003, "UI", sopInstance) + Element(0x0002, 0x0010, "UI", "1.2.840.10008.1.2.1.99");
    // The group length counts only the bytes after its own 12-byte element, so readers find the
    // data set at 144 plus this length, as the functions above do.
    std::string length;
    Append32(length, static_cast<uint32_t>(meta.size()));
    return std::string(128, '\0') + "DICM" + Element(0x0002, 0x0000, "UL", length) + meta;
}

} // namespace

bool WriteDeflatedCopy(const std::string& source, const std::string& path) {
    std::ifstream in(source, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A missing or unreadable source reads as empty and fails here.
    if (bytes.size() < 144 || bytes.compare(128, 4, "DICM") != 0)
        return false;
    const auto byte = [&bytes](size_t at) { return uint32_t(static_cast<unsigned char>(bytes[at])); };
    const size_t dataSet = 144 + (byte(140) | (byte(141) << 8) | (byte(142) << 16) | (byte(143) << 24));
    if (dataSet > bytes.size())
        return false;
    z_stream stream{};
    // Negative window bits give a raw deflate stream without the zlib header and checksum, which
    // is the form this transfer syntax expects.
    if (deflateInit2(&stream, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    // Sized with deflateBound, so a single Z_FINISH call can complete the stream; anything other
    // than Z_STREAM_END is a failure.
    std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size() - dataSet)), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + dataSet));
    stream.avail_in = static_cast<uInt>(bytes.size() - dataSet);
    stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&stream, Z_FINISH);
    // Trims the buffer to the bytes deflate actually produced.
    out.resize(out.size() - stream.avail_out);
    deflateEnd(&stream);
    if (status != Z_STREAM_END)
        return false;
    // The source's meta header is dropped and a new one is written with fixed UIDs, which need not
    // match those inside the deflated data set.
    return ReplaceFileContents(
               PathToWide(path),
               DeflatedMetaHeader("1.2.840.10008.5.1.4.1.1.7", "1.2.826.0.1.3680043.9.7777.99.2") + out) == 0;
}

bool WriteDeflateBomb(const std::string& path, uint64_t inflatedBytes) {
    const std::string sopClass = "1.2.840.10008.5.1.4.1.1.7";
    const std::string sopInstance = "1.2.826.0.1.3680043.9.7777.99.1";
    const std::string bytes = DeflatedMetaHeader(sopClass, sopInstance);

    // The start of the data set is plain explicit VR elements. (0009,0010) reserves the private
    // block whose elements (0009,1000) onward carry the zeros below.
    std::string head = Element(0x0008, 0x0016, "UI", sopClass) + Element(0x0008, 0x0018, "UI", sopInstance) +
                       Element(0x0010, 0x0010, "PN", "Deflate^Bomb") + Element(0x0010, 0x0020, "LO", "BOMB") +
                       Element(0x0009, 0x0010, "LO", "VELMORA TEST");
    // The value's header states its length; the zeros follow in elements of at most 2 GB.
    z_stream stream{};
    // Maximum compression and memory level; long runs of zeros shrink to a tiny fraction of their
    // size.
    if (deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    std::string out;
    std::vector<unsigned char> chunk(1 << 16);
    // Feeds input and drains output through the 64 KiB chunk. The loop repeats while the chunk
    // came back full, since more output may be pending, or while finishing input remains; with
    // Z_FINISH and no input it runs until the stream end is written.
    auto feed = [&](const unsigned char* data, size_t size, int flush) {
        stream.next_in = const_cast<unsigned char*>(data);
        stream.avail_in = static_cast<uInt>(size);
        do {
            stream.next_out = chunk.data();
            stream.avail_out = static_cast<uInt>(chunk.size());
            deflate(&stream, flush);
            out.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - stream.avail_out);
        } while (stream.avail_out == 0 || (flush == Z_FINISH && stream.avail_in > 0));
    };
    feed(reinterpret_cast<const unsigned char*>(head.data()), head.size(), Z_NO_FLUSH);
    // One mebibyte of zeros is reused as input for every value.
    const std::vector<unsigned char> zeros(1 << 20, 0);
    uint64_t left = inflatedBytes;
    uint16_t element = 0x1000;
    while (left > 0) {
        // Each value is capped at 0x7FFFFFFE and rounded down to even. For 5,000,000,001: two
        // values of 2,147,483,646, then 705,032,708, leaving 1, which yields value 0. That value
        // is written as a 2-byte element and ends the loop, so the total covers the request. With
        // 0 requested, only the opening elements are written.
        const uint32_t value = static_cast<uint32_t>(std::min<uint64_t>(left, 0x7FFFFFFE) & ~uint64_t(1));
        std::string header;
        Append16(header, 0x0009);
        // Each value gets the next element number of the private block, starting at (0009,1000).
        Append16(header, element++);
        header += "OB";
        Append16(header, 0);
        // The length field never says 0: a zero value is written as 2 zero bytes, as the loop
        // below does.
        Append32(header, value ? value : 2);
        feed(reinterpret_cast<const unsigned char*>(header.data()), header.size(), Z_NO_FLUSH);
        for (uint64_t done = 0; done < (value ? value : 2);) {
            const size_t n =
                static_cast<size_t>(std::min<uint64_t>(zeros.size(), (value ? value : 2) - done));
            feed(zeros.data(), n, Z_NO_FLUSH);
            done += n;
        }
        left = left > value ? left - value : 0;
        if (value == 0)
            break;
    }
    // Flushes what deflate still holds and writes the end of the stream.
    feed(nullptr, 0, Z_FINISH);
    deflateEnd(&stream);
    // The meta header goes uncompressed in front of the raw deflate stream, nothing after it.
    return ReplaceFileContents(PathToWide(path), bytes + out) == 0;
}

bool WriteDeclaredCodestreamImage(const CSyntheticImage& desc, const std::string& path, bool jpeg2000,
                                  uint32_t width, uint32_t height) {
    CSyntheticImage image = desc;
    // Forced to 8 bits and explicit VR for the first write.
    image.bitsAllocated = 8;
    image.transferSyntax = EXS_LittleEndianExplicit;
    // The image is written native first, then its pixels replaced by the fragment.
    CSyntheticImage small = image;
    // Written at 2x2 so the native pixels are tiny. The reloaded data set then gets the requested
    // rows and columns back, while the codestream declares width and height separately.
    small.rows = small.columns = 2;
    if (!WriteSyntheticImage(small, path))
        return false;
    DcmFileFormat file;
    if (file.loadFile(path.c_str()).bad())
        return false;
    DcmDataset* dataset = file.getDataset();
    dataset->putAndInsertUint16(DCM_Rows, static_cast<Uint16>(image.rows));
    dataset->putAndInsertUint16(DCM_Columns, static_cast<Uint16>(image.columns));
    std::string stream;
    // Taken as given, not as the 1-or-3 value WriteSyntheticImage stores in the data set.
    const unsigned samples = image.samplesPerPixel;
    if (jpeg2000) {
        stream += "\xFF\x4F\xFF\x51";
        // Segment length is 38 plus 3 per component (47 for three samples). It is followed by
        // capabilities, width, height, zero offsets, tile size, zero tile offsets, the component
        // count and 3 bytes per component.
        AppendBig16(stream, 38 + 3 * samples);
        AppendBig16(stream, 0);
        AppendBig32(stream, width);
        AppendBig32(stream, height);
        AppendBig32(stream, 0);
        AppendBig32(stream, 0);
        AppendBig32(stream, 1); // one-pixel tiles: a record for each
        AppendBig32(stream, 1);
        AppendBig32(stream, 0);
        AppendBig32(stream, 0);
        AppendBig16(stream, samples);
        for (unsigned c = 0; c < samples; ++c)
            stream += "\x07\x01\x01";
    } else {
        stream += "\xFF\xD8\xFF\xC0";
        // Segment length is 8 plus 3 per component (11 for one sample). It is followed by 8-bit
        // precision, height before width, the component count, and per component an id from 1, a
        // sampling byte and table 0.
        AppendBig16(stream, 8 + 3 * samples);
        stream += '\x08';
        AppendBig16(stream, height);
        AppendBig16(stream, width);
        stream += static_cast<char>(samples);
        for (unsigned c = 0; c < samples; ++c) {
            stream += static_cast<char>(c + 1);
            stream += "\x11";
            stream += '\0';
        }
    }
    // No coded data follows the header, only 16 zero bytes and an end marker.
    stream += std::string(16, '\0');
    stream += jpeg2000 ? "\xFF\xD9" : "\xFF\xD9";
    // Fragments must have even length.
    if (stream.size() % 2)
        stream += '\0';
    // The first item is the empty basic offset table and the second holds the codestream. Each new
    // object passes to the one it is inserted into, the data set last.
    auto* sequence = new DcmPixelSequence(DCM_PixelSequenceTag);
    sequence->insert(new DcmPixelItem(DCM_PixelItemTag));
    auto* fragment = new DcmPixelItem(DCM_PixelItemTag);
    fragment->putUint8Array(reinterpret_cast<const Uint8*>(stream.data()),
                            static_cast<unsigned long>(stream.size()));
    sequence->insert(fragment);
    const E_TransferSyntax xfer = jpeg2000 ? EXS_JPEG2000LosslessOnly : EXS_JPEGProcess1;
    auto* pixels = new DcmPixelData(DCM_PixelData);
    // Given as the original representation, so no codec runs. Insert with replace set to true
    // swaps out the 2x2 native pixel data.
    pixels->putOriginalRepresentation(xfer, nullptr, sequence);
    dataset->insert(pixels, true);
    return WriteDicomFile(file, PathToWide(path), xfer) == 0;
}

std::string DeclaredSizePng(uint32_t width, uint32_t height) {
    // Each chunk is a big-endian data length, the type, the data, and a CRC-32 over type and data.
    auto chunk = [](const char* type, const std::string& data) {
        std::string out;
        AppendBig32(out, static_cast<uint32_t>(data.size()));
        const std::string body = std::string(type, 4) + data;
        out += body;
        AppendBig32(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                                     static_cast<uInt>(body.size()))));
        return out;
    };
    std::string header;
    AppendBig32(header, width);
    AppendBig32(header, height);
    // The five bytes after width and height give 8 bits per sample, RGB colour, and zero for the
    // compression, filter and interlace methods.
    header += std::string("\x08\x02\x00\x00\x00", 5);
    // Zeros for the first rows (all of them, for a small picture), compressed.
    const std::string zeros(
        static_cast<size_t>(std::min<uint64_t>(4096, uint64_t(height) * (1 + uint64_t(width) * 3))), '\0');
    // IDAT data is a zlib stream, which is what compress produces; size comes back as the bytes
    // actually written.
    uLongf size = compressBound(static_cast<uLong>(zeros.size()));
    std::string data(size, '\0');
    compress(reinterpret_cast<Bytef*>(&data[0]), &size, reinterpret_cast<const Bytef*>(zeros.data()),
             static_cast<uLong>(zeros.size()));
    data.resize(size);
    // Signature, IHDR, IDAT and an empty IEND, in that order.
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", data) +
           chunk("IEND", std::string());
}
