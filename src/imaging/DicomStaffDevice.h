#pragma once

#include <string>

class DcmItem;

// Where and with which equipment an image was acquired, for the view's overlay and the printed header.
// A value read once from a data set; it keeps no link to it.
class CDicomStaffDevice {
public:
    CDicomStaffDevice() = default;
    // Reads the seven attributes character-set aware; a null data set or an absent attribute gives empty
    // text.
    explicit CDicomStaffDevice(DcmItem* dataset);
    virtual ~CDicomStaffDevice() = default;

    const std::wstring& GetManufacturer() const { return manufacturer; }
    const std::wstring& GetInstitutionName() const { return institutionName; }
    const std::wstring& GetInstitutionAddress() const { return institutionAddress; }
    const std::wstring& GetStationName() const { return stationName; }
    const std::wstring& GetManufacturerModelName() const { return manufacturerModelName; }
    const std::wstring& GetModality() const { return modality; }
    const std::wstring& GetReferringPhysicianName() const { return referringPhysicianName; }

private:
    std::wstring manufacturer;
    std::wstring institutionName;
    std::wstring institutionAddress;
    std::wstring stationName;
    std::wstring manufacturerModelName;
    std::wstring modality;
    std::wstring referringPhysicianName;
};
