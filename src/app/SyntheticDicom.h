#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <dcmtk/dcmdata/dcxfer.h>

// Describes one DICOM image to generate: the demo study and the tests build their files with it.
// Text fields are stored as given (bytes in the file's character set); empty ones are left out.
struct CSyntheticImage {
    std::string specificCharacterSet;
    std::string patientName = "Demo^Patient";
    std::string patientId = "VM0001";
    std::string patientBirthDate = "19700101";
    std::string patientSex = "O";
    std::string patientAge;
    std::string studyInstanceUid; // generated when empty
    std::string studyId = "1";
    std::string studyDate = "20260101";
    std::string studyTime = "120000";
    std::string studyDescription;
    std::string modality = "OT";
    std::string seriesInstanceUid; // generated when empty
    std::string seriesDescription;
    std::string seriesDate;
    std::string seriesTime;
    int seriesNumber = 1;
    int instanceNumber = 1;
    std::string sopClassUid = "1.2.840.10008.5.1.4.1.1.7"; // secondary capture

    unsigned rows = 64;
    unsigned columns = 64;
    unsigned frames = 1;          // Number of Frames is written when above 1
    unsigned samplesPerPixel = 1; // 1 grey, 3 colour
    unsigned bitsAllocated = 16;
    unsigned bitsStored = 0; // 0: same as allocated
    bool isSigned = false;
    std::string photometric;  // default MONOCHROME2 or RGB by samples
    std::string windowCenter; // as stored, e.g. "40\\400"
    std::string windowWidth;
    std::string pixelSpacing; // e.g. "0.5\\0.25"
    std::string imagerPixelSpacing;
    std::string sliceThickness;
    std::string sliceLocation;
    std::string imagePosition;    // Image Position (Patient), e.g. "-100\\-100\\30"
    std::string imageOrientation; // Image Orientation (Patient), e.g. "1\\0\\0\\0\\1\\0"
    std::string frameOfReferenceUid;
    std::string spacingBetweenSlices;
    std::string rescaleIntercept;
    std::string rescaleSlope;
    std::string manufacturer;
    std::string institutionName;

    // Stored value of a sample; the default is a diagonal ramp.
    std::function<int(unsigned frame, unsigned x, unsigned y, unsigned sample)> pixel;

    // Native or compressed (RLE, JPEG lossless and baseline, JPEG-LS) encoding of the file.
    E_TransferSyntax transferSyntax = EXS_LittleEndianExplicit;
};

// Writes the image as a DICOM file (with a meta header). False when DCMTK cannot build or write it.
bool WriteSyntheticImage(const CSyntheticImage& desc, const std::string& path);

// A hostile variant for the tests and the fuzz cases: the image of `desc` (explicit or implicit VR little
// endian) with a Referenced Image Sequence (0008,1140) at the start of its data set whose only item
// holds the same sequence again, `depth` levels deep. With `definedLength` every sequence and item
// states its length; otherwise they are closed by delimiters, or never closed when `closed` is false.
bool WriteNestedSequenceImage(const CSyntheticImage& desc, const std::string& path, unsigned depth,
                              bool definedLength, bool closed = true);

// More hostile variants for the tests and the fuzz cases, each small on the disk.
// The image of `desc` (explicit VR little endian) whose file meta information ends with a sequence
// (0002,0100) nested `depth` deep, closed by delimiters; the meta header's group length counts it.
bool WriteMetaNestedImage(const CSyntheticImage& desc, const std::string& path, unsigned depth);
// The image of `desc` (explicit VR little endian) with a Referenced Image Sequence of `items` empty items
// at the start of its data set.
bool WriteManyItemsImage(const CSyntheticImage& desc, const std::string& path, unsigned items);
// A Deflated Explicit VR Little Endian file whose data set inflates to `inflatedBytes` and more (a private
// OB value of zeros): a few kilobytes on the disk for each megabyte inflated.
bool WriteDeflateBomb(const std::string& path, uint64_t inflatedBytes);
// A Deflated Explicit VR Little Endian copy of `source`, an explicit VR little endian file with a meta
// header (as the writers here make them, hostile ones included): its data set deflated as it stands.
bool WriteDeflatedCopy(const std::string& source, const std::string& path);
// The image of `desc` (its rows, columns and samples; 8 bits) with encapsulated pixel data of one fragment:
// a JPEG baseline frame header or a JPEG 2000 size marker declaring `width` x `height` samples, then a few
// bytes. The header is all a decoder needs to allocate for the declared size.
bool WriteDeclaredCodestreamImage(const CSyntheticImage& desc, const std::string& path, bool jpeg2000,
                                  uint32_t width, uint32_t height);
// The bytes of a PNG file whose header declares `width` x `height` RGB pixels, with a few bytes of image
// data.
std::string DeclaredSizePng(uint32_t width, uint32_t height);
