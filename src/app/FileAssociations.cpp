/*
 * Registers the program as the desktop's viewer of application/dicom on a freedesktop-style
 * desktop. RegisterFileType writes a shared-mime-info package and a desktop entry under the user's
 * data folder, and BindExtension puts that entry first among the defaults in mimeapps.list in the
 * config folder. Refresh then runs the cache tools through runTool, except for an installed
 * program, one whose share folder already holds the desktop entry. At startup CheckDefaultViewer
 * links ShouldAskDefaultViewer, the caller's question and ApplyDefaultViewerAnswer.
 */
#include "app/FileAssociations.h"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/MimeAppsList.h"
#include "app/VLSetting.h"
#include "util/FileSystem.h"
#include "util/PathUtils.h"
#include "util/UserFolders.h"
#include "util/Utf8.h"

extern char** environ;

const wchar_t CFileAssociations::kMimeType[] = L"application/dicom";
const wchar_t CFileAssociations::kDesktopFileId[] = L"velmora.desktop";

namespace {
const wchar_t kDisplayName[] = L"Velmora DICOM file";
const wchar_t kDefaultSection[] = L"Default Applications";
const wchar_t kRemovedSection[] = L"Removed Associations";
const wchar_t kMimePackageName[] = L"velmora.xml";

std::wstring WithSlash(std::wstring folder) {
    if (!folder.empty() && folder.back() != L'/')
        folder += L'/';
    return folder;
}

bool WriteTextFile(const std::wstring& path, const std::wstring& text) {
    // True only when ReplaceFileContents returns 0.
    return ReplaceFileContents(path, WideToUtf8(text), LinkAtTarget::Follow) == 0;
}

bool HasControlCharacter(const std::wstring& text) {
    // Catches every code below space, and DEL; a newline in a path, for example, would end the
    // Exec line early.
    for (wchar_t c : text)
        if (c < L' ' || c == 0x7F)
            return true;
    return false;
}

// Starts the program without a shell, with its output discarded, and waits for it.
bool SpawnAndWait(const std::vector<std::string>& argv) {
    if (argv.empty())
        return false;
    // The pointers refer into argv's own strings, and the list ends in the null pointer that
    // posix_spawnp requires.
    std::vector<char*> arguments;
    for (const auto& argument : argv)
        arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output and error go to /dev/null; standard input is inherited.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // posix_spawnp looks arguments[0] up on PATH.
    const int started = posix_spawnp(&pid, arguments[0], &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0)
        return false; // the tool is not installed: the desktop reads the files without caches
    int status = 0;
    // A wait interrupted by a signal is retried; any other failure counts as the tool failing.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return false;
    }
    // Success needs a normal exit with status 0; a tool killed by a signal gives false.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
} // namespace

// installed is computed from the executable here, and again in SetExecutable; runTool defaults to
// SpawnAndWait.
CFileAssociations::CFileAssociations()
    : dataFolder(GetUserDataFolder()), configFolder(GetUserConfigFolder()), executable(GetExecutablePath()),
      runTool(SpawnAndWait), installed(IsInstalledProgram(executable)) {}

bool CFileAssociations::IsInstalledProgram(const std::wstring& executable) {
    return FileExists(GetProgramShareFolder(executable) + L"applications/" + kDesktopFileId);
}

void CFileAssociations::SetExecutable(const std::wstring& path) {
    executable = path;
    installed = IsInstalledProgram(path);
}

std::shared_ptr<CVLSetting> CFileAssociations::Settings() const {
    // An explicitly set store wins; otherwise the global settings are used.
    return settings ? settings : GetSettings();
}

std::wstring CFileAssociations::GetDesktopEntryPath() const {
    return WithSlash(dataFolder) + L"applications/" + kDesktopFileId;
}

std::wstring CFileAssociations::GetMimePackagePath() const {
    return WithSlash(dataFolder) + L"mime/packages/" + kMimePackageName;
}

std::wstring CFileAssociations::GetMimeAppsListPath() const {
    return WithSlash(configFolder) + L"mimeapps.list";
}

std::wstring CFileAssociations::QuoteExecArgument(const std::wstring& argument) {
    static const std::wstring reserved = L" \t\n\"'\\><~|&;$*?#()`";
    std::wstring quoted;
    // An empty argument is quoted so that it stays an argument. With a space, "/opt/My App/v"
    // becomes "\"/opt/My App/v\"", while "50%" becomes "50%%" and needs no quotes.
    bool needsQuotes = argument.empty();
    for (wchar_t c : argument) {
        if (reserved.find(c) != std::wstring::npos)
            needsQuotes = true;
        if (c == L'"' || c == L'`' || c == L'$' || c == L'\\')
            quoted += L'\\';
        if (c == L'%')
            quoted += L'%'; // a literal percent sign is written twice
        quoted += c;
    }
    // The backslashes added above only occur with reserved characters, so always inside quotes.
    if (needsQuotes)
        quoted = L"\"" + quoted + L"\"";
    // The Exec value is itself a string value, where a backslash is escaped once more.
    std::wstring value;
    // For "/a$b" the first pass gives "\"/a\\$b\"" and this pass doubles that backslash, so the
    // Exec line reads "/a\\$b" in quotes.
    for (wchar_t c : quoted) {
        if (c == L'\\')
            value += L'\\';
        value += c;
    }
    return value;
}

std::wstring CFileAssociations::BuildDesktopEntry() const {
    // Quoted once and used by both Exec lines.
    const std::wstring program = QuoteExecArgument(executable);
    std::wstring text;
    text += L"[Desktop Entry]\n";
    text += L"Type=Application\n";
    text += L"Version=1.0\n";
    text += L"Name=Velmora\n";
    text += L"GenericName=DICOM Viewer\n";
    text += L"Comment=View DICOM images\n";
    text += L"Icon=velmora\n";
    // %F: one file, several files or a folder (folders are scanned).
    text += L"Exec=" + program + L" %F\n";
    text += L"Terminal=false\n";
    text += L"Categories=Graphics;Viewer;Science;MedicalSoftware;\n";
    text += L"MimeType=" + std::wstring(kMimeType) + L";\n";
    text += L"Actions=Print;\n";
    text += L"\n";
    text += L"[Desktop Action Print]\n";
    text += L"Name=Print\n";
    // The Print action takes one file (%f), not a list.
    text += L"Exec=" + program + L" -p %f\n";
    return text;
}

std::wstring CFileAssociations::BuildMimePackage() {
    std::wstring text;
    text += L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    text += L"<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
    text += L"  <mime-type type=\"" + std::wstring(kMimeType) + L"\">\n";
    text += L"    <comment>" + std::wstring(kDisplayName) + L"</comment>\n";
    text += L"    <glob pattern=\"*.dcm\"/>\n";
    text += L"    <glob pattern=\"*.dcm30\"/>\n";
    text += L"    <glob pattern=\"DICOMDIR\"/>\n";
    // A file whose name matches no glob is still recognised by "DICM" after the 128-byte DICOM
    // preamble.
    text += L"    <magic priority=\"50\">\n";
    text += L"      <match type=\"string\" offset=\"128\" value=\"DICM\"/>\n";
    text += L"    </magic>\n";
    text += L"  </mime-type>\n";
    text += L"</mime-info>\n";
    return text;
}

bool CFileAssociations::RegisterFileType() {
    // An Exec line cannot carry control characters; such a path is not registered at all.
    if (executable.empty() || HasControlCharacter(executable) || dataFolder.empty())
        return false;
    // The package is written before the desktop entry, each into its folder created first. Any
    // failure returns before Refresh, possibly leaving the package written without the entry.
    const std::wstring package = GetMimePackagePath();
    if (!CreateDirectories(GetFolder(package)) || !WriteTextFile(package, BuildMimePackage()))
        return false;
    const std::wstring entry = GetDesktopEntryPath();
    if (!CreateDirectories(GetFolder(entry)) || !WriteTextFile(entry, BuildDesktopEntry()))
        return false;
    Refresh();
    return true;
}

void CFileAssociations::Refresh() {
    // The caches of an installed program are the system's; the user's folders get none.
    if (!runTool || installed)
        return;
    // The tools' results are ignored.
    runTool({"update-mime-database", WideToUtf8(WithSlash(dataFolder) + L"mime")});
    runTool({"update-desktop-database", WideToUtf8(WithSlash(dataFolder) + L"applications")});
}

std::wstring CFileAssociations::MimeTypeOf(const std::wstring& extension) const {
    // The test is case-sensitive and knows only these two extensions, so ".DCM" gives an empty
    // type, and every list operation then does nothing.
    if (extension == L".dcm" || extension == L".dcm30")
        return kMimeType;
    return std::wstring();
}

bool CFileAssociations::LoadListFor(const std::wstring& extension, CMimeAppsList& list,
                                    std::wstring& type) const {
    // False for an unknown extension, an empty config folder or a list that fails to load.
    type = MimeTypeOf(extension);
    // An unreadable list is left alone rather than replaced by one holding only our line.
    return !type.empty() && !configFolder.empty() && list.Load(GetMimeAppsListPath());
}

bool CFileAssociations::IsDefaultViewer(const std::wstring& extension) const {
    CMimeAppsList list;
    std::wstring type;
    if (!LoadListFor(extension, list, type))
        return false;
    // The first listed entry is the one the desktop uses.
    const auto defaults = list.GetEntries(kDefaultSection, type);
    return !defaults.empty() && defaults.front() == kDesktopFileId;
}

void CFileAssociations::BindExtension(const std::wstring& extension, bool refresh) {
    CMimeAppsList list;
    std::wstring type;
    if (!LoadListFor(extension, list, type))
        return;
    // Our entry moves to the front and other entries keep their order: "a.desktop;velmora.desktop"
    // becomes "velmora.desktop;a.desktop". When ours is already first, the list is left as it is.
    std::vector<std::wstring> defaults = list.GetEntries(kDefaultSection, type);
    if (defaults.empty() || defaults.front() != kDesktopFileId) {
        std::vector<std::wstring> entries{kDesktopFileId};
        for (const auto& entry : defaults)
            if (entry != kDesktopFileId)
                entries.push_back(entry);
        list.SetEntries(kDefaultSection, type, entries);
    }
    // A removed association would hide the entry from the desktop's choices for the type.
    list.RemoveEntry(kRemovedSection, type, kDesktopFileId);
    // The list is saved only when its folder can be made, and the result of Save is ignored.
    if (CreateDirectories(WithSlash(configFolder)))
        list.Save(GetMimeAppsListPath());
    if (refresh)
        Refresh();
}

void CFileAssociations::UnbindExtension(const std::wstring& extension, bool refresh) {
    CMimeAppsList list;
    std::wstring type;
    if (!LoadListFor(extension, list, type))
        return;
    // The file is rewritten only when our entry was among the defaults; any entry under Removed
    // Associations stays.
    if (list.RemoveEntry(kDefaultSection, type, kDesktopFileId))
        list.Save(GetMimeAppsListPath());
    if (refresh)
        Refresh();
}

void CFileAssociations::MakeDefaultViewer() {
    // RegisterFileType tells the desktop, after its files and before the defaults, which the
    // desktop reads from mimeapps.list directly.
    const bool told = !installed && RegisterFileType();
    // Neither binding refreshes, so the caches are rebuilt at most once. That happens inside
    // RegisterFileType, or in the Refresh below when registration was skipped or failed, which
    // does nothing for an installed program.
    BindExtension(L".dcm", false);
    BindExtension(L".dcm30", false);
    if (!told)
        Refresh();
}

bool CFileAssociations::RegisterAtStartup() {
    // Registration is rewritten at each start only for an uninstalled program that is already the
    // default for either extension. This keeps the desktop entry's Exec line on the current
    // executable path.
    if (installed || !(IsDefaultViewer(L".dcm") || IsDefaultViewer(L".dcm30")))
        return false;
    return RegisterFileType();
}

bool CFileAssociations::ShouldAskDefaultViewer(bool ask) const {
    // Being the default for only one of the two extensions still allows the prompt.
    if (IsDefaultViewer(L".dcm") && IsDefaultViewer(L".dcm30"))
        return false;
    const auto store = Settings();
    // No prompt when the caller passes false, no store exists or the stored choice turned the
    // prompt off.
    return ask && store && store->IsShowDefaultViewerPrompt();
}

void CFileAssociations::ApplyDefaultViewerAnswer(Answer answer) {
    // Yes makes the program the default, Not now turns the prompt off in the settings, and any
    // other answer changes nothing.
    if (answer == ANSWER_YES) {
        MakeDefaultViewer();
    } else if (answer == ANSWER_NOT_NOW) {
        if (const auto store = Settings())
            store->SetShowDefaultViewerPrompt(false);
    }
}

CFileAssociations::Answer CFileAssociations::CheckDefaultViewer(bool ask, const Question& question) {
    // An empty question is never called and gives ANSWER_NOT_ASKED.
    if (!question || !ShouldAskDefaultViewer(ask))
        return ANSWER_NOT_ASKED;
    const Answer answer = question();
    ApplyDefaultViewerAnswer(answer);
    return answer;
}
