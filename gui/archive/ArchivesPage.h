#pragma once

#include <memory>
#include <string>
#include <vector>

#include "archive/ArchiveJob.h"
#include "archive/ArchiveServer.h"
#include "dialogs/OptionPage.h"

class wxButton;
class wxListBox;
class wxStaticText;

// "Archives": the image archives the viewer can query, with Add, Edit, Remove and Test. Test runs
// a C-ECHO or a QIDO-RS request off the window thread and shows the success or the exact failure.
// The list is written on OK; passwords and tokens stay in memory for the session only.
class CArchivesPage : public COptionPage {
public:
    explicit CArchivesPage(wxWindow* parent);
    ~CArchivesPage() override;

    void OnOK() override;

    const std::vector<CArchiveServer>& GetServers() const { return servers; }
    // The buttons' actions, also driven by the window tests. Add and Edit open the server dialog.
    void AddServer();
    void EditServer();
    void RemoveServer();
    void TestServer();
    // Whether a test is running.
    bool IsTesting() const { return testing; }
    // The result of the last test: "Test of NAME: success" or "Test of NAME failed: REASON".
    wxString GetTestResult() const;

protected:
    void OnInitDialog() override;

private:
    void FillList(int selection);
    void UpdateButtons();
    void ShowTestResult(const std::wstring& text);

    std::vector<CArchiveServer> servers;
    wxListBox* list = nullptr;
    wxButton* editButton = nullptr;
    wxButton* removeButton = nullptr;
    wxButton* testButton = nullptr;
    wxStaticText* testResult = nullptr;
    bool testing = false;
    CArchiveJob job;
};
