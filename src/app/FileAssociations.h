#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CMimeAppsList;
class CVLSetting;

// Velmora's file type on a freedesktop desktop: a desktop entry (open, print) and a
// shared-mime-info package giving ".dcm" and ".dcm30" the DICOM type, and the user's default for
// that type in mimeapps.list under XDG_CONFIG_HOME. An installed program has the entry and the
// package in its share folder, so only the default goes into the user's home. A program run from
// its build tree writes the entry and the package under XDG_DATA_HOME itself, once the user has
// agreed to make it the default viewer.
class CFileAssociations {
public:
    // Answers of the "make Velmora your default viewer" question.
    enum Answer {
        ANSWER_NOT_ASKED, // the question was not shown
        ANSWER_YES,
        ANSWER_NO,      // also closing the dialog
        ANSWER_NOT_NOW, // never ask again
    };
    // Shows the question and returns the user's answer.
    using Question = std::function<Answer()>;
    // Runs a program with arguments (argv[0] is looked up in PATH, no shell); true on exit code 0.
    using ToolRunner = std::function<bool(const std::vector<std::string>& argv)>;

    static const wchar_t kMimeType[];      // "application/dicom"
    static const wchar_t kDesktopFileId[]; // "velmora.desktop"

    // Folders and executable default to XDG_DATA_HOME, XDG_CONFIG_HOME and the running program;
    // settings to GetSettings(); tools to a runner that starts them when they exist.
    CFileAssociations();

    void SetDataFolder(const std::wstring& folder) { dataFolder = folder; }
    void SetConfigFolder(const std::wstring& folder) { configFolder = folder; }
    // Also decides whether the program is installed (IsInstalledProgram).
    void SetExecutable(const std::wstring& path);
    void SetSettings(std::shared_ptr<CVLSetting> value) { settings = std::move(value); }
    void SetToolRunner(ToolRunner runner) { runTool = std::move(runner); }
    // Whether the program is installed: the share folder beside its bin folder (or the install
    // prefix's) holds the desktop entry.
    static bool IsInstalledProgram(const std::wstring& executable);
    bool IsInstalled() const { return installed; }
    void SetInstalled(bool value) { installed = value; }

    // Writes the mime package, then the desktop entry (each step only after the previous one
    // succeeded), then refreshes the desktop's caches. False at the first failed write.
    bool RegisterFileType();
    // True when the user's default for the extension's type is Velmora (".dcm", ".dcm30").
    bool IsDefaultViewer(const std::wstring& extension) const;
    // Makes Velmora the user's default for the extension's type; failures are ignored. `refresh`
    // updates the desktop's caches of the user's folders (not for an installed program).
    void BindExtension(const std::wstring& extension, bool refresh);
    // Removes Velmora as the user's default for the extension's type; failures are ignored.
    void UnbindExtension(const std::wstring& extension, bool refresh);
    // What the user's "Yes" does: from a build tree the file type is registered in the user's data
    // folder first; then both extensions are bound and the desktop is told once.
    void MakeDefaultViewer();
    // At start-up, before any question: from a build tree that the user made the default viewer,
    // the registration is written again (the build may have moved); otherwise nothing is written.
    // True when something was written.
    bool RegisterAtStartup();
    // Whether the start-up question is to be asked: Velmora is not the default for both
    // extensions, `ask` is set and the "DefaultViewerDlg" setting allows it.
    bool ShouldAskDefaultViewer(bool ask) const;
    // Acts on the user's answer: "Yes" makes Velmora the default, "Not now" stops the question.
    void ApplyDefaultViewerAnswer(Answer answer);
    // The start-up question asked and answered at once. Returns the answer acted on.
    Answer CheckDefaultViewer(bool ask, const Question& question);

    // Files written (for the options and for tests).
    std::wstring GetDesktopEntryPath() const;
    std::wstring GetMimePackagePath() const;
    std::wstring GetMimeAppsListPath() const;
    // The text of the desktop entry and of the mime package.
    std::wstring BuildDesktopEntry() const;
    static std::wstring BuildMimePackage();
    // One argument of a desktop entry's Exec line, quoted and escaped where needed.
    static std::wstring QuoteExecArgument(const std::wstring& argument);

private:
    std::wstring MimeTypeOf(const std::wstring& extension) const;
    // The user's list and the extension's type; false for an extension that is not ours, without
    // a config folder, or when the list cannot be read (it is then left alone).
    bool LoadListFor(const std::wstring& extension, CMimeAppsList& list, std::wstring& type) const;
    void Refresh();
    std::shared_ptr<CVLSetting> Settings() const;

    std::wstring dataFolder;
    std::wstring configFolder;
    std::wstring executable;
    std::shared_ptr<CVLSetting> settings;
    ToolRunner runTool;
    bool installed = false;
};
