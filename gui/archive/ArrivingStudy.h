#pragma once

#include <set>
#include <string>
#include <vector>

class CChildFrame;
class CMainFrame;

// A study shown while it is retrieved. In a tab of its own: its first instance opens as a document
// of the main frame named after the patient and the study (or joins a tab already showing the
// study's cache folder). In a document already open (a prior beside the current study): every
// instance joins that document's tree. Later instances join in batches. A tab the user closed
// meanwhile is not opened again.
class CArrivingStudy {
public:
    // `frame` may be null (nothing is opened); `folder` is the study's cache folder; `into`, when
    // given, is the open document the study joins instead of a tab of its own.
    CArrivingStudy(CMainFrame* frame, const std::wstring& folder, CChildFrame* into = nullptr);

    // An instance is in place in the folder (window thread only). The first one opens the study.
    void InstanceArrived(const std::wstring& path);
    // Opens the study's folder (a study the cache holds whole), or shows the tab that has it open;
    // with a document to join, adds the folder's instances to it.
    bool OpenFolder();
    // Adds the instances that arrived since the last call to the document.
    void Flush();
    // The tab showing the study, or null.
    CChildFrame* GetChild() const;
    // How many instances the document was given (at its opening and since).
    size_t GetShownCount() const { return known.size(); }

private:
    void Open(const std::wstring& firstPath);
    // Names a tab of its own after the study it shows.
    void NameTab(CChildFrame* child);
    // Notes the images the document already shows, so that none joins twice.
    void NoteShown(CChildFrame* child);

    CMainFrame* frame;
    std::wstring folder;
    // The document joined, when the study goes into one already open.
    CChildFrame* into;
    // The path the study's tab was opened with.
    std::wstring documentPath;
    std::vector<std::wstring> pending;
    std::set<std::wstring> known;
    bool opened = false;
};
