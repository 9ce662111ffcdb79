#pragma once

#include <memory>

class DicomImage;
class CPicture;

// The display pixels of one rendered frame as a 24-bit RGB picture (grey copied to all three
// channels); empty when DCMTK has no output for that frame.
std::shared_ptr<CPicture> RenderFramePicture(DicomImage& image, unsigned long frame);
