#pragma once

#include <string>

#include <dcmtk/dcmdata/dcxfer.h>

class DcmFileFormat;

// Writes a DICOM file through a temporary file beside the target (CReplacementFile), checking every
// write, so that a failure leaves any old file as it was. The meta header is made anew from the
// data set (group 0002 only). Returns 0, or the errno of the failure (EINVAL when DCMTK refused to
// encode the data set in `transferSyntax`).
int WriteDicomFile(DcmFileFormat& file, const std::wstring& path, E_TransferSyntax transferSyntax);
