/*
 * Builds the modal "Export to Images" dialog, seeds its controls from the stored picture-export
 * settings and the remembered save folder, and gathers the user's entries into a
 * CPictureExportChoice. The format list holds only writable formats, and formatIdentifiers is kept
 * parallel to its entries so a list position maps back to a format identifier; OnFormat keeps
 * choice.format and choice.extension in step as the selection changes. OnOK fills the rest of the
 * choice, writes the choices back to the settings, and closes only when the destination folder can
 * be written. RunPictureExportDialog wraps that round trip and copies the choice out on OK.
 */
#include "export/ExportToImagesDlg.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dirdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/VLSetting.h"
#include "app/WxPaths.h"
#include "export/ExportSourceChoice.h"
#include "util/FileSystem.h"
#include "util/MessageService.h"
#include "util/PathUtils.h"
#include "util/PictureFormats.h"

CExportToImagesDlg::CExportToImagesDlg(wxWindow* parent, const std::shared_ptr<CBaseObject>& root)
    : wxDialog(parent, wxID_ANY, "Export to Images"), root(root) {
    SetName("ExportToImages");
    const auto settings = GetSettings();
    // Without a settings object every control starts from a default-constructed
    // CPictureExportSettings, and the destination field starts from an empty string.
    const CPictureExportSettings saved = settings ? settings->GetPictureExport() : CPictureExportSettings();

    // Two columns: labels on the left, and the growable second column stretches each control to
    // the dialog's width.
    auto* grid = new wxFlexGridSizer(2, wxSize(8, 8));
    grid->AddGrowableCol(1);

    grid->Add(new wxStaticText(this, wxID_ANY, "Destination:"), 0, wxALIGN_CENTER_VERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    destination = new wxTextCtrl(this, wxID_ANY, settings ? PathToWx(settings->GetSaveFolder()) : "",
                                 wxDefaultPosition, wxSize(320, -1));
    destination->SetName("Destination");
    auto* browse = new wxButton(this, wxID_ANY, "...", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    browse->SetName("Browse");
    // Browse only rewrites the text control; OnOK reads whatever the text holds, whether typed or
    // picked.
    browse->Bind(wxEVT_BUTTON, &CExportToImagesDlg::OnBrowse, this);
    row->Add(destination, 1, wxALIGN_CENTER_VERTICAL);
    row->Add(browse, 0, wxLEFT | wxALIGN_CENTER_VERTICAL, 4);
    grid->Add(row, 1, wxEXPAND);

    grid->Add(new wxStaticText(this, wxID_ANY, "Select source:"), 0, wxALIGN_CENTER_VERTICAL);
    // saved.target preselects the source that was exported last time.
    source = new CExportSourceChoice(this, root.get(), saved.target);
    grid->Add(source, 1, wxEXPAND);

    grid->Add(new wxStaticText(this, wxID_ANY, "Image format:"), 0, wxALIGN_CENTER_VERTICAL);
    format = new wxChoice(this, wxID_ANY);
    format->SetName("Format");
    // Only formats this platform can write are offered.
    for (int i = 0; i < GetFormatCount(); ++i)
        if (IsFormatWritable(GetFormatAt(i)->identifier)) {
            format->Append(GetFormatAt(i)->description);
            // Pushed together with Append, so entry i of the format list always matches
            // formatIdentifiers[i].
            formatIdentifiers.push_back(GetFormatAt(i)->identifier);
        }
    format->Bind(wxEVT_CHOICE, &CExportToImagesDlg::OnFormat, this);
    grid->Add(format, 1, wxEXPAND);

    separateFrames = new wxCheckBox(this, wxID_ANY, "Export DICOM frame to separate files");
    separateFrames->SetName("SeparateFrames");
    subFolders = new wxCheckBox(this, wxID_ANY, "Create sub-folders for Patient, Study, Series");
    subFolders->SetName("SubFolders");

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 0, wxEXPAND | wxALL, 10);
    top->Add(separateFrames, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
    top->Add(subFolders, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
    auto* buttons = new wxStdDialogButtonSizer();
    auto* ok = new wxButton(this, wxID_OK, "Export");
    ok->SetDefault();
    buttons->AddButton(ok);
    buttons->AddButton(new wxButton(this, wxID_CANCEL, "Cancel"));
    buttons->Realize();
    top->Add(buttons, 0, wxEXPAND | wxALL, 10);
    SetSizerAndFit(top);
    // OnOK never calls Skip, so the dialog's own OK handling does not run and OnOK alone decides
    // whether the dialog closes.
    Bind(wxEVT_BUTTON, &CExportToImagesDlg::OnOK, this, wxID_OK);

    // A stored format outside the table falls back to the default.
    choice.format = IsFormatWritable(saved.format) ? saved.format : 3;
    // The extension is set here as well, because OnFormat only runs when the user changes the
    // list.
    choice.extension = GetFormatExtension(choice.format);
    // Finds the list position of choice.format through the parallel identifier vector and selects
    // it.
    for (size_t i = 0; i < formatIdentifiers.size(); ++i)
        if (formatIdentifiers[i] == choice.format)
            format->SetSelection(static_cast<int>(i));
    separateFrames->SetValue(saved.separateFrames);
    subFolders->SetValue(saved.subFolders);
    CentreOnParent();
}

void CExportToImagesDlg::OnBrowse(wxCommandEvent&) {
    // Opens at the path currently typed; Cancel leaves the text unchanged.
    wxDirDialog dialog(this, "Select a directory:", destination->GetValue());
    if (dialog.ShowModal() == wxID_OK)
        destination->SetValue(dialog.GetPath());
}

void CExportToImagesDlg::OnFormat(wxCommandEvent&) {
    const int position = format->GetSelection();
    // GetSelection returns -1 when nothing is selected; the range check keeps that from indexing
    // the vector.
    if (position >= 0 && position < static_cast<int>(formatIdentifiers.size())) {
        choice.format = formatIdentifiers[static_cast<size_t>(position)];
        choice.extension = GetFormatExtension(choice.format);
    }
}

void CExportToImagesDlg::OnOK(wxCommandEvent&) {
    // The folder is normalised to end with a backslash before it is checked, stored and handed
    // back.
    choice.destination = AddTrailingBackslash(PathFromWx(destination->GetValue()));
    choice.source = source->GetSource();
    choice.separateFrames = separateFrames->GetValue();
    choice.subFolders = subFolders->GetValue();
    // An empty destination counts as not writable without asking the file system; otherwise
    // EnsureWritableFolder decides.
    const bool writable = !choice.destination.empty() && EnsureWritableFolder(choice.destination);
    // The choices and the folder are stored before the writability check, so they are kept even
    // when the dialog stays open for another destination.
    if (const auto settings = GetSettings()) {
        CPictureExportSettings stored;
        stored.target = choice.source;
        stored.format = choice.format;
        stored.separateFrames = choice.separateFrames;
        stored.subFolders = choice.subFolders;
        settings->SetPictureExport(stored);
        settings->RememberSaveFolder(choice.destination);
    }
    if (!writable) {
        GetMessageService().ShowMessage(L"You must have write permission");
        // Focus goes back to the destination field and the dialog stays open for another try.
        destination->SetFocus();
        return;
    }
    // ShowModal in RunPictureExportDialog then returns wxID_OK, the only path on which the choice
    // is copied out.
    SetReturnCode(wxID_OK);
    EndDialog(wxID_OK);
}

bool RunPictureExportDialog(wxWindow* parent, const std::shared_ptr<CBaseObject>& root,
                            CPictureExportChoice& choice) {
    // The dialog lives on the stack; the choice is copied out before the dialog is destroyed on
    // return.
    CExportToImagesDlg dialog(parent, root);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    choice = dialog.GetChoice();
    return true;
}
