#include "imaging/DicomSupport.h"

#include <mutex>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcelem.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcrledrg.h>
#include <dcmtk/dcmjpeg/djdecode.h>
#include <dcmtk/dcmjpeg/djencode.h>
#include <dcmtk/dcmjpls/djdecode.h>
#include <dcmtk/oflog/oflog.h>

#include "imaging/Jpeg2000Codec.h"

void InitDicomSupport() {
    static std::once_flag once;
    std::call_once(once, [] {
        OFLog::configure(OFLogger::FATAL_LOG_LEVEL);
        DcmRLEDecoderRegistration::registerCodecs();
        DJDecoderRegistration::registerCodecs();
        DJLSDecoderRegistration::registerCodecs();
        CJpeg2000Codec::Register();
        DJEncoderRegistration::registerCodecs();
    });
}

bool CheckPixelGeometry(DcmItem& dataset, bool encapsulated, unsigned long& frameLimit) {
    frameLimit = 0;
    Uint16 rows = 0, columns = 0, samples = 1, bitsAllocated = 0;
    if (dataset.findAndGetUint16(DCM_Rows, rows).bad() ||
        dataset.findAndGetUint16(DCM_Columns, columns).bad() ||
        dataset.findAndGetUint16(DCM_BitsAllocated, bitsAllocated).bad())
        return false;
    dataset.findAndGetUint16(DCM_SamplesPerPixel, samples);
    if (rows == 0 || columns == 0 || bitsAllocated == 0 || bitsAllocated > 32 || samples == 0 || samples > 4)
        return false;
    Sint32 declaredFrames = 1;
    if (dataset.findAndGetSint32(DCM_NumberOfFrames, declaredFrames).bad() || declaredFrames < 1)
        declaredFrames = 1;

    const uint64_t pixelsPerFrame = uint64_t(rows) * columns * samples;
    const uint64_t bytesPerFrame =
        bitsAllocated == 1 ? (pixelsPerFrame + 7) / 8 : pixelsPerFrame * ((bitsAllocated + 7) / 8);

    DcmElement* pixelData = nullptr;
    if (dataset.findAndGetElement(DCM_PixelData, pixelData).bad() || pixelData == nullptr)
        return false;

    uint64_t frames = static_cast<uint64_t>(declaredFrames);
    if (!encapsulated) {
        // Native pixels are in the file: render only the frames that are really there.
        const uint64_t length = pixelData->getLength();
        if (length == 0)
            return false;
        const uint64_t present = length / bytesPerFrame;
        if (present == 0)
            frames = 1; // a short single frame: the renderer decides what it can show
        else if (present < frames)
            frames = present;
        if (frames != static_cast<uint64_t>(declaredFrames))
            frameLimit = static_cast<unsigned long>(frames);
    }
    // Compressed pixels are decoded in one go: a tiny file must not make us allocate what it claims.
    return !encapsulated || bytesPerFrame * frames <= kMaxDecodedPixelBytes;
}
