#pragma once

#include <memory>
#include <string>

#include <dcmtk/dcmdata/dctagkey.h>

class DcmFileFormat;

// What reading the start of a file found.
enum class DicomFileKind {
    NotDicom, // unreadable, not a regular file, or not DICOM
    DicomDir, // a DICOM file-set directory, not an image
    Image,    // any other DICOM file
};

struct CDicomHeader {
    DicomFileKind kind = DicomFileKind::NotDicom;
    // The elements read (meta header and data set), for a DICOM file.
    std::unique_ptr<DcmFileFormat> file;
};

// The first tag past the attributes the patient hierarchy and the order of a series read (up to
// Number of Frames): a folder scan reads no further.
const DcmTagKey kHierarchyStopTag(0x0028, 0x0009);

// Whether what DCMTK read (perhaps before it failed) shows the file to be DICOM: a meta header, or an
// attribute that DICOM objects carry (those listed below).
bool ProvesDicom(DcmFileFormat& file);

// Reads the DICOM elements of the file at `path` (UTF-8) that come before `stopTag`, with or without a
// meta header. Only a regular file is opened (a FIFO or device is never read). A file counts as DICOM
// when it has a meta header, or when DCMTK reads it whole and finds an attribute DICOM objects carry
// (SOP Class or Instance UID, Patient's Name or ID, Study or Series Instance UID, Modality, Rows,
// Columns, Pixel Data or a directory record sequence): junk that DCMTK happens to parse stays out.
CDicomHeader ReadDicomHeader(const std::string& path, const DcmTagKey& stopTag);
