#pragma once

#include <cstdint>

class DcmItem;

// Registers DCMTK's decoders (RLE, JPEG, JPEG-LS), ours for JPEG 2000 and the JPEG encoders once for the life
// of the process, and keeps DCMTK's own log quiet: failures reach the user through our results instead.
void InitDicomSupport();

// The most decoded pixel bytes a compressed image may declare; larger declarations are refused
// before anything is allocated for them.
constexpr uint64_t kMaxDecodedPixelBytes = 1ull << 30;

// Checks the declared pixel geometry of a dataset against its Pixel Data before rendering.
// Returns false when the declaration is absurd or no pixel data is present; otherwise sets
// `frameLimit` to the number of frames to render (0: all declared frames).
bool CheckPixelGeometry(DcmItem& dataset, bool encapsulated, unsigned long& frameLimit);
