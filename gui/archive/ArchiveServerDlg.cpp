/*
 * Edits a copy of a CArchiveServer in a two-column grid of labelled fields, each named for lookup.
 * The constructor fills the fields from the held server but leaves the secret fields empty.
 * ShowProtocolFields enables only the fields of the chosen protocol and retrieve method, and runs
 * again after each change of either choice. TransferDataFromWindow builds a new entry from the
 * fields and checks the name, the time-out, the ports and the server's own Validate. Only then
 * does it replace `server`, so a cancelled or failed dialog leaves it as it was given.
 */
#include "archive/ArchiveServerDlg.h"

#include <initializer_list>

#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "dialogs/DialogFields.h"
#include "util/MessageService.h"

namespace {

// Adds a label and a text field as one grid row. The field widens with the dialog because the
// second column is the growable one.
wxTextCtrl* AddField(wxWindow* parent, wxFlexGridSizer* grid, const wxString& label, const char* name,
                     const wxString& value, long style = 0) {
    grid->Add(new wxStaticText(parent, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
    auto* field = new wxTextCtrl(parent, wxID_ANY, value, wxDefaultPosition, wxSize(260, -1), style);
    field->SetName(name);
    grid->Add(field, 1, wxEXPAND);
    return field;
}

wxChoice* AddChoice(wxWindow* parent, wxFlexGridSizer* grid, const wxString& label, const char* name,
                    const wxArrayString& entries, int selection) {
    grid->Add(new wxStaticText(parent, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
    auto* choice = new wxChoice(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, entries);
    choice->SetName(name);
    choice->SetSelection(selection);
    grid->Add(choice, 1, wxEXPAND);
    return choice;
}

wxArrayString Entries(std::initializer_list<const char*> texts) {
    wxArrayString entries;
    for (const char* text : texts)
        entries.Add(text);
    return entries;
}

// A value of 0 or less shows as an empty field: port 0 shows nothing, port 104 shows "104".
wxString Number(int value) {
    return value > 0 ? wxString::Format("%d", value) : wxString();
}

} // namespace

CArchiveServerDlg::CArchiveServerDlg(wxWindow* parent, const CArchiveServer& server)
    : wxDialog(parent, wxID_ANY, "Archive", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      server(server) {
    SetName("archive_server_dialog");
    auto* grid = new wxFlexGridSizer(2, wxSize(8, 5));
    grid->AddGrowableCol(1);
    name = AddField(this, grid, "Name:", "archive_name", server.name);
    // Index 0 is DIMSE and 1 is DICOMweb. ShowProtocolFields and TransferDataFromWindow read the
    // same indexes, as they do for C-GET (0) and C-MOVE (1) below.
    protocol = AddChoice(this, grid, "Protocol:", "archive_protocol", Entries({"DICOM (DIMSE)", "DICOMweb"}),
                         server.protocol == CArchiveServer::PROTOCOL_DICOMWEB ? 1 : 0);
    calledAet = AddField(this, grid, "Called AE title:", "archive_called_aet", server.calledAet);
    host = AddField(this, grid, "Host:", "archive_host", server.host);
    port = AddField(this, grid, "Port:", "archive_port", Number(server.port));
    method = AddChoice(this, grid, "Retrieve with:", "archive_method", Entries({"C-GET", "C-MOVE"}),
                       server.retrieveMethod == CArchiveServer::RETRIEVE_MOVE ? 1 : 0);
    movePort = AddField(this, grid, "Our port for C-MOVE:", "archive_move_port", Number(server.movePort));
    baseUrl = AddField(this, grid, "DICOMweb address:", "archive_url", server.baseUrl);
    user = AddField(this, grid, "User:", "archive_user", server.user);
    // The held password and token are never put into the fields. An empty field means keep what is
    // held, as the note below says.
    password = AddField(this, grid, "Password:", "archive_password", wxString(), wxTE_PASSWORD);
    token = AddField(this, grid, "Bearer token:", "archive_token", wxString(), wxTE_PASSWORD);
    // The empty cell fills the label column, so the note sits under the fields.
    grid->AddSpacer(0);
    secretNote =
        new wxStaticText(this, wxID_ANY,
                         server.password.empty() && server.token.empty()
                             ? "Passwords and tokens are kept for this session only."
                             : "A secret is kept for this session; leave the fields empty to keep it.");
    secretNote->SetName("archive_secret_note");
    grid->Add(secretNote);
    ourAet = AddField(this, grid, "Our AE title:", "archive_our_aet", server.ourAet);
    timeout = AddField(this, grid, "Time-out (seconds):", "archive_timeout", Number(server.timeoutSeconds));

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 1, wxEXPAND | wxALL, 10);
    top->Add(CreateSeparatedButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
    SetSizerAndFit(top);
    protocol->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { ShowProtocolFields(); });
    method->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { ShowProtocolFields(); });
    ShowProtocolFields();
    CentreOnParent();
}

void CArchiveServerDlg::ShowProtocolFields() {
    // DIMSE fields and DICOMweb fields are enabled in turn. The C-MOVE port also needs C-MOVE
    // chosen, so DIMSE with C-GET leaves it disabled.
    const bool web = protocol->GetSelection() == 1;
    for (wxWindow* field : {static_cast<wxWindow*>(calledAet), static_cast<wxWindow*>(host),
                            static_cast<wxWindow*>(port), static_cast<wxWindow*>(method)})
        field->Enable(!web);
    movePort->Enable(!web && method->GetSelection() == 1);
    for (wxWindow* field : {baseUrl, user, password, token})
        field->Enable(web);
}

bool CArchiveServerDlg::TransferDataFromWindow() {
    // Starting from a copy keeps every member that has no field here, and leaves `server`
    // untouched until all checks pass.
    CArchiveServer entered = server;
    entered.name = name->GetValue().Strip(wxString::both).ToStdWstring();
    entered.protocol =
        protocol->GetSelection() == 1 ? CArchiveServer::PROTOCOL_DICOMWEB : CArchiveServer::PROTOCOL_DIMSE;
    entered.calledAet = calledAet->GetValue().Strip(wxString::both).ToStdWstring();
    entered.host = host->GetValue().Strip(wxString::both).ToStdWstring();
    entered.retrieveMethod =
        method->GetSelection() == 1 ? CArchiveServer::RETRIEVE_MOVE : CArchiveServer::RETRIEVE_GET;
    entered.baseUrl = baseUrl->GetValue().Strip(wxString::both).ToStdWstring();
    entered.user = user->GetValue().Strip(wxString::both).ToStdWstring();
    entered.ourAet = ourAet->GetValue().Strip(wxString::both).ToStdWstring();
    if (entered.protocol == CArchiveServer::PROTOCOL_DICOMWEB) {
        // A typed secret replaces the one held; another user or address drops it.
        if (!password->IsEmpty() || !token->IsEmpty()) {
            entered.password = password->GetValue().ToStdWstring();
            entered.token = token->GetValue().ToStdWstring();
        } else if (entered.user != server.user || entered.baseUrl != server.baseUrl) {
            entered.password.clear();
            entered.token.clear();
        }
    } else {
        // A DIMSE entry never keeps a password or token.
        entered.password.clear();
        entered.token.clear();
    }
    if (entered.name.empty()) {
        GetMessageService().ShowMessage(L"Please enter a name for the archive.");
        name->SetFocus();
        return false;
    }
    // Time-outs from 1 to 3600 seconds are accepted. A false result ends the transfer with
    // `server` unchanged.
    if (!ReadIntegerField(timeout, "Time-out", 1, 3600, entered.timeoutSeconds))
        return false;
    // Ports are read only for DIMSE. A DICOMweb entry keeps the port and C-MOVE port copied from
    // the held server.
    if (entered.protocol == CArchiveServer::PROTOCOL_DIMSE) {
        if (!ReadIntegerField(port, "Port", 1, 65535, entered.port))
            return false;
        if (entered.retrieveMethod == CArchiveServer::RETRIEVE_MOVE &&
            !ReadIntegerField(movePort, "Our port for C-MOVE", 1, 65535, entered.movePort))
            return false;
    }
    // Validate checks the whole entry last; a non-empty text is the problem shown to the user.
    // Only after it passes is the held server replaced.
    const std::wstring problem = entered.Validate();
    if (!problem.empty()) {
        GetMessageService().ShowMessage(L"This archive cannot be used: " + problem);
        return false;
    }
    server = entered;
    return true;
}
