#include "export/CodecChooser.h"

#include <utility>

namespace {

// Without a GUI the proposed encoder is written, as the command line expects.
class CKeepProposalChooser : public ICodecChooser {
public:
    bool ChooseCodec(const std::vector<std::wstring>&, std::wstring&) override { return true; }
};

CKeepProposalChooser fallback;
ICodecChooser* installed = nullptr;

} // namespace

ICodecChooser& GetCodecChooser() {
    return installed ? *installed : fallback;
}

ICodecChooser* SetCodecChooser(ICodecChooser* chooser) {
    return std::exchange(installed, chooser);
}
