#include "imaging/DicomSupport.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <mutex>
#include <sys/resource.h>
#include <unistd.h>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcelem.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>
#include <dcmtk/dcmdata/dcrledrg.h>
#include <dcmtk/dcmdata/dcxfer.h>
#include <dcmtk/dcmjpeg/djdecode.h>
#include <dcmtk/dcmjpeg/djencode.h>
#include <dcmtk/dcmjpls/djdecode.h>
#include <dcmtk/oflog/appender.h>
#include <dcmtk/oflog/logger.h>
#include <dcmtk/oflog/oflog.h>
#include <dcmtk/oflog/spi/logevent.h>

#include "imaging/Jpeg2000Codec.h"
namespace {

std::atomic<uint64_t> decodedPixelLimit{0};

// The last error DCMTK logged on this thread, kept for the message of the failure it belongs to.
thread_local std::string lastComplaint;

// Takes the place of DCMTK's console appender: its lines would reach standard error beside, or
// instead of, our one-line messages.
class CComplaintCatcher : public dcmtk::log4cplus::Appender {
public:
    ~CComplaintCatcher() override { destructorImpl(); }
    void close() override {}

protected:
    void append(const dcmtk::log4cplus::spi::InternalLoggingEvent& event) override {
        lastComplaint = event.getMessage().c_str();
    }
};

uint64_t DefaultDecodedPixelLimit() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    uint64_t limit =
        pages > 0 && pageSize > 0 ? uint64_t(pages) * uint64_t(pageSize) / 4 : (uint64_t(1) << 30);
    struct rlimit space;
    if (::getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY)
        limit = std::min<uint64_t>(limit, uint64_t(space.rlim_cur) / 4);
    return limit;
}

std::wstring Dimensions(unsigned columns, unsigned rows) {
    return std::to_wstring(columns) + L"\u00d7" + std::to_wstring(rows);
}

// The element that holds the pixels, its name for a message, and the width of its samples when that
// is fixed by the element (Float and Double Float Pixel Data).
struct CStoredPixels {
    DcmElement* element = nullptr;
    const wchar_t* name = L"Pixel data";
    unsigned sampleBits = 0;
};

CStoredPixels FindStoredPixels(DcmItem& dataset) {
    CStoredPixels stored;
    if (dataset.findAndGetElement(DCM_PixelData, stored.element).good() && stored.element)
        return stored;
    stored.element = nullptr;
    if (dataset.findAndGetElement(DCM_FloatPixelData, stored.element).good() && stored.element)
        return {stored.element, L"Float Pixel Data", 32};
    stored.element = nullptr;
    if (dataset.findAndGetElement(DCM_DoubleFloatPixelData, stored.element).good() && stored.element)
        return {stored.element, L"Double Float Pixel Data", 64};
    return {};
}

// YBR_FULL_422 and YBR_PARTIAL_422: native pixels store one Cb and one Cr for every two pixels.
bool IsChromaSubsampled(DcmItem& dataset) {
    OFString photometric;
    if (dataset.findAndGetOFString(DCM_PhotometricInterpretation, photometric).bad())
        return false;
    while (!photometric.empty() && photometric[photometric.size() - 1] == ' ')
        photometric.erase(photometric.size() - 1);
    return photometric == "YBR_FULL_422" || photometric == "YBR_PARTIAL_422";
}

uint16_t BigEndian16(const Uint8* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

// The frame header of a JPEG stream (SOF0 to SOF15 and JPEG-LS's SOF55): its marker, lines and samples
// per line. False when none comes before the scan.
bool FindJpegFrameHeader(const Uint8* data, size_t size, Uint8& marker, unsigned& lines,
                         unsigned& samplesPerLine) {
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return false;
    size_t at = 2;
    while (at + 4 <= size) {
        if (data[at] != 0xFF)
            return false;
        const Uint8 code = data[at + 1];
        if (code == 0xFF) { // fill byte
            ++at;
            continue;
        }
        const size_t length = BigEndian16(data + at + 2);
        const bool frame =
            (code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC) || code == 0xF7;
        if (frame) {
            if (length < 8 || at + 4 + 5 > size)
                return false;
            marker = code;
            lines = BigEndian16(data + at + 5);
            samplesPerLine = BigEndian16(data + at + 7);
            return true;
        }
        if (code == 0xDA || length < 2)
            return false;
        at += 2 + length;
    }
    return false;
}

// Checks what the first JPEG frame of encapsulated pixels declares against the data set, before DCMTK's
// decoder allocates for it: the same size, and no more samples than its compressed bytes can hold
// (sequential Huffman-coded DCT spends at least 2 bits on a block of 64 samples, lossless at least a bit
// on a sample). Empty when it fits, or when the pixels are no JPEG.
std::wstring CheckJpegDeclaration(DcmElement& pixelElement, unsigned rows, unsigned columns,
                                  uint64_t samples) {
    auto* pixels = dynamic_cast<DcmPixelData*>(&pixelElement);
    if (!pixels)
        return {};
    E_TransferSyntax xfer = EXS_Unknown;
    const DcmRepresentationParameter* parameter = nullptr;
    pixels->getCurrentRepresentationKey(xfer, parameter);
    DcmPixelSequence* sequence = nullptr;
    if (!DcmXfer(xfer).isEncapsulated() ||
        pixels->getEncapsulatedRepresentation(xfer, parameter, sequence).bad() || !sequence)
        return {};
    DcmPixelItem* fragment = nullptr;
    Uint8* data = nullptr;
    if (sequence->getItem(fragment, 1).bad() || !fragment || fragment->getUint8Array(data).bad() || !data)
        return {};
    Uint8 marker = 0;
    unsigned lines = 0, samplesPerLine = 0;
    if (!FindJpegFrameHeader(data, fragment->getLength(), marker, lines, samplesPerLine))
        return {};
    const std::wstring declares = L"JPEG declares " + Dimensions(samplesPerLine, lines) + L" pixels";
    // DICOM's Rows may be taken from the data set when the frame header leaves it 0 (DNL).
    if (samplesPerLine != columns || (lines != rows && lines != 0))
        return declares + L" in a " + Dimensions(columns, rows) + L" image";
    unsigned perByte = 0;
    if (marker == 0xC0 || marker == 0xC1)
        perByte = 512; // 64 samples in 2 bits, twice over for subsampled colour
    else if (marker == 0xC3)
        perByte = 8;
    const uint64_t compressed = sequence->getLength(xfer, EET_UndefinedLength);
    if (perByte != 0 && samples / perByte > compressed)
        return declares + L", more than its " + FormatByteCount(compressed) + L" of data can hold";
    return {};
}

} // namespace

void InitDicomSupport() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Asking for a logger first makes DCMTK set up its default console output, replaced here.
        OFLog::getLogger("dcmtk.dcmdata");
        dcmtk::log4cplus::Logger root = dcmtk::log4cplus::Logger::getRoot();
        root.removeAllAppenders();
        root.addAppender(dcmtk::log4cplus::SharedAppenderPtr(new CComplaintCatcher));
        root.setLogLevel(dcmtk::log4cplus::ERROR_LOG_LEVEL);
        DcmRLEDecoderRegistration::registerCodecs();
        DJDecoderRegistration::registerCodecs();
        DJLSDecoderRegistration::registerCodecs();
        CJpeg2000Codec::Register();
        DJEncoderRegistration::registerCodecs();
    });
}

std::string TakeDicomComplaint() {
    std::string complaint;
    complaint.swap(lastComplaint);
    return complaint;
}

uint64_t GetDecodedPixelLimit() {
    const uint64_t limit = decodedPixelLimit.load();
    return limit ? limit : DefaultDecodedPixelLimit();
}

void SetDecodedPixelLimit(uint64_t bytes) {
    decodedPixelLimit.store(bytes);
}

std::wstring FormatByteCount(uint64_t bytes) {
    static const wchar_t* const units[] = {L"KB", L"MB", L"GB", L"TB"};
    if (bytes < 1024)
        return std::to_wstring(bytes) + (bytes == 1 ? L" byte" : L" bytes");
    double value = static_cast<double>(bytes) / 1024;
    size_t unit = 0;
    while (value >= 1024 && unit + 1 < std::size(units)) {
        value /= 1024;
        ++unit;
    }
    // Rounded up, so that a size just over a bound never reads as the bound.
    wchar_t text[32];
    const double rounded = value < 10 ? std::ceil(value * 10) / 10 : std::ceil(value);
    std::swprintf(text, std::size(text), value < 10 ? L"%.1f %ls" : L"%.0f %ls", rounded, units[unit]);
    std::wstring result = text;
    const auto point = result.find(L".0 ");
    if (point != std::wstring::npos)
        result.erase(point, 2);
    return result;
}

std::string DecimalString(double value) {
    char text[32];
    for (int digits = 10; digits > 1; --digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, value);
        if (std::strlen(text) <= 16)
            break;
    }
    return text;
}

std::wstring CheckPixelGeometry(DcmItem& dataset, bool encapsulated, unsigned long& frameLimit) {
    frameLimit = 0;
    const CStoredPixels stored = FindStoredPixels(dataset);
    if (!stored.element)
        return L"No pixel data";
    Uint16 rows = 0, columns = 0, samples = 1, bitsAllocated = 0;
    if (dataset.findAndGetUint16(DCM_Rows, rows).bad() ||
        dataset.findAndGetUint16(DCM_Columns, columns).bad() ||
        (dataset.findAndGetUint16(DCM_BitsAllocated, bitsAllocated).bad() && stored.sampleBits == 0))
        return L"Rows, Columns or Bits Allocated is missing";
    dataset.findAndGetUint16(DCM_SamplesPerPixel, samples);
    if (rows == 0 || columns == 0)
        return L"The image declares no pixels (" + Dimensions(columns, rows) + L")";
    // Float samples have the width of their element, whatever Bits Allocated says.
    const unsigned sampleBits = stored.sampleBits ? stored.sampleBits : bitsAllocated;
    if (sampleBits == 0 || (sampleBits > 32 && stored.sampleBits == 0))
        return L"Bits Allocated " + std::to_wstring(bitsAllocated) + L" is not supported";
    if (samples == 0 || samples > 4)
        return L"Samples per Pixel " + std::to_wstring(samples) + L" is not supported";
    Sint32 declaredFrames = 1;
    if (dataset.findAndGetSint32(DCM_NumberOfFrames, declaredFrames).bad() || declaredFrames < 1)
        declaredFrames = 1;

    const uint64_t pixelsPerFrame = uint64_t(rows) * columns;
    // Two pixels of a 4:2:2 row share one pair of chroma samples: four samples per pair.
    const unsigned storedSamples = samples == 3 && IsChromaSubsampled(dataset) ? 2 : samples;
    // Samples are packed without gaps, across rows and frames (1-bit data does not start each frame
    // on a byte); the element is one byte longer when that leaves it odd.
    const uint64_t storedBitsPerFrame = pixelsPerFrame * storedSamples * sampleBits;
    // The renderer keeps each sample in 1, 2 or 4 bytes whatever is stored, 1-bit samples included.
    const uint64_t decodedBytesPerFrame = pixelsPerFrame * samples *
                                          (sampleBits <= 8    ? 1
                                           : sampleBits <= 16 ? 2
                                                              : 4);

    uint64_t frames = static_cast<uint64_t>(declaredFrames);
    if (!encapsulated || stored.sampleBits) {
        // Native pixels are in the file: render only the frames that are really there.
        const uint64_t length = stored.element->getLength();
        const uint64_t present = length * 8 / storedBitsPerFrame;
        if (present == 0)
            return std::wstring(stored.name) + L" holds " + FormatByteCount(length) + L", " +
                   Dimensions(columns, rows) + L"\u00d7" + std::to_wstring(storedSamples * sampleBits) +
                   L" bits need " + FormatByteCount((storedBitsPerFrame + 7) / 8);
        if (present < frames)
            frames = present;
        if (frames != static_cast<uint64_t>(declaredFrames))
            frameLimit = static_cast<unsigned long>(frames);
    }
    if (stored.sampleBits)
        return std::wstring(stored.name) + L" cannot be shown: the renderer takes integer samples only";
    const uint64_t limit = GetDecodedPixelLimit();
    if (encapsulated && decodedBytesPerFrame <= limit && frames <= limit / decodedBytesPerFrame) {
        const std::wstring refused = CheckJpegDeclaration(*stored.element, rows, columns, pixelsPerFrame * frames);
        if (!refused.empty())
            return refused;
    }
    if (decodedBytesPerFrame > limit || frames > limit / decodedBytesPerFrame) {
        const uint64_t total =
            frames > ~uint64_t(0) / decodedBytesPerFrame ? ~uint64_t(0) : decodedBytesPerFrame * frames;
        std::wstring what = L"A " + Dimensions(columns, rows) + L" image";
        if (frames > 1)
            what += L" of " + std::to_wstring(frames) + L" frames";
        return what + L" needs " + FormatByteCount(total) + L" decoded, more than the limit of " +
               FormatByteCount(limit);
    }
    return {};
}
