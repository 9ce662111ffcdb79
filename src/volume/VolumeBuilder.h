#pragma once

#include <memory>
#include <string>
#include <vector>

#include "volume/Volume.h"

class CDicomSeries;
class CTaskControl;

// What building a volume came to: the volume, or why there is none.
struct CVolumeBuild {
    std::shared_ptr<const CVolume> volume;
    // Why the images make no volume or could not be read, one line ("the images have different
    // orientations"); empty when there is a volume or the build was cancelled.
    std::wstring refusal;
    // A one-line warning about a volume that was built, e.g. that uneven slice spacing was resampled;
    // empty when there is nothing to say.
    std::wstring warning;
    bool cancelled = false;
};

// Builds the volume of a stack of images: every frame of every file in `files` (single-frame images of
// one series, or one multi-frame image with a position per frame). The images must share their
// orientation (within a degree), size and pixel spacing, and have at least 3 distinct positions lying
// along one line; they are ordered along their normal by Image Position (Patient), whatever the order
// of `files`, and a gantry tilt is kept as the slice step's shear. Uneven spacing (a gap, a duplicate
// position) is resampled to the median spacing, with a warning. The voxels hold the stored values
// when every image has the same rescale, so the volume takes about the stored size of the series.
// Reports progress to, and stops on Cancel from, `control` when one is given; safe to run on any
// thread.
CVolumeBuild BuildVolume(const std::vector<std::wstring>& files, CTaskControl* control = nullptr);

// The files of a series' images, in the series' order.
std::vector<std::wstring> SeriesFiles(CDicomSeries& series);
