/*
 * Tests COverlayText, which builds the four corner text blocks shown over a DICOM image. Each test
 * writes synthetic DICOM files, loads them into CDCMImageObject and compares the resulting wide
 * strings exactly. WriteWithExtras reopens a written file with DCMTK and adds the model name,
 * referring physician, repetition and echo times that the synthetic writer has no field for. The
 * cases cover a complete record, a file lacking most attributes, which values show when given,
 * non-DICOM and null objects, and the two-decimal number format.
 */
#include <gtest/gtest.h>

#include <string>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include "DocumentTestSupport.h"
#include "TestFolder.h"
#include "app/SyntheticDicom.h"
#include "imaging/CommonImageObject.h"
#include "imaging/DCMImageObject.h"
#include "util/Utf8.h"
#include "view/OverlayText.h"

namespace {

// Writes `desc` and adds the attributes the synthetic writer has no field for; empty ones are left out.
bool WriteWithExtras(const CSyntheticImage& desc, const std::string& path, const std::string& model,
                     const std::string& referring, const std::string& repetition, const std::string& echo) {
    // The file is written first and then edited in place, so the extras sit beside whatever the
    // synthetic writer produced.
    if (!WriteSyntheticImage(desc, path))
        return false;
    DcmFileFormat file;
    if (file.loadFile(path.c_str()).bad())
        return false;
    // The pixel data is read lazily; it must be in memory before the file is overwritten.
    file.loadAllDataIntoMemory();
    DcmDataset* dataset = file.getDataset();
    const std::pair<DcmTagKey, std::string> extras[] = {{DCM_ManufacturerModelName, model},
                                                        {DCM_ReferringPhysicianName, referring},
                                                        {DCM_RepetitionTime, repetition},
                                                        {DCM_EchoTime, echo}};
    // An empty value is skipped rather than written empty, so a test can tell an absent attribute
    // from one given as zero.
    for (const auto& [tag, value] : extras)
        if (!value.empty() && dataset->putAndInsertString(tag, value.c_str()).bad())
            return false;
    // Saving in the transfer syntax the file was read with keeps the pixel encoding unchanged.
    return file.saveFile(path.c_str(), file.getDataset()->getOriginalXfer()).good();
}

} // namespace

TEST(OverlayText, FullRecordFillsAllFourBlocks) {
    CTestFolder folder;
    CSyntheticImage desc;
    desc.patientName = "Doe^John";
    desc.patientSex = "M";
    desc.patientId = "P-17";
    desc.patientBirthDate = "19700305";
    desc.modality = "MR";
    desc.institutionName = "North Clinic";
    desc.seriesDescription = "T2 axial";
    desc.seriesDate = "20130305";
    desc.seriesTime = "093015.25";
    desc.sliceThickness = "2.5";
    desc.windowCenter = "40";
    desc.windowWidth = "400";
    const std::string path = folder.File("full.dcm");
    ASSERT_TRUE(WriteWithExtras(desc, path, "Scanner 3T", "Smith^Anna", "500", "20.126"));
    CDCMImageObject image(Utf8ToWide(path));
    ASSERT_TRUE(image.EnsureLoaded());

    // The second argument is the zoom factor; 1.5625 appears below as Zoom: 156%.
    const COverlayText overlay(image, 1.5625f);
    EXPECT_TRUE(overlay.IsPresent());
    // A date in YYYYMMDD form is shown as day, full month name and year, with no leading zero on
    // the day. The sex follows the name in brackets.
    EXPECT_EQ(overlay.GetTopLeft(), L"Doe^John [M]\nP-17\n5-March-1970\nMR");
    // The series time 093015.25 loses its fraction and its leading zero to become 9:30:15, and the
    // block ends with an empty fifth line.
    EXPECT_EQ(overlay.GetTopRight(), L"North Clinic\nScanner 3T\nSmith^Anna\n5-March-2013 9:30:15\n");
    // Slice thickness, repetition time and echo time are prefixed ST, RT and ET and given two
    // decimals, so 20.126 becomes 20.13.
    EXPECT_EQ(overlay.GetBottomLeft(), L"T2 axial\nST 2.50\nRT 500.00\nET 20.13");
    EXPECT_EQ(overlay.GetBottomRight(), L"L: 40.00\nW: 400.00\nZoom: 156%");

    // The window on show, not the stored one.
    image.SetWindow(-12.5, 80);
    // A zoom of 0.999 is shown as 100%, so the percentage is rounded, not truncated.
    EXPECT_EQ(COverlayText::Of(&image, 0.999f).GetBottomRight(), L"L: -12.50\nW: 80.00\nZoom: 100%");

    // A calibrated image says so.
    ASSERT_TRUE(image.Calibrate(0.5f));
    EXPECT_EQ(COverlayText::Of(&image, 0.53f).GetBottomRight(),
              L"L: -12.50\nW: 80.00\nZoom: 53%\nCalibrated");
    // The Calibrated line appears only while a calibration is set and goes away with
    // ResetCalibration.
    image.ResetCalibration();
    EXPECT_EQ(COverlayText::Of(&image, 0.53f).GetBottomRight(), L"L: -12.50\nW: 80.00\nZoom: 53%");
}

TEST(OverlayText, MissingAttributesLeaveEmptyLines) {
    CTestFolder folder;
    CSyntheticImage desc;
    // Clearing these fields leaves the attributes out of the written file.
    desc.patientName.clear();
    desc.patientSex.clear();
    desc.patientId.clear();
    desc.patientBirthDate.clear();
    desc.modality.clear();
    const std::string path = folder.File("bare.dcm");
    ASSERT_TRUE(WriteSyntheticImage(desc, path));
    CDCMImageObject image(Utf8ToWide(path));
    ASSERT_TRUE(image.EnsureLoaded());

    const COverlayText overlay = COverlayText::Of(&image, 1.0f);
    ASSERT_TRUE(overlay.IsPresent());
    // Nothing of what the file does not give: no empty brackets, no times of zero.
    EXPECT_EQ(overlay.GetTopLeft(), L"\n\n\n");
    EXPECT_EQ(overlay.GetTopRight(), L"\n\n\n\n"); // no series date or time: nothing, not 0:00:00
    EXPECT_EQ(overlay.GetBottomLeft(), L"\n\n\n");
    // Only the zoom line is fixed here; the lines above it are not checked.
    EXPECT_EQ(overlay.GetBottomRight().substr(overlay.GetBottomRight().rfind(L'\n')), L"\nZoom: 100%");
}

// The first line names what the file gives of the patient's name and sex, and only that; a time
// given as zero is shown, one not given is not.
TEST(OverlayText, NameSexAndTimesShowWhatIsGiven) {
    const struct {
        const char* name;
        const char* sex;
        const char* repetition;
        std::wstring firstLine;
        std::wstring bottomLeft;
    } cases[] = {
        {"Doe^Jane", "", "", L"Doe^Jane", L"\n\n\n"},
        {"", "F", "0", L"[F]", L"\n\nRT 0.00\n"},
        {"Doe^Jane", "F", "2000", L"Doe^Jane [F]", L"\n\nRT 2000.00\n"},
    };
    for (const auto& c : cases) {
        CTestFolder folder;
        CSyntheticImage desc;
        desc.patientName = c.name;
        desc.patientSex = c.sex;
        const std::string path = folder.File("given.dcm");
        // Only the repetition time is added, so the third line of the bottom-left block shows it
        // or stays empty.
        ASSERT_TRUE(WriteWithExtras(desc, path, "", "", c.repetition, ""));
        CDCMImageObject image(Utf8ToWide(path));
        ASSERT_TRUE(image.EnsureLoaded());
        const COverlayText overlay = COverlayText::Of(&image, 1.0f);
        // Only the first line of the top-left block is compared.
        EXPECT_EQ(overlay.GetTopLeft().substr(0, overlay.GetTopLeft().find(L'\n')), c.firstLine)
            << c.name << c.sex;
        EXPECT_EQ(overlay.GetBottomLeft(), c.bottomLeft) << c.repetition;
    }
}

TEST(OverlayText, OnlyDicomImagesHaveAnOverlay) {
    CTestFolder folder;
    const std::string path = folder.File("picture.png");
    ASSERT_TRUE(WritePicture(path, 12, 8));
    const auto picture = OpenPictureFile(Utf8ToWide(path));
    ASSERT_TRUE(picture);

    for (CBaseObject* object :
         {static_cast<CBaseObject*>(picture.get()), static_cast<CBaseObject*>(nullptr)}) {
        const COverlayText overlay = COverlayText::Of(object, 1.0f);
        EXPECT_FALSE(overlay.IsPresent());
        EXPECT_TRUE(overlay.GetTopLeft().empty());
        EXPECT_TRUE(overlay.GetTopRight().empty());
        EXPECT_TRUE(overlay.GetBottomLeft().empty());
        EXPECT_TRUE(overlay.GetBottomRight().empty());
    }
}

TEST(OverlayText, NumbersKeepTwoDecimalsAtAnySize) {
    const struct {
        double value;
        std::wstring text;
    } cases[] = {{0, L"0.00"}, {-0.004, L"-0.00"}, {1.005e3, L"1005.00"}, {123456789.126, L"123456789.13"}};
    // -0.004 keeps its sign after rounding to -0.00, and 1.005e3 is exactly 1005, so it only gains
    // two zeros.
    for (const auto& c : cases)
        EXPECT_EQ(COverlayText::FormatNumber(c.value), c.text) << c.value;
    // The largest double is written out in full rather than cut.
    const std::wstring huge = COverlayText::FormatNumber(1.7976931348623157e308);
    // The largest double has 309 integer digits, plus the point and two decimals.
    EXPECT_EQ(huge.size(), 309u + 3u);
    EXPECT_EQ(huge.substr(huge.size() - 3), L".00");
}
