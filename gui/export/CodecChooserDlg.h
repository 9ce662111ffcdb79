#pragma once

#include <string>
#include <vector>

#include <wx/dialog.h>

class wxChoice;

// "Video Compression": picks the encoder of a compressed video from those the build can write.
class CCodecChooserDlg : public wxDialog {
public:
    // `codecs` are encoder names as CAvi knows them; `proposal` the encoder to select first (a name
    // or a four-character code).
    CCodecChooserDlg(wxWindow* parent, const std::vector<std::wstring>& codecs, const std::wstring& proposal);

    // The selected encoder's name; empty when there is none.
    std::wstring GetCodec() const;

    // The text shown for an encoder name.
    static wxString Describe(const std::wstring& codec);

private:
    std::vector<std::wstring> codecs;
    wxChoice* compressor = nullptr;
};
