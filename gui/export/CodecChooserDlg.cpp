/*
 * Lets the user pick a video encoder from a given list of names. Known encoders are shown by their
 * description from kEncoders, and others by their own name. Find matches a name or a
 * four-character code to a row, which the constructor uses to preselect the proposal. GetCodec
 * maps the choice's index back into the stored names.
 */
#include "export/CodecChooserDlg.h"

#include <algorithm>
#include <cwctype>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace {

struct CEncoderName {
    const wchar_t* name;
    const wchar_t* code; // the four-character code that names it too
    const wchar_t* description;
};

const CEncoderName kEncoders[] = {
    {L"dib", L"DIB", L"Full Frames (Uncompressed)"},
    {L"msvideo1", L"MSVC", L"Microsoft Video 1"},
    {L"cinepak", L"CVID", L"Cinepak"},
    {L"mjpeg", L"MJPG", L"Motion JPEG"},
    {L"mpeg4", L"FMP4", L"MPEG-4 Part 2"},
};

std::wstring Upper(std::wstring text) {
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return std::towupper(c); });
    return text;
}

// The row of a name or four-character code; null when unknown.
const CEncoderName* Find(const std::wstring& codec) {
    // Both sides are upper-cased, so "Mjpeg" matches the name mjpeg. Codes are stored in upper
    // case and compared with the key alone, so "mjpg" matches MJPG.
    const std::wstring key = Upper(codec);
    for (const CEncoderName& encoder : kEncoders)
        if (key == Upper(encoder.name) || key == encoder.code)
            return &encoder;
    return nullptr;
}

} // namespace

wxString CCodecChooserDlg::Describe(const std::wstring& codec) {
    const CEncoderName* encoder = Find(codec);
    return encoder ? wxString(encoder->description) : wxString(codec);
}

CCodecChooserDlg::CCodecChooserDlg(wxWindow* parent, const std::vector<std::wstring>& codecs,
                                   const std::wstring& proposal)
    : wxDialog(parent, wxID_ANY, "Video Compression"), codecs(codecs) {
    SetName("CodecChooser");
    compressor = new wxChoice(this, wxID_ANY);
    compressor->SetName("Compressor");
    const CEncoderName* proposed = Find(proposal);
    // When there are codecs, the first is selected unless the proposal matches another. With none,
    // nothing is selected and GetCodec returns an empty name.
    int selection = codecs.empty() ? wxNOT_FOUND : 0;
    for (size_t i = 0; i < codecs.size(); ++i) {
        compressor->Append(Describe(codecs[i]));
        // Rows are compared rather than text, so a proposal of "MJPG" selects a codec listed as
        // "mjpeg"; if several match, the last one wins.
        if (proposed && Find(codecs[i]) == proposed)
            selection = static_cast<int>(i);
    }
    if (selection != wxNOT_FOUND)
        compressor->SetSelection(selection);

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, wxID_ANY, "Compressor:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    row->Add(compressor, 1, wxEXPAND);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(row, 0, wxEXPAND | wxALL, 10);
    top->Add(CreateSeparatedButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 10);
    SetSizerAndFit(top);
    CentreOnParent();
}

std::wstring CCodecChooserDlg::GetCodec() const {
    const int selection = compressor->GetSelection();
    if (selection < 0 || selection >= static_cast<int>(codecs.size()))
        return {};
    return codecs[selection];
}
