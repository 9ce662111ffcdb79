#pragma once

#include <set>
#include <string>
#include <vector>

class CChildFrame;
class CMainFrame;

// A study shown while it is retrieved: its first instance opens as a document of the main frame
// (or joins a tab already showing the study's cache folder), and later instances join that document's tree in
// batches. A tab the user closed meanwhile is not opened again.
class CArrivingStudy {
public:
    // `frame` may be null (nothing is opened); `folder` is the study's cache folder.
    CArrivingStudy(CMainFrame* frame, const std::wstring& folder);

    // An instance is in place in the folder (window thread only). The first one opens the study.
    void InstanceArrived(const std::wstring& path);
    // Opens the study's folder (a study the cache holds whole), or shows the tab that has it open.
    bool OpenFolder();
    // Adds the instances that arrived since the last call to the document.
    void Flush();
    // The tab showing the study, or null.
    CChildFrame* GetChild() const;
    // How many instances the document was given (at its opening and since).
    size_t GetShownCount() const { return known.size(); }

private:
    void Open(const std::wstring& firstPath);

    CMainFrame* frame;
    std::wstring folder;
    // The path the study's tab was opened with.
    std::wstring documentPath;
    std::vector<std::wstring> pending;
    std::set<std::wstring> known;
    bool opened = false;
};
