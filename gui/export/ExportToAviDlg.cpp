/*
 * Builds the video export dialog from the saved video settings and turns its controls into a
 * CVideoExportChoice. The constructor prefills the output path from the save folder, along with
 * the source list, frame rate, each-frame box and compression buttons. OnBrowse swaps the path for
 * one picked in a save dialog. OnOK checks the rate, splits the path and fills choice. It then
 * stores the choices and folder in the settings, checks that the folder can be written, and asks
 * before replacing a file. Only then does it close with OK, after which RunVideoExportDialog
 * copies choice out.
 */
#include "export/ExportToAviDlg.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/filedlg.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

#include "app/VLSetting.h"
#include "app/WxPaths.h"
#include "export/ExportSourceChoice.h"
#include "util/FileSystem.h"
#include "util/MessageService.h"
#include "util/PathUtils.h"

namespace {

constexpr int kMaxFramesPerSecond = 100;

// The whole text as a number from 0 to 100; false for anything else.
bool ParseFramesPerSecond(const wxString& text, int& value) {
    long number = 0;
    // Spaces around the number are removed and the rest must parse whole: " 25 " gives 25, while
    // "101" fails the range test.
    if (!text.Strip(wxString::both).ToLong(&number) || number < 0 || number > kMaxFramesPerSecond)
        return false;
    value = static_cast<int>(number);
    return true;
}

} // namespace

CExportToAviDlg::CExportToAviDlg(wxWindow* parent, const std::shared_ptr<CBaseObject>& root)
    : wxDialog(parent, wxID_ANY, "Export to Avi"), root(root) {
    SetName("ExportToAvi");
    const auto settings = GetSettings();
    // Without settings, the controls start from a default-constructed CVideoExportSettings and an
    // empty folder.
    const CVideoExportSettings saved = settings ? settings->GetVideoExport() : CVideoExportSettings();
    const std::wstring folder = settings ? settings->GetSaveFolder() : std::wstring();

    auto* grid = new wxFlexGridSizer(2, wxSize(8, 8));
    grid->AddGrowableCol(1);
    grid->Add(new wxStaticText(this, wxID_ANY, "Output file:"), 0, wxALIGN_CENTER_VERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    outputFile = new wxTextCtrl(this, wxID_ANY, PathToWx(AddTrailingBackslash(folder) + L"video.avi"),
                                wxDefaultPosition, wxSize(320, -1));
    outputFile->SetName("OutputFile");
    auto* browse = new wxButton(this, wxID_ANY, "...", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    browse->SetName("Browse");
    browse->Bind(wxEVT_BUTTON, &CExportToAviDlg::OnBrowse, this);
    row->Add(outputFile, 1, wxALIGN_CENTER_VERTICAL);
    row->Add(browse, 0, wxLEFT | wxALIGN_CENTER_VERTICAL, 4);
    grid->Add(row, 1, wxEXPAND);
    grid->Add(new wxStaticText(this, wxID_ANY, "Select source:"), 0, wxALIGN_CENTER_VERTICAL);
    source = new CExportSourceChoice(this, root.get(), saved.target);
    grid->Add(source, 1, wxEXPAND);

    eachFrame = new wxCheckBox(this, wxID_ANY, "Export each DICOM frame");
    eachFrame->SetName("EachFrame");

    auto* video = new wxStaticBoxSizer(wxVERTICAL, this, "Video option");
    wxWindow* box = video->GetStaticBox();
    auto* rate = new wxBoxSizer(wxHORIZONTAL);
    rate->Add(new wxStaticText(box, wxID_ANY, "Frame per second:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    // The digits filter only limits typing; the range is still checked in OnOK, since a value like
    // 500 passes the filter.
    framesPerSecond = new wxTextCtrl(box, wxID_ANY, wxString::Format("%d", saved.framesPerSecond),
                                     wxDefaultPosition, wxSize(60, -1), 0, wxTextValidator(wxFILTER_DIGITS));
    framesPerSecond->SetName("FramesPerSecond");
    rate->Add(framesPerSecond, 0, wxALIGN_CENTER_VERTICAL);
    noCompression =
        new wxRadioButton(box, wxID_ANY, "No compression", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    noCompression->SetName("NoCompression");
    withCompression = new wxRadioButton(box, wxID_ANY, "With compression");
    withCompression->SetName("WithCompression");
    video->Add(rate, 0, wxALL, 5);
    video->Add(noCompression, 0, wxALL, 5);
    video->Add(withCompression, 0, wxALL, 5);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 0, wxEXPAND | wxALL, 10);
    top->Add(eachFrame, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
    top->Add(video, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    auto* buttons = new wxStdDialogButtonSizer();
    auto* ok = new wxButton(this, wxID_OK, "Export");
    ok->SetDefault();
    buttons->AddButton(ok);
    buttons->AddButton(new wxButton(this, wxID_CANCEL, "Cancel"));
    buttons->Realize();
    top->Add(buttons, 0, wxEXPAND | wxALL, 10);
    SetSizerAndFit(top);
    // Binding OK without Skip replaces the dialog's default OK handling, so OnOK alone decides
    // whether the dialog closes.
    Bind(wxEVT_BUTTON, &CExportToAviDlg::OnOK, this, wxID_OK);

    eachFrame->SetValue(saved.eachFrame);
    (saved.noCompression ? noCompression : withCompression)->SetValue(true);
    CentreOnParent();
}

void CExportToAviDlg::OnBrowse(wxCommandEvent&) {
    wxFileDialog dialog(this, "Save As", "", outputFile->GetValue(),
                        "Video files (*.avi)|*.avi|All Files (*.*)|*.*", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() == wxID_OK)
        outputFile->SetValue(dialog.GetPath());
}

void CExportToAviDlg::OnOK(wxCommandEvent&) {
    int rate = 0;
    if (!ParseFramesPerSecond(framesPerSecond->GetValue(), rate)) {
        GetMessageService().ShowMessage(L"Please enter an integer between 0 and 100.");
        framesPerSecond->SetFocus();
        return;
    }
    // Folder and name split at the last separator; a bare name goes into the default save folder.
    const std::wstring path = PathFromWx(outputFile->GetValue());
    const size_t cut = path.find_last_of(L"/\\");
    std::wstring folder;
    std::wstring name = path;
    // cut + 1 keeps the separator in the folder: "C:\out\clip.avi" gives folder "C:\out\" and name
    // "clip.avi".
    if (cut != std::wstring::npos) {
        folder = path.substr(0, cut + 1);
        name = path.substr(cut + 1);
    } else if (const auto settings = GetSettings()) {
        folder = AddTrailingBackslash(settings->GetSaveFolder());
    }
    folder = AddTrailingBackslash(folder);
    choice.outputFile = folder + name;
    choice.source = source->GetSource();
    choice.separateFrames = eachFrame->GetValue();
    choice.framesPerSecond = rate;
    choice.compress = withCompression->GetValue();

    // Writability is checked before the settings are updated, but the folder and choices are
    // stored even when the check fails, so the next dialog starts from them.
    const bool writable = !folder.empty() && EnsureWritableFolder(folder);
    if (const auto settings = GetSettings()) {
        settings->RememberSaveFolder(folder);
        CVideoExportSettings stored;
        stored.target = choice.source;
        stored.noCompression = !choice.compress;
        stored.framesPerSecond = choice.framesPerSecond;
        stored.eachFrame = choice.separateFrames;
        settings->SetVideoExport(stored);
    }
    if (!writable) {
        GetMessageService().ShowMessage(L"You must have write permission");
        outputFile->SetFocus();
        return;
    }
    // Answering no keeps the dialog open with its current values.
    if (FileExists(choice.outputFile) &&
        !GetMessageService().AskYesNo(name + L" already exists. Do you want to replace it?"))
        return;
    // EndDialog ends a modal run or hides a modeless one; the return code is what
    // RunVideoExportDialog tests.
    SetReturnCode(wxID_OK);
    EndDialog(wxID_OK);
}

bool RunVideoExportDialog(wxWindow* parent, const std::shared_ptr<CBaseObject>& root,
                          CVideoExportChoice& choice) {
    CExportToAviDlg dialog(parent, root);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    choice = dialog.GetChoice();
    return true;
}
