/*
 * Starts the viewer from its command line, installs the window-system versions of the core's
 * services, owns the main frame and the recent-file list, and answers the application-wide
 * commands. OnInit turns the process arguments into wide strings and hands them to InitInstance.
 * InitInstance sets up, in order, the decoders, the settings, the splash, the recent files, the
 * commands and the services, and only then makes the main frame. OnExit runs ExitInstance only
 * once start-up has reached the frame; ExitInstance saves the recent list and the settings and
 * removes the services. An exception thrown inside the main loop becomes a message, and the loop
 * goes on.
 */
#include "app/VelmoraApp.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>

#include <wx/cmndata.h>
#include <wx/config.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/modalhook.h>

#include "app/ApplicationLook.h"
#include "app/ChildFrame.h"
#include "app/ConfigSettingsStore.h"
#include "app/DemoStudy.h"
#include "app/FileAssociations.h"
#include "app/MainFrame.h"
#include "app/MessageBoxService.h"
#include "app/VLPath.h"
#include "app/VLSetting.h"
#include "app/VLStatusBar.h"
#include "app/Version.h"
#include "app/WebLinks.h"
#include "app/WindowTaskWaiter.h"
#include "app/WxPaths.h"
#include "dialogs/AboutDlg.h"
#include "dialogs/OptionDlg.h"
#include "dialogs/SimpleSplashWnd.h"
#include "dialogs/VLDefaultViewer.h"
#include "dialogs/VLVersionDlg.h"
#include "dialogs/WxDialogService.h"
#include "document/BusyCursor.h"
#include "document/ClipboardService.h"
#include "document/CommandIds.h"
#include "document/DemoLayout.h"
#include "document/DialogService.h"
#include "document/ExportService.h"
#include "export/CodecChooser.h"
#include "export/PrintCommands.h"
#include "export/VLExportFactory.h"
#include "export/WxClipboardService.h"
#include "export/WxCodecChooser.h"
#include "imaging/DicomSupport.h"
#include "model/Progress.h"
#include "resources/ArtProvider.h"
#include "util/FileSystem.h"
#include "util/MessageService.h"
#include "util/PathUtils.h"
#include "util/Utf8.h"

namespace {

// In test mode OnInit returns at once; InitInstance still reads these flags and shows the splash
// then only when splashInTests is set.
bool testMode = false;
bool splashInTests = false;

// The wait cursor of the core's long commands.
class CWxBusyCursorHost : public IBusyCursorHost {
public:
    void BeginBusy() override { wxBeginBusyCursor(); }
    // Ends only an active busy cursor, so an EndBusy without a matching BeginBusy leaves the
    // toolkit's busy count alone.
    void EndBusy() override {
        if (wxIsBusy())
            wxEndBusyCursor();
    }
};

// An absolute form of a path from the command line or a dialog, keeping a trailing separator.
std::wstring Absolute(const std::wstring& path) {
    // When the path cannot be made absolute, it comes back unchanged. Otherwise the separator is
    // added back when the input ended with one, for example "scans/" under "/home/u" gives
    // "/home/u/scans/".
    std::error_code error;
    const std::string utf8 = WideToUtf8(path);
    auto absolute = std::filesystem::absolute(std::filesystem::path(utf8), error);
    if (error)
        return path;
    std::wstring result = PathToWide(absolute.lexically_normal().string());
    return EndsWithBackslash(path) ? AddTrailingBackslash(result) : result;
}

// The process arguments as the bytes the system passed, so that a file name that is not UTF-8 still
// opens; empty when they cannot be read.
std::vector<std::string> RawArguments() {
    // The file holds each argument followed by a NUL, the program name first. A file that cannot
    // be opened reads as no bytes, so the list is empty.
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    size_t start = 0;
    while (start < bytes.size()) {
        const size_t end = bytes.find('\0', start);
        // A last piece with no terminating NUL runs to the end of the bytes; after a final NUL,
        // start equals the size and the loop stops.
        arguments.push_back(bytes.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return arguments;
}

// The config group of the recent list; kRecentCount caps the list, and its keys run from File1 to
// File4.
const wchar_t* const kRecentGroup = L"/Recent File List";
constexpr size_t kRecentCount = 4;

} // namespace

namespace {

// Dialogs take the application look as they open.
class CLookDialogHook : public wxModalDialogHook {
public:
    CLookDialogHook() { Register(); }
    ~CLookDialogHook() override { Unregister(); }
    CLookDialogHook(const CLookDialogHook&) = delete;
    CLookDialogHook& operator=(const CLookDialogHook&) = delete;

protected:
    int Enter(wxDialog* dialog) override {
        // Dialogs the toolkit draws itself (message boxes, file choosers) hold no windows of ours.
        if (dialog && dialog->GetHandle() && !dialog->GetChildren().empty()) {
            CMainFrame* frame = wxGetApp().GetMainFrame();
            ApplyApplicationLookToControls(frame ? frame->GetApplicationLook() : LoadApplicationLook(),
                                           *dialog);
        }
        // wxID_NONE lets the dialog go on to show modally as usual.
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}
};

} // namespace

// Members are destroyed in reverse order; lookHook registers itself in its constructor and
// unregisters in its destructor.
struct CVelmoraApp::Services {
    CLookDialogHook lookHook;
    CMessageBoxService messages;
    CWxBusyCursorHost busy;
    CWxDialogService dialogs;
    CWxClipboardService clipboard;
    CWxCodecChooser codecs;
    CWindowTaskWaiter tasks;
};

CVelmoraApp::CVelmoraApp() = default;
CVelmoraApp::~CVelmoraApp() = default;

void CVelmoraApp::SetTestMode(bool value) {
    testMode = value;
}

void CVelmoraApp::SetSplashInTestMode(bool value) {
    splashInTests = value;
}

bool CVelmoraApp::OnInit() {
    if (testMode)
        return true;
    std::vector<std::wstring> arguments;
    const std::vector<std::string> raw = RawArguments();
    // Index 0, the program, is skipped. The raw bytes are used only when their count matches argc;
    // otherwise the toolkit's converted argv is used.
    for (int i = 1; i < argc; ++i)
        arguments.push_back(raw.size() == static_cast<size_t>(argc) ? PathToWide(raw[i])
                                                                    : argv[i].ToStdWstring());
    return InitInstance(arguments);
}

// The rethrow only sorts the pending exception into a message. Returning true keeps the main loop
// running.
bool CVelmoraApp::OnExceptionInMainLoop() {
    // An operation that throws (memory, DCMTK, OpenCV, FFmpeg, our own code) fails with a message; the
    // documents stay as they were, so the viewer keeps running.
    std::wstring text;
    try {
        throw;
    } catch (const std::bad_alloc&) {
        text = L"Not enough memory for this operation.";
    } catch (const std::exception& error) {
        text = L"The operation failed: " + Utf8ToWide(error.what());
    } catch (...) {
        text = L"The operation failed.";
    }
    GetMessageService().ShowMessage(text);
    return true;
}

// Only reports to stderr; nothing is shown to the user.
void CVelmoraApp::OnUnhandledException() {
    try {
        throw;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "velmora: unexpected failure: %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "velmora: unexpected failure\n");
    }
}

int CVelmoraApp::OnExit() {
    // started becomes true only after the main frame exists, so an early failure in start-up skips
    // the saving in ExitInstance.
    if (started)
        ExitInstance();
    return wxApp::OnExit();
}

bool CVelmoraApp::InitInstance(const std::vector<std::wstring>& arguments) {
    const CVLCommandLineInfo commandLine = CVLCommandLineInfo::Parse(arguments);
    // Returning false ends the application before any window exists.
    if (commandLine.help) {
        std::fputs(WideToUtf8(CVLCommandLineInfo::Usage()).c_str(), stdout);
        return false;
    }
    for (const auto& flag : commandLine.unknownFlags)
        std::fprintf(stderr, "velmora: unknown option %s (see --help)\n", WideToUtf8(flag).c_str());

    // Decoders and picture handlers first.
    InitDicomSupport();
    // The PNG handler is checked first so that the handlers are not installed twice.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxInitAllImageHandlers();
    SetVendorName("Corvallen");
    SetAppName("Velmora");

    // Settings before any window.
    auto settings = GetSettings();
    auto paths = GetPaths();
    // Without settings or paths, start-up stops. A user store that does not open leaves the
    // settings without a store, and GetConfig then returns null.
    if (!settings || !paths || !paths->InitPaths())
        return false;
    settings->SetPaths(paths);
    if (auto store = CConfigSettingsStore::OpenUser(paths->GetAppConfigFolder()))
        settings->SetStore(store);

    if (settings->IsShowSplash() && (!testMode || splashInTests)) {
        splash = new CSimpleSplashWnd();
        // The version and status texts are set only when the splash window was made.
        if (splash->Create(nullptr, GetSplashBitmap())) {
            splash->SetVersionText(VersionText(GetRunningVersion()));
            splash->SetStatusText("Load Language...");
        }
    }
    settings->LoadAll();
    LoadRecentFiles();
    BuildCommands();
    InstallServices();

    SetSplashStatus(L"Load application...");
    // Cleared before the frame exists, so that its first show queues the desktop question once.
    desktopIntegrationQueued = false;
    mainFrame = new CMainFrame();
    SetTopWindow(mainFrame);
    // Long operations report to the frame's status bar from here on; RemoveServices clears this
    // link again.
    SetProgressHost(mainFrame->GetVLStatusBar());
    services->tasks.SetStatusBar(mainFrame->GetVLStatusBar());
    started = true;

    SetSplashStatus(L"Starting...");
    // A scan from the command line opens the folder and remembers it as the next Open folder.
    if (commandLine.scan) {
        const std::wstring folder = Absolute(commandLine.folder);
        OpenDocumentFile(folder);
        settings->RememberOpenFolder(folder);
    } else if (commandLine.shellCommand == CVLCommandLineInfo::FILE_PRINT ||
               commandLine.shellCommand == CVLCommandLineInfo::FILE_PRINT_TO) {
        // Printing from the desktop: print the file, then end.
        if (!commandLine.printerName.empty())
            GetPrintData().SetPrinterName(commandLine.printerName);
        // The print runs only when the first file opened and became the active child. The call
        // then returns false, so the application ends without the main window showing.
        if (!commandLine.fileNames.empty() && OpenDocumentFile(Absolute(commandLine.fileNames.front())))
            if (CChildFrame* child = mainFrame->GetActiveChild())
                PrintDocument(mainFrame, child->GetDocument(), true);
        if (splash)
            splash->Destroy();
        splash = nullptr;
        mainFrame->Destroy();
        return false;
    } else {
        for (const auto& file : commandLine.fileNames)
            OpenDocumentFile(Absolute(file));
    }
    // The demo opens on its reading layout whatever layout the user chose last.
    if (commandLine.demo && OpenDocumentFile(Utf8ToWide(EnsureDemoStudy())))
        if (CChildFrame* child = mainFrame->GetActiveChild())
            ShowDemoReadingLayout(*child->GetDocument());

    // The splash goes before the main window shows, so nothing of it can cover the window or a
    // question asked above it.
    if (splash) {
        splash->Hide();
        splash->Destroy();
    }
    splash = nullptr;

    // The default-viewer question is asked once the main window is on the screen: as its child, on
    // top of it under any window manager, and without a modal loop inside start-up.
    if (!commandLine.cd) {
        // A show event can arrive more than once; the flag queues the question only on the first
        // show. CallAfter runs it after the show has been handled, and the mainFrame check skips
        // it once ExitInstance has cleared the pointer.
        mainFrame->Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
            event.Skip();
            if (event.IsShown() && !desktopIntegrationQueued) {
                desktopIntegrationQueued = true;
                CallAfter([this] {
                    if (mainFrame)
                        RunDesktopIntegration();
                });
            }
        });
    }
    if (settings->IsShowMaximized())
        mainFrame->Maximize();
    // Update paints the frame at once instead of waiting for the event loop.
    mainFrame->Show();
    mainFrame->Update();
    return true;
}

int CVelmoraApp::ExitInstance() {
    // started makes a second call do nothing.
    if (!started)
        return 0;
    started = false;
    SaveRecentFiles();
    if (auto settings = GetSettings())
        settings->SaveAll();
    if (wxConfigBase* config = GetConfig())
        config->Flush();
    RemoveServices();
    // Only the pointer is dropped here; the frame is not deleted in this method.
    mainFrame = nullptr;
    return 0;
}

void CVelmoraApp::SetSplashStatus(const wchar_t* text) {
    if (splash)
        splash->SetStatusText(text);
}

// Every service but the export factory is a member of the Services struct and is registered by its
// address. The struct must outlive these registrations, so it is made before any of them.
void CVelmoraApp::InstallServices() {
    services = std::make_unique<Services>();
    SetMessageService(&services->messages);
    SetBusyCursorHost(&services->busy);
    SetDialogService(&services->dialogs);
    SetClipboardService(&services->clipboard);
    SetExportService(std::make_shared<CVLExportFactory>());
    SetCodecChooser(&services->codecs);
    SetTaskWaitHost(&services->tasks);
    InstallBrowserUrlOpener();
}

void CVelmoraApp::RemoveServices() {
    // Each registration is cleared before services.reset() frees the objects behind them. The
    // progress host, set in InitInstance, is the frame's status bar.
    SetProgressHost(nullptr);
    SetTaskWaitHost(nullptr);
    SetMessageService(nullptr);
    SetBusyCursorHost(nullptr);
    SetDialogService(nullptr);
    SetClipboardService(nullptr);
    SetExportService(nullptr);
    SetCodecChooser(nullptr);
    services.reset();
}

void CVelmoraApp::RunDesktopIntegration() {
    auto settings = GetSettings();
    auto associations = std::make_shared<CFileAssociations>();
    // Nothing is written before the user has answered (see CFileAssociations).
    associations->RegisterAtStartup();
    CheckDefaultViewerAtStartup(mainFrame, settings && settings->IsShowDefaultViewerPrompt(), associations);
}

wxConfigBase* CVelmoraApp::GetConfig() const {
    auto settings = GetSettings();
    if (!settings)
        return nullptr;
    // A config exists only when the store is a CConfigSettingsStore; with any other store, loading
    // and saving the recent list do nothing.
    auto store = std::dynamic_pointer_cast<CConfigSettingsStore>(settings->GetStore());
    return store ? store->GetConfig() : nullptr;
}

bool CVelmoraApp::OpenDocumentFile(const std::wstring& requested) {
    // An already open document is only brought to the front and keeps its place in the recent
    // list; only a new successful open moves it to the top.
    if (!mainFrame || requested.empty())
        return false;
    std::wstring path = requested;
    // A folder is scanned: on this platform that is a path ending with a separator.
    if (!EndsWithBackslash(path) && DirectoryExists(path))
        path += L'/';
    if (CChildFrame* open = mainFrame->FindDocument(path)) {
        mainFrame->ActivateDocument(open);
        return true;
    }
    if (!mainFrame->OpenDocument(path))
        return false;
    AddRecentFile(path);
    return true;
}

bool CVelmoraApp::PromptFileName(std::wstring& name, const std::wstring& title, bool open) {
    auto settings = GetSettings();
    wxString wildcard;
    // With this extra first filter the Open list has four filters and the Save list three; the
    // index set below picks "All files" in both.
    if (open)
        wildcard += "All DICOM files (*.dcm;*.dcm30)|*.dcm;*.dcm30|";
    wildcard += "DICOM files (*.dcm)|*.dcm|DICOM 3.0 files (*.dcm30)|*.dcm30|All files (*.*)|*";
    wxFileName proposed(PathToWx(name));
    std::wstring folder;
    // Open starts in the last Open folder. Save starts in the image's own folder when that folder
    // can be written, else in the last Save folder. A name with no folder also starts in the last
    // Save folder.
    if (open)
        folder = settings ? settings->GetOpenFolder() : L"";
    else if (proposed.HasVolume() || !proposed.GetPath().empty())
        // A save starts beside the image's source, unless that folder cannot be written (a CD,
        // someone else's folder): then in the last save folder.
        folder = wxFileName::IsDirWritable(proposed.GetPath()) ? PathFromWx(proposed.GetPath())
                 : settings                                    ? settings->GetSaveFolder()
                                                               : L"";
    else
        folder = settings ? settings->GetSaveFolder() : L"";
    // With no folder chosen above, the dialog starts in the folder of the proposed name.
    wxFileDialog dialog(mainFrame, title, folder.empty() ? proposed.GetPath() : PathToWx(folder),
                        proposed.GetFullName(), wildcard,
                        open ? (wxFD_OPEN | wxFD_FILE_MUST_EXIST) : (wxFD_SAVE | wxFD_OVERWRITE_PROMPT));
    // All files is selected when the dialog opens.
    dialog.SetFilterIndex(open ? 3 : 2);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    name = PathFromWx(dialog.GetPath());
    if (settings) {
        // GetPathWithSep keeps the trailing separator in the folder that is remembered.
        const std::wstring chosenFolder = PathFromWx(wxFileName(dialog.GetPath()).GetPathWithSep());
        if (open)
            settings->RememberOpenFolder(chosenFolder);
        else
            settings->RememberSaveFolder(chosenFolder);
    }
    return true;
}

void CVelmoraApp::BuildCommands() {
    commands.Add(ID_FILE_OPEN, [this](unsigned) { OnOpen(); });
    commands.Add(ID_OPEN_DICOMDIR, [this](unsigned) { OnOpenDicomDir(); });
    commands.AddUpdate(ID_OPEN_ZIP, [](CCmdUI& update) { update.Enable(false); });
    commands.Add(ID_SCAN_FOLDER, [this](unsigned) { OnScanFolder(); });
    commands.Add(ID_FILE_PRINT_SETUP, [this](unsigned) { RunPrintSetup(mainFrame); });
    commands.Add(ID_APP_ABOUT, [this](unsigned) { CAboutDlg::Run(mainFrame); });
    commands.Add(ID_PREFERENCES,
                 [this](unsigned) { RunOptionDialog(mainFrame, IDialogService::kPageGeneral, nullptr); });
    // The four help links share one handler, which receives the id of the command that was chosen.
    for (unsigned id : {ID_HELP_FEEDBACK, ID_HELP_WEBSITE, ID_HELP_DONATE, ID_HELP_HISTORY})
        commands.Add(id, [](unsigned command) { OpenWebLink(static_cast<int>(command)); });
    commands.Add(ID_CHECK_UPDATES, [this](unsigned) { RunUpdateCheck(mainFrame); });
    commands.Add(ID_APP_EXIT, [this](unsigned) { mainFrame->Close(); });
    commands.AddRange(
        ID_FILE_MRU_FIRST, ID_FILE_MRU_LAST, [this](unsigned id) { OnOpenRecent(id); },
        [this](CCmdUI& update) { update.Enable(update.GetId() - ID_FILE_MRU_FIRST < recentFiles.size()); });
    for (unsigned id : {ID_LANGUAGE_GERMAN, ID_LANGUAGE_BULGARIAN, ID_LANGUAGE_FRENCH})
        commands.AddUpdate(id, [](CCmdUI& update) { update.Enable(false); });
}

bool CVelmoraApp::OnCmdMsg(unsigned id, CCmdUI* update) {
    return commands.OnCmdMsg(id, update);
}

void CVelmoraApp::OnOpen() {
    std::wstring name;
    if (PromptFileName(name, L"Open", true))
        OpenDocumentFile(name);
}

void CVelmoraApp::OnOpenDicomDir() {
    std::wstring name = L"DICOMDIR";
    if (PromptFileName(name, L"Open DICOMDIR", true))
        OpenDocumentFile(name);
}

void CVelmoraApp::OnScanFolder() {
    auto settings = GetSettings();
    std::wstring start = settings ? settings->GetOpenFolder() : L"";
    if (start.empty())
        start = PathFromWx(wxGetCwd());
    wxDirDialog dialog(mainFrame, "Select a Dicom directory:", PathToWx(start),
                       wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK)
        return;
    const std::wstring folder = AddTrailingBackslash(PathFromWx(dialog.GetPath()));
    OpenDocumentFile(folder);
    if (settings)
        settings->RememberOpenFolder(folder);
}

void CVelmoraApp::OnOpenRecent(unsigned id) {
    // The subtraction is unsigned, so an id below ID_FILE_MRU_FIRST wraps to a large index, and
    // the check below rejects it.
    const size_t index = id - ID_FILE_MRU_FIRST;
    if (index >= recentFiles.size())
        return;
    // The path is copied because a successful open calls AddRecentFile, which reorders the very
    // vector it came from.
    const std::wstring path = recentFiles[index];
    // A path that no longer opens leaves the list.
    if (!OpenDocumentFile(path))
        RemoveRecentFile(path);
}

void CVelmoraApp::AddRecentFile(const std::wstring& path) {
    // Removing the path first moves a duplicate to the front. For example, {A,B,C,D} plus C gives
    // {C,A,B,D}, and then adding E gives {E,C,A,B} after the cut to four.
    RemoveRecentFile(path);
    recentFiles.insert(recentFiles.begin(), path);
    if (recentFiles.size() > kRecentCount)
        recentFiles.resize(kRecentCount);
    if (mainFrame)
        mainFrame->RebuildMenuBar();
}

void CVelmoraApp::RemoveRecentFile(const std::wstring& path) {
    const size_t before = recentFiles.size();
    recentFiles.erase(std::remove(recentFiles.begin(), recentFiles.end(), path), recentFiles.end());
    // The menu is rebuilt only when something was removed.
    if (mainFrame && recentFiles.size() != before)
        mainFrame->RebuildMenuBar();
}

void CVelmoraApp::LoadRecentFiles() {
    recentFiles.clear();
    wxConfigBase* config = GetConfig();
    if (!config)
        return;
    for (size_t i = 1; i <= kRecentCount; ++i) {
        wxString path;
        // Empty or missing keys are skipped, so gaps in the stored list close up.
        if (config->Read(wxString(kRecentGroup) + "/File" + std::to_string(i), &path) && !path.empty())
            recentFiles.push_back(path.ToStdWstring());
    }
}

void CVelmoraApp::SaveRecentFiles() {
    wxConfigBase* config = GetConfig();
    if (!config)
        return;
    // The group is deleted first, so keys from an earlier, longer list do not stay behind and come
    // back on the next load.
    config->DeleteGroup(kRecentGroup);
    for (size_t i = 0; i < recentFiles.size(); ++i)
        config->Write(wxString(kRecentGroup) + "/File" + std::to_string(i + 1), wxString(recentFiles[i]));
}
