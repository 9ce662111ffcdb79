#pragma once

#include <string>

class DcmFileFormat;
class OFCondition;

// Why DCMTK could not read the DICOM file at `path` (UTF-8), in one line: an element the end of the
// file cuts short, with the bytes it holds and declares ("truncated Pixel Data (7FE0,0010): 8,191 of
// 8,320 bytes"), otherwise DCMTK's condition text with the error it logged while reading, if any.
// `partial` holds what the failed read found.
std::wstring DescribeReadFailure(const std::string& path, DcmFileFormat& partial, const OFCondition& status,
                                 const std::string& complaint);
