#pragma once

#include <wx/dialog.h>

#include "archive/ArchiveServer.h"

class wxChoice;
class wxStaticText;
class wxTextCtrl;

// Adding or editing one archive: its name and either a DIMSE peer (called AE title, host, port,
// retrieve by C-GET or C-MOVE to our port) or a DICOMweb base address with an optional user and
// password or token; our AE title and the time-out. A password or token is never shown back: the
// fields start empty, and left empty they keep the secret this session already holds.
class CArchiveServerDlg : public wxDialog {
public:
    CArchiveServerDlg(wxWindow* parent, const CArchiveServer& server);

    // The description as entered; valid once the dialog was closed with OK.
    const CArchiveServer& GetServer() const { return server; }
    // Reads the fields; refused with the reason (and the dialog stays open) when the description
    // is not usable.
    bool TransferDataFromWindow() override;

private:
    void ShowProtocolFields();

    CArchiveServer server;
    wxTextCtrl* name = nullptr;
    wxChoice* protocol = nullptr;
    wxTextCtrl* calledAet = nullptr;
    wxTextCtrl* host = nullptr;
    wxTextCtrl* port = nullptr;
    wxChoice* method = nullptr;
    wxTextCtrl* movePort = nullptr;
    wxTextCtrl* baseUrl = nullptr;
    wxTextCtrl* user = nullptr;
    wxTextCtrl* password = nullptr;
    wxTextCtrl* token = nullptr;
    wxStaticText* secretNote = nullptr;
    wxTextCtrl* ourAet = nullptr;
    wxTextCtrl* timeout = nullptr;
};
