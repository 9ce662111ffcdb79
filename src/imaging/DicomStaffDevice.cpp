/*
 * Copies seven text attributes out of a data set, each through GetElementText by its tag, and
 * keeps only the resulting strings, never the data set itself.
 */
#include "imaging/DicomStaffDevice.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcitem.h>

#include "model/CharacterSet.h"

CDicomStaffDevice::CDicomStaffDevice(DcmItem* dataset)
    : manufacturer(GetElementText(dataset, DCM_Manufacturer)),
      institutionName(GetElementText(dataset, DCM_InstitutionName)),
      institutionAddress(GetElementText(dataset, DCM_InstitutionAddress)),
      stationName(GetElementText(dataset, DCM_StationName)),
      manufacturerModelName(GetElementText(dataset, DCM_ManufacturerModelName)),
      modality(GetElementText(dataset, DCM_Modality)),
      referringPhysicianName(GetElementText(dataset, DCM_ReferringPhysicianName)) {}
