#pragma once

#include <string>

class DcmDataset;
class DcmFileFormat;

// Reads the DICOM file at `path` (the bytes of its name) for one of the text reports or the document
// extraction, under the bounds of every file read. Returns false with a one-line reason in `error`.
bool LoadReportFile(const std::string& path, DcmFileFormat& file, std::string& error);

// The plain-text report of a structured report (any kind DCMTK's dcmsr reads, key object selections
// included), an RT Structure Set or an RT Plan. Returns false with a one-line reason for any other
// object or one that cannot be read as its kind.
bool DescribeReportObject(DcmDataset& dataset, std::string& text, std::string& error);
