#include "imaging/Jpeg2000Codec.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcmetinf.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>
#include <dcmtk/dcmdata/dcstack.h>
#include <dcmtk/dcmdata/dcswap.h>
#include <dcmtk/dcmdata/dcvrobow.h>
#include <openjpeg.h>

#include "imaging/DicomSupport.h"

namespace {

const char* const kHighThroughputUids[] = {
    "1.2.840.10008.1.2.4.201", // lossless
    "1.2.840.10008.1.2.4.202", // lossless, RPCL progression
    "1.2.840.10008.1.2.4.203", // lossy or lossless
};

bool IsHighThroughputUid(const char* uid) {
    return uid && std::any_of(std::begin(kHighThroughputUids), std::end(kHighThroughputUids),
                              [uid](const char* known) { return std::strcmp(uid, known) == 0; });
}

bool IsJpeg2000Syntax(E_TransferSyntax xfer) {
    if (xfer == EXS_JPEG2000LosslessOnly || xfer == EXS_JPEG2000)
        return true;
    // DCMTK versions that list the High-Throughput syntaxes have enumerators we cannot name here.
    return xfer != EXS_Unknown && IsHighThroughputUid(DcmXfer(xfer).getXferID());
}

class CJpeg2000CodecParameter : public DcmCodecParameter {
public:
    DcmCodecParameter* clone() const override { return new CJpeg2000CodecParameter(*this); }
    const char* className() const override { return "CJpeg2000CodecParameter"; }
};

// The pixel layout the data set declares; decoded frames must fill it exactly.
struct TImageLayout {
    Uint16 rows = 0;
    Uint16 columns = 0;
    Uint16 samples = 0;
    Uint16 bitsAllocated = 0;
    Uint32 frames = 1;
    OFString photometric;

    size_t BytesPerSample() const { return bitsAllocated / 8; }
    size_t Pixels() const { return size_t(rows) * columns; }
    uint64_t FrameBytes() const { return uint64_t(Pixels()) * samples * BytesPerSample(); }
};

OFCondition ReadLayout(DcmItem& dataset, TImageLayout& layout) {
    if (dataset.findAndGetUint16(DCM_Rows, layout.rows).bad() ||
        dataset.findAndGetUint16(DCM_Columns, layout.columns).bad() ||
        dataset.findAndGetUint16(DCM_SamplesPerPixel, layout.samples).bad() ||
        dataset.findAndGetUint16(DCM_BitsAllocated, layout.bitsAllocated).bad())
        return EC_MissingAttribute;
    Sint32 frames = 1;
    if (dataset.findAndGetSint32(DCM_NumberOfFrames, frames).bad() || frames < 1)
        frames = 1;
    layout.frames = static_cast<Uint32>(frames);
    dataset.findAndGetOFString(DCM_PhotometricInterpretation, layout.photometric);
    const bool wholeBytes =
        layout.bitsAllocated == 8 || layout.bitsAllocated == 16 || layout.bitsAllocated == 32;
    if (layout.rows == 0 || layout.columns == 0 || layout.samples == 0 || layout.samples > 4 || !wholeBytes)
        return EC_InvalidValue;
    return EC_Normal;
}

// OpenJPEG undoes the component transform itself, so such samples come out as RGB.
OFString DecodedColourModel(const OFString& photometric, bool colourTransform) {
    if (photometric == "YBR_RCT" || photometric == "YBR_ICT" ||
        (colourTransform && photometric.compare(0, 3, "YBR") == 0))
        return "RGB";
    return photometric;
}

DcmItem* ItemHoldingPixelData(const DcmStack& pixelStack) {
    DcmStack stack(pixelStack);
    stack.pop(); // the pixel data element
    DcmObject* holder = stack.pop();
    if (!holder || (holder->ident() != EVR_dataset && holder->ident() != EVR_item))
        return nullptr;
    return static_cast<DcmItem*>(holder);
}

// ---- fragments and frames ----

struct TFragmentRange {
    unsigned long first = 0; // index in the pixel sequence; item 0 is the offset table
    unsigned long count = 0;
};

bool FragmentBytes(DcmPixelSequence& sequence, unsigned long index, const Uint8*& data, Uint32& length) {
    DcmPixelItem* item = nullptr;
    if (sequence.getItem(item, index).bad() || !item)
        return false;
    data = nullptr;
    length = item->getLength();
    if (length == 0)
        return true;
    Uint8* bytes = nullptr;
    if (item->getUint8Array(bytes).bad() || !bytes)
        return false;
    data = bytes;
    return true;
}

bool IsJp2File(const Uint8* data, size_t size) {
    static const Uint8 signature[] = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
    return size >= sizeof(signature) && std::memcmp(data, signature, sizeof(signature)) == 0;
}

bool OpensCodestream(const Uint8* data, size_t size) {
    static const Uint8 startOfCodestream[] = {0xFF, 0x4F, 0xFF, 0x51}; // SOC followed by SIZ
    return (size >= sizeof(startOfCodestream) &&
            std::memcmp(data, startOfCodestream, sizeof(startOfCodestream)) == 0) ||
           IsJp2File(data, size);
}

std::vector<TFragmentRange> RangesFromStarts(const std::vector<unsigned long>& starts, unsigned long items) {
    std::vector<TFragmentRange> ranges;
    for (size_t f = 0; f < starts.size(); ++f) {
        const unsigned long end = f + 1 < starts.size() ? starts[f + 1] : items;
        ranges.push_back({starts[f], end - starts[f]});
    }
    return ranges;
}

// The frames' first fragments from the Basic Offset Table, when it holds one increasing offset per
// frame and each offset lands on the start of a fragment.
bool StartsFromOffsetTable(DcmPixelSequence& sequence, Uint32 frames, std::vector<unsigned long>& starts) {
    const Uint8* table = nullptr;
    Uint32 length = 0;
    if (!FragmentBytes(sequence, 0, table, length) || length != 4ull * frames || !table)
        return false;
    std::vector<uint64_t> offsets(frames);
    for (Uint32 f = 0; f < frames; ++f) {
        const Uint8* p = table + 4 * f; // always little endian in the file
        offsets[f] = uint64_t(p[0]) | uint64_t(p[1]) << 8 | uint64_t(p[2]) << 16 | uint64_t(p[3]) << 24;
        if (f > 0 && offsets[f] <= offsets[f - 1])
            return false;
    }
    starts.clear();
    uint64_t position = 0;
    const unsigned long items = sequence.card();
    for (unsigned long i = 1; i < items && starts.size() < frames; ++i) {
        if (offsets[starts.size()] == position)
            starts.push_back(i);
        DcmPixelItem* item = nullptr;
        if (sequence.getItem(item, i).bad() || !item)
            return false;
        position += uint64_t(item->getLength()) + 8; // the item's tag and length come first
    }
    return starts.size() == frames && starts[0] == 1;
}

// Which fragments hold each frame: one each when there are as many as frames; all for a single
// frame; else the offset table, or without a usable one, the fragments that open a codestream.
bool LocateFrames(DcmPixelSequence& sequence, Uint32 frames, std::vector<TFragmentRange>& ranges) {
    const unsigned long items = sequence.card();
    if (items < 2 || frames == 0)
        return false;
    const unsigned long fragments = items - 1;
    std::vector<unsigned long> starts;
    if (fragments == frames) {
        for (unsigned long i = 1; i < items; ++i)
            starts.push_back(i);
    } else if (frames == 1) {
        starts.push_back(1);
    } else if (fragments < frames) {
        return false; // frames are missing
    } else if (!StartsFromOffsetTable(sequence, frames, starts)) {
        starts.clear();
        for (unsigned long i = 1; i < items; ++i) {
            const Uint8* data = nullptr;
            Uint32 length = 0;
            if (!FragmentBytes(sequence, i, data, length))
                return false;
            if (data && OpensCodestream(data, length))
                starts.push_back(i);
        }
        if (starts.size() != frames || starts[0] != 1)
            return false;
    }
    ranges = RangesFromStarts(starts, items);
    return true;
}

// The bytes of one frame: the fragment itself when there is one, else the fragments joined.
bool FrameBytes(DcmPixelSequence& sequence, const TFragmentRange& range, std::vector<Uint8>& joined,
                const Uint8*& data, size_t& size) {
    if (range.count == 1) {
        Uint32 length = 0;
        if (!FragmentBytes(sequence, range.first, data, length))
            return false;
        size = length;
        return true;
    }
    joined.clear();
    for (unsigned long i = range.first; i < range.first + range.count; ++i) {
        const Uint8* part = nullptr;
        Uint32 length = 0;
        if (!FragmentBytes(sequence, i, part, length))
            return false;
        if (part)
            joined.insert(joined.end(), part, part + length);
    }
    data = joined.data();
    size = joined.size();
    return true;
}

// ---- OpenJPEG ----

// A read-only stream over bytes in memory: OpenJPEG never reads or seeks outside them.
struct TMemoryReader {
    const Uint8* data;
    size_t size;
    size_t position;
};

OPJ_SIZE_T ReadMemory(void* buffer, OPJ_SIZE_T count, void* user) {
    auto* reader = static_cast<TMemoryReader*>(user);
    if (reader->position >= reader->size)
        return static_cast<OPJ_SIZE_T>(-1);
    const size_t n = std::min<size_t>(count, reader->size - reader->position);
    std::memcpy(buffer, reader->data + reader->position, n);
    reader->position += n;
    return n;
}

// All or nothing: a partial skip would make OpenJPEG ask again for ever.
OPJ_OFF_T SkipMemory(OPJ_OFF_T count, void* user) {
    auto* reader = static_cast<TMemoryReader*>(user);
    const OPJ_OFF_T target = static_cast<OPJ_OFF_T>(reader->position) + count;
    if (target < 0 || static_cast<uint64_t>(target) > reader->size)
        return -1;
    reader->position = static_cast<size_t>(target);
    return count;
}

OPJ_BOOL SeekMemory(OPJ_OFF_T offset, void* user) {
    auto* reader = static_cast<TMemoryReader*>(user);
    if (offset < 0 || static_cast<uint64_t>(offset) > reader->size)
        return OPJ_FALSE;
    reader->position = static_cast<size_t>(offset);
    return OPJ_TRUE;
}

void Quiet(const char*, void*) {}

struct TCodecDeleter {
    void operator()(opj_codec_t* codec) const { opj_destroy_codec(codec); }
};
struct TStreamDeleter {
    void operator()(opj_stream_t* stream) const { opj_stream_destroy(stream); }
};
struct TImageDeleter {
    void operator()(opj_image_t* image) const { opj_image_destroy(image); }
};

int DecoderThreads() {
    static const int threads = opj_has_thread_support()
                                   ? static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u))
                                   : 1;
    return threads;
}

bool FitsLayout(const opj_image_t& image, const TImageLayout& layout) {
    if (image.numcomps != layout.samples || !image.comps)
        return false;
    for (OPJ_UINT32 c = 0; c < image.numcomps; ++c) {
        const opj_image_comp_t& comp = image.comps[c];
        if (comp.w != layout.columns || comp.h != layout.rows || comp.dx != 1 || comp.dy != 1 ||
            comp.prec == 0 || comp.prec > 32)
            return false;
    }
    return true;
}

// Interleaves the decoded components into samples of the data set's width. The data set is trusted
// over the codestream, as other readers do: each value keeps its low bits as they are, so Pixel
// Representation and Bits Stored decide what they mean even where the codestream's own signedness
// or precision says otherwise (encoders often write them wrongly; the data set is what was checked).
template <typename T> void Interleave(const opj_image_t& image, size_t pixels, T* out) {
    const OPJ_UINT32 samples = image.numcomps;
    for (OPJ_UINT32 c = 0; c < samples; ++c) {
        const OPJ_INT32* in = image.comps[c].data;
        T* target = out + c;
        for (size_t i = 0; i < pixels; ++i, target += samples)
            *target = static_cast<T>(static_cast<uint32_t>(in[i]));
    }
}

uint32_t BigEndian32(const Uint8* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// Whether the codestream's size marker declares the data set's image, read before OpenJPEG sees it:
// its header read allocates what the marker claims (tiles and components) before any check of ours.
// A wrapper whose codestream does not start within the first bytes is left to OpenJPEG's own checks.
bool SizeMarkerFits(const Uint8* data, size_t size, const TImageLayout& layout) {
    static const Uint8 start[4] = {0xFF, 0x4F, 0xFF, 0x51};
    const size_t window = std::min<size_t>(size, 65536);
    const Uint8* found = std::search(data, data + window, start, start + 4);
    if (found == data + window)
        return !(size >= 2 && data[0] == 0xFF && data[1] == 0x4F); // a bare codestream must have one
    const size_t at = static_cast<size_t>(found - data) + 4;
    // Lsiz, Rsiz, Xsiz, Ysiz, XOsiz, YOsiz, XTsiz, YTsiz, XTOsiz, YTOsiz, Csiz.
    if (size < at + 38)
        return false;
    const Uint8* p = data + at + 4;
    const uint64_t xsiz = BigEndian32(p), ysiz = BigEndian32(p + 4), xo = BigEndian32(p + 8),
                   yo = BigEndian32(p + 12), xt = BigEndian32(p + 16), yt = BigEndian32(p + 20),
                   xto = BigEndian32(p + 24), yto = BigEndian32(p + 28);
    const unsigned components = (unsigned(p[32]) << 8) | p[33];
    if (xsiz <= xo || ysiz <= yo || xt == 0 || yt == 0 || xto > xo || yto > yo)
        return false;
    if (xsiz - xo != layout.columns || ysiz - yo != layout.rows || components != layout.samples)
        return false;
    // OpenJPEG keeps a record for every tile: no more tiles than pixels.
    const uint64_t tiles = ((xsiz - xto + xt - 1) / xt) * ((ysiz - yto + yt - 1) / yt);
    return tiles <= uint64_t(layout.Pixels());
}

// Decodes one codestream (raw or in a JP2 wrapper) into `out`, which holds one frame of `layout`;
// with `out` null only the header is read. `colourTransform` tells whether the codestream
// carried the component transform, which OpenJPEG has then undone.
OFCondition DecodeCodestream(const Uint8* data, size_t size, const TImageLayout& layout, void* out,
                             bool& colourTransform) {
    colourTransform = false;
    if (!data || size < 4 || !SizeMarkerFits(data, size, layout))
        return EC_CorruptedData;
    std::unique_ptr<opj_codec_t, TCodecDeleter> codec(
        opj_create_decompress(IsJp2File(data, size) ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
    if (!codec)
        return EC_MemoryExhausted;
    opj_set_info_handler(codec.get(), Quiet, nullptr);
    opj_set_warning_handler(codec.get(), Quiet, nullptr);
    opj_set_error_handler(codec.get(), Quiet, nullptr);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    if (!opj_setup_decoder(codec.get(), &parameters))
        return EC_IllegalCall;
    // A stream that ends early fails instead of showing an image with detail silently missing.
    opj_decoder_set_strict_mode(codec.get(), OPJ_TRUE);
    opj_codec_set_threads(codec.get(), DecoderThreads());

    TMemoryReader reader{data, size, 0};
    std::unique_ptr<opj_stream_t, TStreamDeleter> stream(opj_stream_create(size, OPJ_TRUE));
    if (!stream)
        return EC_MemoryExhausted;
    opj_stream_set_user_data(stream.get(), &reader, nullptr);
    opj_stream_set_user_data_length(stream.get(), size);
    opj_stream_set_read_function(stream.get(), ReadMemory);
    opj_stream_set_skip_function(stream.get(), SkipMemory);
    opj_stream_set_seek_function(stream.get(), SeekMemory);

    opj_image_t* header = nullptr;
    const bool headerRead = opj_read_header(stream.get(), codec.get(), &header);
    std::unique_ptr<opj_image_t, TImageDeleter> image(header);
    // The size check comes before decoding, so a codestream cannot make us allocate what it claims.
    if (!headerRead || !image || !FitsLayout(*image, layout))
        return EC_CorruptedData;
    if (opj_codestream_info_v2_t* info = opj_get_cstr_info(codec.get())) {
        colourTransform = info->m_default_tile_info.mct != 0 && image->numcomps >= 3;
        opj_destroy_cstr_info(&info);
    }
    if (!out)
        return EC_Normal;

    if (!opj_decode(codec.get(), stream.get(), image.get()) || !opj_end_decompress(codec.get(), stream.get()))
        return EC_CorruptedData;
    // A JP2 palette or channel definition may have changed the components while decoding.
    if (!FitsLayout(*image, layout))
        return EC_CorruptedData;
    for (OPJ_UINT32 c = 0; c < image->numcomps; ++c)
        if (!image->comps[c].data)
            return EC_CorruptedData;
    switch (layout.bitsAllocated) {
    case 8:
        Interleave(*image, layout.Pixels(), static_cast<Uint8*>(out));
        break;
    case 16:
        Interleave(*image, layout.Pixels(), static_cast<Uint16*>(out));
        break;
    default:
        Interleave(*image, layout.Pixels(), static_cast<Uint32*>(out));
        break;
    }
    return EC_Normal;
}

} // namespace

void CJpeg2000Codec::Register() {
    static std::once_flag once;
    std::call_once(once, [] {
        static CJpeg2000Codec codec;
        static CJpeg2000CodecParameter parameter;
        DcmCodecList::registerCodec(&codec, nullptr, &parameter);
    });
}

void CJpeg2000Codec::AdoptHighThroughputPixelData(DcmFileFormat& file) {
    DcmMetaInfo* meta = file.getMetaInfo();
    DcmDataset* dataset = file.getDataset();
    OFString uid;
    if (!meta || !dataset || meta->findAndGetOFString(DCM_TransferSyntaxUID, uid).bad() ||
        !IsHighThroughputUid(uid.c_str()))
        return;
    const E_TransferSyntax read = dataset->getOriginalXfer();
    if (DcmXfer(read).isEncapsulated())
        return; // this DCMTK knows the syntax
    DcmElement* element = nullptr;
    if (dataset->findAndGetElement(DCM_PixelData, element).bad() || !element ||
        element->ident() != EVR_PixelData)
        return;
    auto* pixelData = static_cast<DcmPixelData*>(element);
    DcmPixelSequence* fragments = nullptr;
    if (pixelData->getEncapsulatedRepresentation(read, nullptr, fragments).bad() || !fragments)
        return;
    const E_TransferSyntax label =
        uid == kHighThroughputUids[2] ? EXS_JPEG2000 : EXS_JPEG2000LosslessOnly; // keeps lossless as lossless
    pixelData->putOriginalRepresentation(label, nullptr, new DcmPixelSequence(*fragments));
    dataset->updateOriginalXfer();
}

OFCondition CJpeg2000Codec::decode(const DcmRepresentationParameter*, DcmPixelSequence* pixSeq,
                                   DcmPolymorphOBOW& uncompressedPixelData, const DcmCodecParameter*,
                                   const DcmStack& objStack, OFBool& removeOldRep) const {
    DcmItem* dataset = ItemHoldingPixelData(objStack);
    if (!dataset || !pixSeq)
        return EC_IllegalCall;
    TImageLayout layout;
    OFCondition status = ReadLayout(*dataset, layout);
    if (status.bad())
        return status;
    const uint64_t frameBytes = layout.FrameBytes();
    if (layout.frames > GetDecodedPixelLimit() / frameBytes)
        return EC_TooManyBytesRequested;
    const uint64_t totalBytes = frameBytes * layout.frames;
    std::vector<TFragmentRange> ranges;
    if (!LocateFrames(*pixSeq, layout.frames, ranges))
        return EC_CorruptedData;
    // The first codestream must fit the declared size before the whole image is allocated.
    std::vector<Uint8> joined;
    const Uint8* data = nullptr;
    size_t size = 0;
    bool colourTransform = false;
    if (!FrameBytes(*pixSeq, ranges[0], joined, data, size))
        return EC_CorruptedData;
    status = DecodeCodestream(data, size, layout, nullptr, colourTransform);
    if (status.bad())
        return status;

    Uint16* words = nullptr;
    const Uint32 wordCount = static_cast<Uint32>((totalBytes + 1) / 2);
    status = uncompressedPixelData.createUint16Array(wordCount, words);
    if (status.bad() || !words)
        return status.bad() ? status : EC_MemoryExhausted;
    Uint8* out = reinterpret_cast<Uint8*>(words);
    if (totalBytes & 1)
        out[totalBytes] = 0;

    for (Uint32 f = 0; f < layout.frames; ++f) {
        if (!FrameBytes(*pixSeq, ranges[f], joined, data, size))
            return EC_CorruptedData;
        bool frameTransform = false;
        status = DecodeCodestream(data, size, layout, out + f * frameBytes, frameTransform);
        if (status.bad())
            return status;
        colourTransform = colourTransform || frameTransform;
    }
    // Bytes were written into an array of words, which DCMTK keeps in the machine's byte order.
    if (layout.bitsAllocated == 8)
        swapIfNecessary(gLocalByteOrder, EBO_LittleEndian, words, wordCount * 2, sizeof(Uint16));

    const OFString model = DecodedColourModel(layout.photometric, colourTransform);
    if (model != layout.photometric) {
        dataset->putAndInsertString(DCM_PhotometricInterpretation, model.c_str());
        removeOldRep = OFTrue; // the compressed fragments no longer match the data set
    }
    if (layout.samples > 1)
        dataset->putAndInsertUint16(DCM_PlanarConfiguration, 0);
    return EC_Normal;
}

OFCondition CJpeg2000Codec::decodeFrame(const DcmRepresentationParameter*, DcmPixelSequence* fromPixSeq,
                                        const DcmCodecParameter*, DcmItem* dataset, Uint32 frameNo,
                                        Uint32& startFragment, void* buffer, Uint32 bufSize,
                                        OFString& decompressedColorModel) const {
    if (!dataset || !fromPixSeq || !buffer)
        return EC_IllegalCall;
    TImageLayout layout;
    OFCondition status = ReadLayout(*dataset, layout);
    if (status.bad())
        return status;
    if (frameNo >= layout.frames || layout.FrameBytes() > bufSize)
        return EC_IllegalCall;
    std::vector<TFragmentRange> ranges;
    if (!LocateFrames(*fromPixSeq, layout.frames, ranges))
        return EC_CorruptedData;
    std::vector<Uint8> joined;
    const Uint8* data = nullptr;
    size_t size = 0;
    if (!FrameBytes(*fromPixSeq, ranges[frameNo], joined, data, size))
        return EC_CorruptedData;
    bool colourTransform = false;
    status = DecodeCodestream(data, size, layout, buffer, colourTransform);
    if (status.bad())
        return status;
    startFragment = static_cast<Uint32>(ranges[frameNo].first + ranges[frameNo].count);
    decompressedColorModel = DecodedColourModel(layout.photometric, colourTransform);
    return EC_Normal;
}

OFCondition CJpeg2000Codec::encode(const Uint16*, const Uint32, const DcmRepresentationParameter*,
                                   DcmPixelSequence*&, const DcmCodecParameter*, DcmStack&, OFBool&) const {
    return EC_IllegalCall;
}

OFCondition CJpeg2000Codec::encode(const E_TransferSyntax, const DcmRepresentationParameter*,
                                   DcmPixelSequence*, const DcmRepresentationParameter*, DcmPixelSequence*&,
                                   const DcmCodecParameter*, DcmStack&, OFBool&) const {
    return EC_IllegalCall;
}

OFBool CJpeg2000Codec::canChangeCoding(const E_TransferSyntax oldRepType,
                                       const E_TransferSyntax newRepType) const {
    return newRepType == EXS_LittleEndianExplicit && IsJpeg2000Syntax(oldRepType);
}

OFCondition CJpeg2000Codec::determineDecompressedColorModel(const DcmRepresentationParameter*,
                                                            DcmPixelSequence* fromPixSeq,
                                                            const DcmCodecParameter*, DcmItem* dataset,
                                                            OFString& decompressedColorModel) const {
    if (!dataset || !fromPixSeq)
        return EC_IllegalCall;
    TImageLayout layout;
    OFCondition status = ReadLayout(*dataset, layout);
    if (status.bad())
        return status;
    std::vector<TFragmentRange> ranges;
    std::vector<Uint8> joined;
    const Uint8* data = nullptr;
    size_t size = 0;
    if (!LocateFrames(*fromPixSeq, layout.frames, ranges) ||
        !FrameBytes(*fromPixSeq, ranges[0], joined, data, size))
        return EC_CorruptedData;
    bool colourTransform = false;
    status = DecodeCodestream(data, size, layout, nullptr, colourTransform);
    if (status.bad())
        return status;
    decompressedColorModel = DecodedColourModel(layout.photometric, colourTransform);
    return EC_Normal;
}
