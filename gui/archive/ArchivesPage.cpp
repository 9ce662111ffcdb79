/*
 * Keeps an editable copy of the archive list for this options page. OnInitDialog loads it from the
 * settings store and puts back the secrets held for this session; Add, Edit and Remove change the
 * copy and refill the list box; OnOK saves it. Test validates the chosen entry, then runs an echo
 * through a CArchiveJob on another thread and shows the outcome in a label. The testing flag keeps
 * a second test from starting and is cleared on each completion path. The destructor waits for the
 * job, so no answer reaches a destroyed page.
 */
#include "archive/ArchivesPage.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "app/SettingsStore.h"
#include "app/VLSetting.h"
#include "archive/ArchiveClient.h"
#include "archive/ArchiveServerDlg.h"
#include "archive/ArchiveServerList.h"
#include "util/MessageService.h"

namespace {

// Shows the name followed by the server's own description; a server named PACS reads "PACS  (" +
// Describe() + ")".
wxString ListEntry(const CArchiveServer& server) {
    return wxString(server.name) + "  (" + wxString(server.Describe()) + ")";
}

} // namespace

CArchivesPage::CArchivesPage(wxWindow* parent) : COptionPage(parent, "Archives") {
    wxSizer* sizer = GetContentSizer();
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    list = new wxListBox(this, wxID_ANY, wxDefaultPosition, wxSize(360, 160));
    list->SetName("archive_list");
    row->Add(list, 1, wxEXPAND | wxRIGHT, 5);
    auto* buttons = new wxBoxSizer(wxVERTICAL);
    auto* addButton = new wxButton(this, wxID_ANY, "Add...");
    addButton->SetName("archive_add");
    editButton = new wxButton(this, wxID_ANY, "Edit...");
    editButton->SetName("archive_edit");
    removeButton = new wxButton(this, wxID_ANY, "Remove");
    removeButton->SetName("archive_remove");
    testButton = new wxButton(this, wxID_ANY, "Test");
    testButton->SetName("archive_test");
    for (wxButton* button : {addButton, editButton, removeButton, testButton})
        buttons->Add(button, 0, wxEXPAND | wxBOTTOM, 4);
    row->Add(buttons, 0);
    sizer->Add(row, 1, wxEXPAND | wxALL, 5);
    testResult = new wxStaticText(this, wxID_ANY, wxString());
    testResult->SetName("archive_test_result");
    sizer->Add(testResult, 0, wxEXPAND | wxALL, 5);

    addButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { AddServer(); });
    editButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EditServer(); });
    removeButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { RemoveServer(); });
    testButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { TestServer(); });
    list->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { UpdateButtons(); });
    list->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { EditServer(); });
    // Sets the starting state: nothing is selected yet, so Edit, Remove and Test begin disabled.
    UpdateButtons();
}

CArchivesPage::~CArchivesPage() {
    // A running test ends within the server's time-out; its answer is dropped with the page.
    job.Wait();
}

void CArchivesPage::OnInitDialog() {
    CArchiveServerList stored;
    if (const auto settings = GetSettings())
        if (const auto store = settings->GetStore())
            stored.Load(*store);
    // The stored list carries no passwords or tokens, so the ones remembered earlier in this
    // process are put back before any test can use them.
    servers = stored.Servers();
    ApplySessionSecrets(servers);
    // Selects the first entry when there is one; -1 leaves nothing selected.
    FillList(servers.empty() ? -1 : 0);
}

void CArchivesPage::OnOK() {
    const auto settings = GetSettings();
    const auto store = settings ? settings->GetStore() : nullptr;
    // Without a settings store nothing is saved, and the session's secrets are not remembered
    // either.
    if (!store)
        return;
    CArchiveServerList edited;
    edited.Servers() = servers;
    // The list goes to the settings without secrets; the secrets stay in this process.
    edited.Save(*store);
    RememberSessionSecrets(servers);
}

void CArchivesPage::FillList(int selection) {
    list->Clear();
    for (const CArchiveServer& server : servers)
        list->Append(ListEntry(server));
    // An index out of range, such as -1, leaves the list unselected, and UpdateButtons then
    // disables the buttons that act on one entry.
    if (selection >= 0 && selection < static_cast<int>(servers.size()))
        list->SetSelection(selection);
    UpdateButtons();
}

void CArchivesPage::UpdateButtons() {
    const bool chosen = list->GetSelection() != wxNOT_FOUND;
    editButton->Enable(chosen);
    removeButton->Enable(chosen);
    // Test also stays off while a test runs, since the page has one job.
    testButton->Enable(chosen && !testing);
}

void CArchivesPage::AddServer() {
    // The list is capped at the limit the server list defines; Add is refused at it.
    if (servers.size() >= static_cast<size_t>(CArchiveServerList::kMaxServers)) {
        GetMessageService().ShowMessage(L"No more archives can be added.");
        return;
    }
    CArchiveServer fresh;
    // A new entry starts with the local host address filled in.
    fresh.host = L"127.0.0.1";
    CArchiveServerDlg dialog(this, fresh);
    if (dialog.ShowModal() != wxID_OK)
        return;
    servers.push_back(dialog.GetServer());
    SetModified();
    // The new entry is last, so it is selected there.
    FillList(static_cast<int>(servers.size()) - 1);
}

void CArchivesPage::EditServer() {
    const int index = list->GetSelection();
    if (index == wxNOT_FOUND)
        return;
    // The dialog works on its own copy; the entry is replaced only when it is closed with OK.
    CArchiveServerDlg dialog(this, servers[static_cast<size_t>(index)]);
    if (dialog.ShowModal() != wxID_OK)
        return;
    servers[static_cast<size_t>(index)] = dialog.GetServer();
    SetModified();
    FillList(index);
}

void CArchivesPage::RemoveServer() {
    const int index = list->GetSelection();
    if (index == wxNOT_FOUND)
        return;
    servers.erase(servers.begin() + index);
    SetModified();
    // Keeps the selection on the row that moved up, or on the new last row: removing row 2 of 3
    // selects row 1, removing row 0 of 3 selects row 0, and removing the only entry gives -1, no
    // selection.
    FillList(index < static_cast<int>(servers.size()) ? index : index - 1);
}

void CArchivesPage::TestServer() {
    const int index = list->GetSelection();
    if (index == wxNOT_FOUND || testing)
        return;
    // The entry is copied and captured by value, so the worker's description does not change if
    // the list is edited during the test.
    const CArchiveServer server = servers[static_cast<size_t>(index)];
    const std::wstring name = server.name;
    // An unusable description is reported at once, with no thread started.
    const std::wstring problem = server.Validate();
    if (!problem.empty()) {
        ShowTestResult(L"Test of " + name + L" failed: " + problem);
        return;
    }
    // Set before Start so that UpdateButtons disables Test right away.
    testing = true;
    ShowTestResult(L"Testing " + name + L"...");
    UpdateButtons();
    const bool started = job.Start(
        this,
        [this, server, name]() -> std::function<void()> {
            std::wstring error;
            const bool ok = CreateArchiveClient(server)->Echo(error);
            const std::wstring text =
                ok ? L"Test of " + name + L": success" : L"Test of " + name + L" failed: " + error;
            return [this, text] {
                testing = false;
                ShowTestResult(text);
                UpdateButtons();
            };
        },
        [this, name](const std::wstring& error) {
            testing = false;
            ShowTestResult(L"Test of " + name + L" failed: " + error);
            UpdateButtons();
        });
    // When Start reports failure, the state set above is undone here and the failure is shown.
    if (!started) {
        testing = false;
        ShowTestResult(L"Test of " + name + L" failed: no thread could be started");
        UpdateButtons();
    }
}

wxString CArchivesPage::GetTestResult() const {
    return testResult->GetLabelText();
}

void CArchivesPage::ShowTestResult(const std::wstring& text) {
    // The label is literal text: '&' in an error is not a mnemonic.
    testResult->SetLabelText(text);
    // Layout lets the sizer give the label room for its new text.
    Layout();
}
