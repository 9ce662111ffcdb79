#pragma once

#include <map>
#include <string>
#include <vector>

#include <wx/aui/aui.h>
#include <wx/frame.h>

#include "document/CommandRouter.h"
#include "document/CommandTable.h"

class CChildFrame;
class wxArrayString;
class CQueryRetrieveDlg;
class CVLStatusBar;
class wxAuiNotebook;
class wxAuiNotebookEvent;
class wxAuiToolBar;
class wxComboBox;
class wxMenu;

// The main window: menu bar, the eight tool bars, the status bar, and one tab per open document.
// Every menu, tool-bar and accelerator command is routed through the active document's view,
// the document, its frame, this frame and the application, in that order.
// Opens files and folders dropped on a window of the viewer, each as a document; false when none opened.
bool OpenDroppedFiles(const wxArrayString& names);

class CMainFrame : public wxFrame, public ICommandTarget {
public:
    CMainFrame();
    ~CMainFrame() override;

    // A new document tab showing `path`; null when nothing could be opened (the user was told).
    CChildFrame* OpenDocument(const std::wstring& path);
    // The tab showing `path`, or null.
    CChildFrame* FindDocument(const std::wstring& path) const;
    void ActivateDocument(CChildFrame* child);
    // Names a document (its tab, and the frame's title while it is the active one).
    void SetDocumentTitle(CChildFrame* child, const std::wstring& title);
    // Closes one tab (asking to save a modified document); false when the user cancelled.
    bool CloseDocument(CChildFrame* child);
    // Closes every tab; false when the user cancelled one.
    bool CloseAllDocuments();
    CChildFrame* GetActiveChild() const;
    std::vector<CChildFrame*> GetChildren() const;

    // The routing chain of the active window.
    CCommandRouter BuildRouter() const;
    bool OnCmdMsg(unsigned id, CCmdUI* update) override;

    CVLStatusBar* GetVLStatusBar() const { return statusBar; }
    wxAuiNotebook* GetNotebook() const { return notebook; }
    wxAuiManager& GetAuiManager() { return manager; }
    wxComboBox* GetPresetCombo() const { return presetCombo; }
    wxAuiToolBar* GetToolbar(const std::wstring& name) const;
    // The tool bars' right-click menu: each bar, checked while shown, then "Customize...".
    wxMenu* BuildToolbarMenu();
    // The prompt of the tool-bar button under the pointer in the message pane; empty gives the
    // pane its text back.
    void ShowToolPrompt(const wxString& prompt);

    // Menu 128 without a document, 129 with one; rebuilt when the active document or the recent
    // files change.
    void RebuildMenuBar();
    // Full-screen mode: only the picture and the Full Screen tool bar stay.
    void ToggleFullScreen();
    void SetApplicationLook(int look);
    int GetApplicationLook() const { return look; }
    // Refreshes the status panes and the preset combo box from the active document.
    void UpdateStatusPanes();
    // Fills the preset combo box from the settings' list.
    void RefillPresetCombo();

    // The docking layout kept in the configuration.
    void SaveLayout();
    // Shows the Query/Retrieve dialog (made on first use; it keeps its state while hidden).
    CQueryRetrieveDlg* ShowQueryRetrieve();

private:
    void CreateToolbars();
    void BuildFrameCommands();
    void RestoreLayout();
    void OnMenuCommand(wxCommandEvent& event);
    void OnUpdateUI(wxUpdateUIEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnIdle(wxIdleEvent& event);
    void OnPageChanged(wxAuiNotebookEvent& event);
    void OnPageClose(wxAuiNotebookEvent& event);
    void OnPresetComboDropDown(wxCommandEvent& event);
    void OnPresetComboSelect(wxCommandEvent& event);
    void OnZoomSlider(wxCommandEvent& event);
    // The layout tool's menu of grids, under its button.
    void ShowLayoutMenu();
    void ShowHelp();
    void ArrangeTabs(unsigned command);
    // After a save of the active document: where the file went, in the status bar, and the tab's
    // new title.
    void ShowSaveResult(CChildFrame* child);

    wxAuiManager manager;
    wxAuiNotebook* notebook = nullptr;
    CVLStatusBar* statusBar = nullptr;
    wxComboBox* presetCombo = nullptr;
    std::vector<std::pair<std::wstring, wxAuiToolBar*>> toolbars;
    CCommandTable frameCommands;
    CQueryRetrieveDlg* queryRetrieve = nullptr;
    int look;
    bool menuHasDocument = false;
    bool menuDirty = true;
    // The synchronisation note last written to the message pane.
    std::wstring shownSyncNote;
    // The document and viewport whose pixel value the status bar may show: another one clears it.
    const CChildFrame* probedChild = nullptr;
    size_t probedViewport = 0;
    // The saves of each tab's document already reported.
    std::map<CChildFrame*, unsigned> shownSaves;
    wxString shownToolPrompt;
    wxString textBeforeToolPrompt;
    // Tool bars shown before full-screen mode.
    std::vector<std::wstring> shownBeforeFullScreen;
};
