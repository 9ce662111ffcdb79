#pragma once

#include <string>
#include <vector>

#include "util/ScopedService.h"

// Picks the video encoder of an export with compression. CAvi asks it once, before the first frame
// of the file; the GUI installs a dialog, and without one the proposed encoder is kept.
class ICodecChooser {
public:
    virtual ~ICodecChooser() = default;
    // `codec` holds the proposed encoder on entry and the chosen one on return; `available` are the
    // encoders this build can write with ("dib" for uncompressed frames first). False when the user
    // cancelled: no frame is written then.
    virtual bool ChooseCodec(const std::vector<std::wstring>& available, std::wstring& codec) = 0;
};

// The process-wide chooser; never null.
ICodecChooser& GetCodecChooser();
// Installs `chooser` (not owned) and returns the one it replaced; null restores the one that keeps
// the proposal.
ICodecChooser* SetCodecChooser(ICodecChooser* chooser);
using CScopedCodecChooser = TScopedService<ICodecChooser*, SetCodecChooser>;
