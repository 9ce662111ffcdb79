#pragma once

#include <memory>
#include <string>
#include <vector>

#include <wx/dialog.h>
#include <wx/timer.h>

#include "archive/ArchiveJob.h"
#include "archive/ArchiveQuery.h"
#include "archive/ArchiveServer.h"
#include "archive/RetrieveMonitor.h"

class CArrivingStudy;
class CMainFrame;
class wxButton;
class wxChoice;
class wxGauge;
class wxListCtrl;
class wxListEvent;
class wxRadioButton;
class wxStaticText;
class wxTextCtrl;

// "Query/Retrieve": searches an archive of the settings for studies, lists a chosen study's series
// and retrieves the study or the chosen series into the cache, with the count of instances and
// Cancel. Every request runs off the window thread. The retrieved study opens as soon as its first
// instance is in place and fills in as the rest arrive; a study the cache already holds whole opens
// without asking the archive. The dialog is modeless: closing it hides it and a retrieve goes on.
class CQueryRetrieveDlg : public wxDialog {
public:
    // Study list columns, in order.
    enum Column {
        COL_NAME,
        COL_ID,
        COL_BIRTH_DATE,
        COL_STUDY_DATE,
        COL_MODALITY,
        COL_DESCRIPTION,
        COL_SERIES,
        COL_INSTANCES,
        COLUMN_COUNT
    };

    // `frame` opens the retrieved studies; may be null (nothing is opened).
    CQueryRetrieveDlg(wxWindow* parent, CMainFrame* frame);
    // Cancels a running retrieve and waits for every request to end.
    ~CQueryRetrieveDlg() override;

    // Reads the archives of the settings again (after the options changed).
    void ReloadServers();
    // The actions of the buttons and lists, also driven by the window tests.
    void Search();
    void ChooseStudy(int index);
    void Retrieve();
    void CancelRetrieve();
    // Sorts the studies by a column; the same column again reverses the order.
    void SortBy(int column);

    bool IsQueryRunning() const { return queryRunning; }
    bool IsRetrieving() const { return retrieving; }
    const std::vector<CStudyMatch>& GetStudies() const { return studies; }
    const std::vector<CSeriesMatch>& GetSeries() const { return series; }
    // The line under the lists: what the last request did, or how far the retrieve is.
    wxString GetStatusText() const;
    // The study being retrieved, or the last one.
    CArrivingStudy* GetArrivingStudy() const { return arriving.get(); }
    // Where the next retrieved study opens: in a tab of its own, or in the active document (so a
    // prior can go beside the current study in one layout).
    void SetOpenInCurrentDocument(bool value);
    bool GetOpenInCurrentDocument() const;

private:
    CArchiveServer* ChosenServer();
    CStudyQuery ReadQuery() const;
    void FillStudies(const std::string& selectedUid);
    void FillSeries();
    void ListSeries(const std::string& studyUid);
    void OnInstance(const std::wstring& path, int received, int expected);
    void OnRetrieveDone(const CRetrieveResult& result);
    void SetStatus(const std::wstring& text);
    void UpdateButtons();
    // A new arriving study, to join the active document when the user chose so and it shows a tree.
    std::unique_ptr<CArrivingStudy> MakeArrivingStudy(const std::wstring& folder) const;

    CMainFrame* frame;
    std::vector<CArchiveServer> servers;
    std::vector<CStudyMatch> studies;
    std::vector<CSeriesMatch> series;
    std::string chosenStudy;
    int sortColumn = -1;
    bool sortAscending = true;

    wxChoice* archive = nullptr;
    wxTextCtrl* patientName = nullptr;
    wxTextCtrl* patientId = nullptr;
    wxTextCtrl* studyDate = nullptr;
    wxTextCtrl* modality = nullptr;
    wxTextCtrl* accession = nullptr;
    wxTextCtrl* description = nullptr;
    wxButton* searchButton = nullptr;
    wxListCtrl* studyList = nullptr;
    wxListCtrl* seriesList = nullptr;
    wxRadioButton* openInNewTab = nullptr;
    wxRadioButton* openInCurrent = nullptr;
    wxButton* retrieveButton = nullptr;
    wxButton* cancelButton = nullptr;
    wxGauge* progress = nullptr;
    wxStaticText* status = nullptr;

    bool queryRunning = false;
    // A series list asked for while another request ran; listed when it ends.
    std::string pendingSeriesStudy;
    bool retrieving = false;
    bool retrievingWholeStudy = false;
    std::wstring retrieveFolder;
    std::shared_ptr<CRetrieveMonitor> monitor;
    std::unique_ptr<CArrivingStudy> arriving;
    // Instances join the open study in batches, not one tree rebuild per instance.
    wxTimer flushTimer;
    CArchiveJob queryJob;
    CArchiveJob retrieveJob;
};
