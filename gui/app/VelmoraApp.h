#pragma once

#include <memory>
#include <string>
#include <vector>

#include <wx/app.h>

#include "app/VLCommandLineInfo.h"
#include "document/CommandTable.h"

class CMainFrame;
class CSimpleSplashWnd;
class wxConfigBase;

// The viewer application: start-up in a fixed order (settings before the frame, the command line
// after it), the commands that need no document, the recent-file list, and saving the settings at
// exit.
class CVelmoraApp : public wxApp, public ICommandTarget {
public:
    CVelmoraApp();
    ~CVelmoraApp() override;

    // wxWidgets entry: InitInstance with the process arguments, unless the window tests drive
    // start-up themselves.
    bool OnInit() override;
    int OnExit() override;
    // An exception that escapes an event handler: its message is shown and the viewer goes on.
    bool OnExceptionInMainLoop() override;
    void OnUnhandledException() override;
    static void SetTestMode(bool value);
    // Window tests of start-up see the splash too (test mode leaves it out otherwise).
    static void SetSplashInTestMode(bool value);

    // Start-up with the arguments after the program name; false ends the application.
    bool InitInstance(const std::vector<std::wstring>& arguments);
    // Saves settings, presets, recent files and the layout.
    int ExitInstance();

    // Opens `path` in a new tab, or activates the tab that shows it already. A successful open
    // enters the path in the recent-file list. A folder without a trailing separator is scanned.
    bool OpenDocumentFile(const std::wstring& path);
    // The open or save file dialog; `name` is the proposed name on entry and the chosen path on
    // return.
    bool PromptFileName(std::wstring& name, const std::wstring& title, bool open);

    const std::vector<std::wstring>& GetRecentFiles() const { return recentFiles; }
    void AddRecentFile(const std::wstring& path);
    void RemoveRecentFile(const std::wstring& path);

    CMainFrame* GetMainFrame() const { return mainFrame; }
    // The user's configuration file (settings, recent files, layout); null in a memory store.
    wxConfigBase* GetConfig() const;

    bool OnCmdMsg(unsigned id, CCmdUI* update) override;

private:
    void BuildCommands();
    void OnOpen();
    void OnOpenDicomDir();
    void OnScanFolder();
    void OnOpenRecent(unsigned id);
    void LoadRecentFiles();
    void SaveRecentFiles();
    void InstallServices();
    void RemoveServices();
    // Keeps an agreed registration up to date and asks to become the default viewer.
    void RunDesktopIntegration();
    void SetSplashStatus(const wchar_t* text);

    CMainFrame* mainFrame = nullptr;
    CSimpleSplashWnd* splash = nullptr;
    CCommandTable commands;
    std::vector<std::wstring> recentFiles;
    bool started = false;
    bool desktopIntegrationQueued = false;
    struct Services;
    std::unique_ptr<Services> services;
};

wxDECLARE_APP(CVelmoraApp);
