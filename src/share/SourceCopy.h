#pragma once

#include <memory>
#include <string>

class DcmFileFormat;

// A copy of the data set of the DICOM file at `path`, read as the viewer reads it (under the bounds of
// every file read), to be changed and written elsewhere; null with the reason in `reason` when the file
// cannot be read.
std::unique_ptr<DcmFileFormat> ReadSourceCopy(const std::wstring& path, std::wstring& reason);
