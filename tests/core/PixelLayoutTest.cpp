#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmimage/diregist.h>
#include <dcmtk/dcmimgle/dcmimage.h>

#include "TestFolder.h"
#include "imaging/DCMImageObject.h"
#include "util/Utf8.h"

namespace {

// One layout of native pixel data: the header, and how many bytes the file holds.
struct Layout {
    const char* label;
    const char* photometric;
    Uint16 columns, rows, samples, bitsAllocated;
    int frames;
    size_t bytes;           // the length written (DCMTK pads an odd one by a byte)
    DcmTagKey element;      // Pixel Data, Float or Double Float Pixel Data
    int shownFrames;        // 0: refused
    const wchar_t* refusal; // part of the reason when refused
};

std::string WriteLayout(const CTestFolder& folder, const Layout& layout) {
    DcmFileFormat file;
    DcmDataset& dataset = *file.getDataset();
    dataset.putAndInsertString(DCM_SOPClassUID, UID_SecondaryCaptureImageStorage);
    dataset.putAndInsertString(DCM_SOPInstanceUID, "1.2.826.0.1.3680043.2.1143.77.1");
    dataset.putAndInsertString(DCM_PatientName, "Layout^Test");
    dataset.putAndInsertString(DCM_PhotometricInterpretation, layout.photometric);
    dataset.putAndInsertUint16(DCM_Columns, layout.columns);
    dataset.putAndInsertUint16(DCM_Rows, layout.rows);
    dataset.putAndInsertUint16(DCM_SamplesPerPixel, layout.samples);
    dataset.putAndInsertUint16(DCM_BitsAllocated, layout.bitsAllocated);
    const Uint16 stored = layout.bitsAllocated > 16 ? 16 : layout.bitsAllocated;
    dataset.putAndInsertUint16(DCM_BitsStored, stored);
    dataset.putAndInsertUint16(DCM_HighBit, static_cast<Uint16>(stored - 1));
    dataset.putAndInsertUint16(DCM_PixelRepresentation, 0);
    if (layout.samples > 1)
        dataset.putAndInsertUint16(DCM_PlanarConfiguration, 0);
    if (layout.frames > 1)
        dataset.putAndInsertString(DCM_NumberOfFrames, std::to_string(layout.frames).c_str());
    if (layout.samples == 1) {
        // A fixed window, so that both renderings map the values alike.
        dataset.putAndInsertString(DCM_WindowCenter, layout.bitsAllocated == 1 ? "0.5" : "100");
        dataset.putAndInsertString(DCM_WindowWidth, layout.bitsAllocated == 1 ? "1" : "200");
    }
    std::vector<Uint8> bytes(layout.bytes);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<Uint8>((i * 37 + 11) % 251);
    if (layout.element == DCM_PixelData && layout.bitsAllocated > 8)
        dataset.putAndInsertUint16Array(layout.element, reinterpret_cast<const Uint16*>(bytes.data()),
                                        static_cast<unsigned long>(bytes.size() / 2));
    else if (layout.element == DCM_PixelData)
        dataset.putAndInsertUint8Array(layout.element, bytes.data(),
                                       static_cast<unsigned long>(bytes.size()));
    else if (layout.element == DCM_FloatPixelData)
        dataset.putAndInsertFloat32Array(layout.element, reinterpret_cast<const Float32*>(bytes.data()),
                                         static_cast<unsigned long>(bytes.size() / 4));
    else
        dataset.putAndInsertFloat64Array(layout.element, reinterpret_cast<const Float64*>(bytes.data()),
                                         static_cast<unsigned long>(bytes.size() / 8));
    const std::string path = folder.File(std::string(layout.label) + ".dcm");
    EXPECT_TRUE(file.saveFile(path.c_str(), EXS_LittleEndianExplicit).good()) << layout.label;
    return path;
}

} // namespace

// Each layout's pixel data is as long as the standard makes it; the image shows the frames DCMTK
// decodes, with DCMTK's pixels. Data shorter than one frame is refused with what it holds and needs.
TEST(PixelLayout, LengthsFollowTheStandardAndShowWhatDcmtkDecodes) {
    CTestFolder folder;
    const Layout layouts[] = {
        // 8-bit grey of odd size, one frame and three: 15 and 45 bytes, written padded.
        {"grey8odd", "MONOCHROME2", 5, 3, 1, 8, 1, 15, DCM_PixelData, 1, nullptr},
        {"grey8odd3", "MONOCHROME2", 5, 3, 1, 8, 3, 45, DCM_PixelData, 3, nullptr},
        {"grey16x2", "MONOCHROME2", 4, 4, 1, 16, 2, 64, DCM_PixelData, 2, nullptr},
        // 1-bit: 75 bits for three 5x5 frames, packed across rows and frames into 10 bytes.
        {"bits5x5x3", "MONOCHROME2", 5, 5, 1, 1, 3, 10, DCM_PixelData, 3, nullptr},
        {"bits3x3", "MONOCHROME2", 3, 3, 1, 1, 1, 2, DCM_PixelData, 1, nullptr},
        {"rgb3x3x2", "RGB", 3, 3, 3, 8, 2, 54, DCM_PixelData, 2, nullptr},
        {"ybrfull", "YBR_FULL", 4, 2, 3, 8, 1, 24, DCM_PixelData, 1, nullptr},
        // 4:2:2: two bytes a pixel at 8 bits (Y Y Cb Cr for every two pixels).
        {"ybr422", "YBR_FULL_422", 100, 100, 3, 8, 1, 20000, DCM_PixelData, 1, nullptr},
        {"ybrpart422x2", "YBR_PARTIAL_422", 6, 4, 3, 8, 2, 96, DCM_PixelData, 2, nullptr},
        // A second frame cut short: the first is shown.
        {"grey16short2", "MONOCHROME2", 4, 4, 1, 16, 2, 48, DCM_PixelData, 1, nullptr},
        // Less than one frame.
        {"grey16short", "MONOCHROME2", 4, 4, 1, 16, 1, 30, DCM_PixelData, 0,
         L"Pixel data holds 30 bytes, 4\u00d74\u00d716 bits need 32 bytes"},
        {"ybr422short", "YBR_FULL_422", 4, 2, 3, 8, 1, 14, DCM_PixelData, 0,
         L"Pixel data holds 14 bytes, 4\u00d72\u00d716 bits need 16 bytes"},
        {"bitsshort", "MONOCHROME2", 5, 5, 1, 1, 1, 2, DCM_PixelData, 0,
         L"Pixel data holds 2 bytes, 5\u00d75\u00d71 bits need 4 bytes"},
        {"rgbshort", "RGB", 3, 3, 3, 8, 1, 26, DCM_PixelData, 0,
         L"Pixel data holds 26 bytes, 3\u00d73\u00d724 bits need 27 bytes"},
        // Floating-point samples: measured by their own width; DCMTK renders neither.
        {"float", "MONOCHROME2", 4, 4, 1, 32, 1, 64, DCM_FloatPixelData, 0,
         L"Float Pixel Data cannot be shown"},
        {"floatshort", "MONOCHROME2", 4, 4, 1, 32, 1, 60, DCM_FloatPixelData, 0,
         L"Float Pixel Data holds 60 bytes, 4\u00d74\u00d732 bits need 64 bytes"},
        {"double", "MONOCHROME2", 2, 2, 1, 64, 2, 64, DCM_DoubleFloatPixelData, 0,
         L"Double Float Pixel Data cannot be shown"},
        {"doubleshort", "MONOCHROME2", 2, 2, 1, 64, 1, 24, DCM_DoubleFloatPixelData, 0,
         L"Double Float Pixel Data holds 24 bytes, 2\u00d72\u00d764 bits need 32 bytes"},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.label);
        const std::string path = WriteLayout(folder, layout);
        CDCMImageObject image{PathToWide(path)};
        const bool shown = image.EnsureLoaded();
        if (layout.shownFrames == 0) {
            EXPECT_FALSE(shown);
            EXPECT_NE(image.GetLoadFailure().find(layout.refusal), std::wstring::npos)
                << WideToUtf8(image.GetLoadFailure());
            if (layout.element != DCM_PixelData) {
                DicomImage reference(path.c_str());
                EXPECT_NE(reference.getStatus(), EIS_Normal);
            }
            continue;
        }
        ASSERT_TRUE(shown) << WideToUtf8(image.GetLoadFailure());
        DicomImage reference(path.c_str(), CIF_AcrNemaCompatibility, 0,
                             static_cast<unsigned long>(layout.shownFrames));
        ASSERT_EQ(reference.getStatus(), EIS_Normal);
        ASSERT_EQ(image.GetFrameCount(), static_cast<int>(reference.getFrameCount()));
        EXPECT_EQ(image.GetFrameCount(), layout.shownFrames);
        if (reference.isMonochrome())
            reference.setWindow(0);
        for (int frame : {0, layout.shownFrames - 1}) {
            const CDisplayPixels ours = image.GetDisplayPixels(frame);
            const auto* theirs =
                static_cast<const Uint8*>(reference.getOutputData(8, static_cast<unsigned long>(frame)));
            ASSERT_NE(theirs, nullptr);
            ASSERT_EQ(ours.columns, layout.columns);
            ASSERT_EQ(ours.rows, layout.rows);
            const size_t count = size_t(ours.rows) * size_t(ours.columns) * size_t(ours.channels);
            ASSERT_EQ(ours.samples.size(), count);
            EXPECT_EQ(ours.samples, std::vector<unsigned char>(theirs, theirs + count)) << "frame " << frame;
        }
    }
}
