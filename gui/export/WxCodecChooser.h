#pragma once

#include "export/CodecChooser.h"

class wxWindow;

// Asks for the encoder of a compressed video in the "Video Compression" dialog, over the
// application's main window.
class CWxCodecChooser : public ICodecChooser {
public:
    bool ChooseCodec(const std::vector<std::wstring>& available, std::wstring& codec) override;
};
