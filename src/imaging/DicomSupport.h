#pragma once

#include <cstdint>
#include <string>

class DcmItem;

// Registers DCMTK's decoders (RLE, JPEG, JPEG-LS), ours for JPEG 2000 and the JPEG encoders once for the life
// of the process, and keeps DCMTK's own log off standard error: failures reach the user through our
// results instead, which may quote the error DCMTK logged (TakeDicomComplaint).
void InitDicomSupport();

// The last error DCMTK logged on this thread since the last call, e.g. "DcmElement: PixelData
// (7fe0,0010) larger (8320) than remaining bytes in file"; empty when none. Taking it clears it.
std::string TakeDicomComplaint();

// The most bytes the decoded pixels of one image (all the frames rendered) may take; a larger
// declaration is refused before anything is allocated for it. By default a quarter of physical memory,
// and never more than a quarter of the address space the process may use (its resource limit).
uint64_t GetDecodedPixelLimit();
// Sets the bound in bytes; 0 restores the default.
void SetDecodedPixelLimit(uint64_t bytes);

// A byte count for a message: "32 bytes", "512 MB", "8 GB".
std::wstring FormatByteCount(uint64_t bytes);

// A decimal string (DS) value: the number with as many digits as fit in 16 characters.
std::string DecimalString(double value);

// Checks the declared pixel geometry of a data set against the length of its Pixel Data (or Float or
// Double Float Pixel Data), laid out as the standard lays out each kind (samples packed across rows and
// frames, 4:2:2 chroma shared by two pixels), and against the decoded-pixel bound before rendering. Returns
// an empty text when the image may be rendered, with `frameLimit` set to the number of frames to render (0:
// all declared frames); otherwise the reason it cannot be.
std::wstring CheckPixelGeometry(DcmItem& dataset, bool encapsulated, unsigned long& frameLimit);
