/*
 * Checks that CDicomStaffDevice turns seven attributes of a DCMTK data set into wide strings
 * decoded by the data set's Specific Character Set. It also checks that absent attributes, or an
 * absent data set, give empty strings. The last test goes through CDCMImageObject, whose record
 * stays empty until LoadDataset has read the file and then carries the values that
 * WriteSyntheticImage wrote.
 */
#include <gtest/gtest.h>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>

#include "TestFolder.h"
#include "app/SyntheticDicom.h"
#include "imaging/DCMImageObject.h"
#include "imaging/DicomStaffDevice.h"

TEST(DicomStaffDevice, ReadsTheSevenAttributesWithTheirCharacterSets) {
    DcmDataset dataset;
    dataset.putAndInsertString(DCM_SpecificCharacterSet, "ISO_IR 100");
    // The literal is split because a hex escape takes every hex digit after it: written in one
    // piece, \xe9 and the d that follows would form a single escape. The other split literals here
    // are split for the same reason.
    dataset.putAndInsertString(DCM_Manufacturer, "Acme M\xe9"
                                                 "dical");
    dataset.putAndInsertString(DCM_InstitutionName, "Klinikum M\xfcnchen");
    dataset.putAndInsertString(DCM_InstitutionAddress, "Stra\xdf"
                                                       "e 1");
    dataset.putAndInsertString(DCM_StationName, "CT\xc5");
    dataset.putAndInsertString(DCM_ManufacturerModelName, "Scanner 9");
    dataset.putAndInsertString(DCM_ReferringPhysicianName, "Gon\xe7"
                                                           "alves^Jo\xe3o");
    // A code string is read with the ANSI code page, not ISO 8859-1.
    dataset.putAndInsertString(DCM_Modality, "M\xd2");

    // One record is built from the filled data set and read through all seven getters, and each
    // must give the text the expectations below spell out.
    const CDicomStaffDevice record(&dataset);
    EXPECT_EQ(record.GetManufacturer(), L"Acme Médical");
    EXPECT_EQ(record.GetInstitutionName(), L"Klinikum München");
    EXPECT_EQ(record.GetInstitutionAddress(), L"Straße 1");
    EXPECT_EQ(record.GetStationName(), L"CTÅ");
    EXPECT_EQ(record.GetManufacturerModelName(), L"Scanner 9");
    EXPECT_EQ(record.GetModality(), L"M?");
    EXPECT_EQ(record.GetReferringPhysicianName(), L"Gonçalves^João");
}

TEST(DicomStaffDevice, MissingAttributesAndMissingDatasetGiveEmptyText) {
    DcmDataset dataset;
    dataset.putAndInsertString(DCM_Manufacturer, "Acme");
    dataset.putAndInsertString(DCM_Modality, "CT");
    const CDicomStaffDevice record(&dataset);
    EXPECT_EQ(record.GetManufacturer(), L"Acme");
    EXPECT_EQ(record.GetModality(), L"CT");
    EXPECT_EQ(record.GetInstitutionName(), L"");
    EXPECT_EQ(record.GetReferringPhysicianName(), L"");

    // A null pointer and the default constructor are both tried, and every getter must give empty
    // text for either.
    for (const CDicomStaffDevice& empty : {CDicomStaffDevice(nullptr), CDicomStaffDevice()}) {
        EXPECT_EQ(empty.GetManufacturer(), L"");
        EXPECT_EQ(empty.GetInstitutionName(), L"");
        EXPECT_EQ(empty.GetInstitutionAddress(), L"");
        EXPECT_EQ(empty.GetStationName(), L"");
        EXPECT_EQ(empty.GetManufacturerModelName(), L"");
        EXPECT_EQ(empty.GetModality(), L"");
        EXPECT_EQ(empty.GetReferringPhysicianName(), L"");
    }
}

TEST(DicomStaffDevice, ImageGivesTheRecordOfItsFile) {
    CTestFolder folder;
    CSyntheticImage desc;
    desc.manufacturer = "Acme";
    desc.institutionName = "Demo Hospital";
    desc.modality = "MR";
    ASSERT_TRUE(WriteSyntheticImage(desc, folder.File("a.dcm")));
    CDCMImageObject image(folder.WFile("a.dcm"));
    EXPECT_EQ(image.GetStaffDevice()->GetManufacturer(), L""); // nothing read yet
    // The record is fetched again after loading rather than kept from before, and it now carries
    // the written manufacturer, institution and modality.
    ASSERT_TRUE(image.LoadDataset());
    auto record = image.GetStaffDevice();
    EXPECT_EQ(record->GetManufacturer(), L"Acme");
    EXPECT_EQ(record->GetInstitutionName(), L"Demo Hospital");
    EXPECT_EQ(record->GetModality(), L"MR");
}
