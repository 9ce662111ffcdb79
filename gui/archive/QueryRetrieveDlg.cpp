/*
 * Runs the query/retrieve window: the user picks an archive, fills study filters and searches,
 * picks a study to list its series, then retrieves the whole study or the chosen series into that
 * study's cache folder. Searches and series lists go through queryJob, retrieves through
 * retrieveJob; each worker returns a closure that updates the dialog, and the queryRunning and
 * retrieving flags allow one of each at a time and drive UpdateButtons. During a retrieve a
 * CRetrieveMonitor reports each instance via CallAfter to OnInstance, which feeds a
 * CArrivingStudy, and a timer flushes it into the document every 250 ms. Closing normally only
 * hides the window; the destructor cancels the retrieve and waits for both jobs.
 */
#include "archive/QueryRetrieveDlg.h"

#include <algorithm>
#include <tuple>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/gauge.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/ChildFrame.h"
#include "app/MainFrame.h"
#include "app/SettingsStore.h"
#include "app/VLSetting.h"
#include "archive/ArchiveCache.h"
#include "archive/ArchiveClient.h"
#include "archive/ArchiveServerList.h"
#include "archive/ArrivingStudy.h"
#include "document/VelmoraDoc.h"
#include "util/FileSystem.h"
#include "util/Utf8.h"

namespace {

// How often arrived instances join the open study while a retrieve runs.
constexpr int kFlushMilliseconds = 250;

// Adds a label and its field as two cells, so a four-column grid holds two fields per row.
wxTextCtrl* AddField(wxWindow* parent, wxFlexGridSizer* grid, const wxString& label, const char* name) {
    grid->Add(new wxStaticText(parent, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
    auto* field = new wxTextCtrl(parent, wxID_ANY, wxString(), wxDefaultPosition, wxSize(160, -1));
    field->SetName(name);
    grid->Add(field, 1, wxEXPAND);
    return field;
}

// A negative count shows as an empty cell: -1 gives "" while 12 gives "12".
wxString Count(int value) {
    return value < 0 ? wxString() : wxString::Format("%d", value);
}

// The text of a study's cell; numbers compare as numbers when sorting.
wxString Cell(const CStudyMatch& study, int column) {
    switch (column) {
    case CQueryRetrieveDlg::COL_NAME:
        return study.patientName;
    case CQueryRetrieveDlg::COL_ID:
        return study.patientId;
    case CQueryRetrieveDlg::COL_BIRTH_DATE:
        return study.patientBirthDate;
    case CQueryRetrieveDlg::COL_STUDY_DATE:
        return study.studyDate;
    case CQueryRetrieveDlg::COL_MODALITY:
        return study.modalities;
    case CQueryRetrieveDlg::COL_DESCRIPTION:
        return study.studyDescription;
    case CQueryRetrieveDlg::COL_SERIES:
        return Count(study.seriesCount);
    case CQueryRetrieveDlg::COL_INSTANCES:
        return Count(study.instanceCount);
    default:
        return wxString();
    }
}

// Orders two studies on a column: series and instance counts compare as integers, the study date
// uses the study time to break ties, and every other column compares its text ignoring case.
bool Less(const CStudyMatch& a, const CStudyMatch& b, int column) {
    switch (column) {
    case CQueryRetrieveDlg::COL_SERIES:
        return a.seriesCount < b.seriesCount;
    case CQueryRetrieveDlg::COL_INSTANCES:
        return a.instanceCount < b.instanceCount;
    case CQueryRetrieveDlg::COL_STUDY_DATE:
        return std::tie(a.studyDate, a.studyTime) < std::tie(b.studyDate, b.studyTime);
    default:
        return Cell(a, column).CmpNoCase(Cell(b, column)) < 0;
    }
}

} // namespace

CQueryRetrieveDlg::CQueryRetrieveDlg(wxWindow* parent, CMainFrame* frame)
    : wxDialog(parent, wxID_ANY, "Query/Retrieve", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      frame(frame), flushTimer(this) {
    SetName("query_retrieve_dialog");
    auto* top = new wxBoxSizer(wxVERTICAL);

    auto* archiveRow = new wxBoxSizer(wxHORIZONTAL);
    archiveRow->Add(new wxStaticText(this, wxID_ANY, "Archive:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    archive = new wxChoice(this, wxID_ANY);
    archive->SetName("qr_archive");
    archiveRow->Add(archive, 1, wxEXPAND);
    top->Add(archiveRow, 0, wxEXPAND | wxALL, 8);

    // Four columns of label, field, label, field; both field columns grow when the dialog widens.
    auto* grid = new wxFlexGridSizer(4, wxSize(8, 5));
    grid->AddGrowableCol(1);
    grid->AddGrowableCol(3);
    patientName = AddField(this, grid, "Patient name:", "qr_patient_name");
    patientId = AddField(this, grid, "Patient ID:", "qr_patient_id");
    studyDate = AddField(this, grid, "Study date:", "qr_study_date");
    modality = AddField(this, grid, "Modality:", "qr_modality");
    accession = AddField(this, grid, "Accession number:", "qr_accession");
    description = AddField(this, grid, "Description:", "qr_description");
    studyDate->SetHint("YYYYMMDD or YYYYMMDD-YYYYMMDD");
    patientName->SetHint("* and ? match any text");
    top->Add(grid, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
    searchButton = new wxButton(this, wxID_ANY, "Search");
    searchButton->SetName("qr_search");
    searchButton->SetDefault();
    top->Add(searchButton, 0, wxALIGN_RIGHT | wxALL, 8);

    // Single selection: a retrieve concerns one chosen study.
    studyList =
        new wxListCtrl(this, wxID_ANY, wxDefaultPosition, wxSize(760, 220), wxLC_REPORT | wxLC_SINGLE_SEL);
    studyList->SetName("qr_studies");
    const char* const studyColumns[] = {"Name",     "ID",          "Birth date", "Study date",
                                        "Modality", "Description", "Series",     "Instances"};
    for (int i = 0; i < COLUMN_COUNT; ++i)
        studyList->AppendColumn(studyColumns[i]);
    top->Add(studyList, 2, wxEXPAND | wxLEFT | wxRIGHT, 8);

    seriesList = new wxListCtrl(this, wxID_ANY, wxDefaultPosition, wxSize(760, 140), wxLC_REPORT);
    seriesList->SetName("qr_series");
    for (const char* column : {"Number", "Modality", "Description", "Instances"})
        seriesList->AppendColumn(column);
    top->Add(new wxStaticText(this, wxID_ANY, "Series (none chosen: the whole study):"), 0,
             wxLEFT | wxRIGHT | wxTOP, 8);
    top->Add(seriesList, 1, wxEXPAND | wxLEFT | wxRIGHT, 8);

    auto* openRow = new wxBoxSizer(wxHORIZONTAL);
    // wxRB_GROUP starts the group, so the two open choices exclude each other.
    openInNewTab =
        new wxRadioButton(this, wxID_ANY, "Open in a new tab", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    openInNewTab->SetName("qr_open_new_tab");
    openInCurrent = new wxRadioButton(this, wxID_ANY, "Open in the current document");
    openInCurrent->SetName("qr_open_current");
    openInNewTab->SetValue(true);
    openRow->Add(openInNewTab, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    openRow->Add(openInCurrent, 0, wxALIGN_CENTER_VERTICAL);
    top->Add(openRow, 0, wxLEFT | wxRIGHT | wxTOP, 8);

    auto* bottom = new wxBoxSizer(wxHORIZONTAL);
    progress = new wxGauge(this, wxID_ANY, 100, wxDefaultPosition, wxSize(200, -1));
    progress->SetName("qr_progress");
    bottom->Add(progress, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    status = new wxStaticText(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                              wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
    status->SetName("qr_status");
    bottom->Add(status, 1, wxALIGN_CENTER_VERTICAL);
    retrieveButton = new wxButton(this, wxID_ANY, "Retrieve");
    retrieveButton->SetName("qr_retrieve");
    cancelButton = new wxButton(this, wxID_ANY, "Cancel retrieve");
    cancelButton->SetName("qr_cancel");
    auto* closeButton = new wxButton(this, wxID_CLOSE, "Close");
    for (wxButton* button : {retrieveButton, cancelButton, closeButton})
        bottom->Add(button, 0, wxLEFT, 5);
    top->Add(bottom, 0, wxEXPAND | wxALL, 8);
    SetSizerAndFit(top);
    // Escape acts as the Close button, which hides the dialog.
    SetEscapeId(wxID_CLOSE);

    searchButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Search(); });
    retrieveButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Retrieve(); });
    cancelButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { CancelRetrieve(); });
    // Close only hides the window, so the lists, the results and a running retrieve outlive it.
    closeButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Hide(); });
    // A close that can be vetoed, such as from the title bar, also only hides; one that cannot be
    // vetoed goes on and destroys the dialog.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
        if (event.CanVeto()) {
            event.Veto();
            Hide();
        } else {
            event.Skip();
        }
    });
    studyList->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& event) { ChooseStudy(event.GetIndex()); });
    studyList->Bind(wxEVT_LIST_COL_CLICK, [this](wxListEvent& event) { SortBy(event.GetColumn()); });
    seriesList->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent&) { UpdateButtons(); });
    seriesList->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent&) { UpdateButtons(); });
    // The timer, started by Retrieve, adds the instances that arrived since the last tick to the
    // document in one batch.
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        if (arriving)
            arriving->Flush();
    });

    ReloadServers();
    UpdateButtons();
    CentreOnParent();
}

CQueryRetrieveDlg::~CQueryRetrieveDlg() {
    // The timer stops first so no flush runs while the dialog goes away; cancelling lets the
    // retrieve end early instead of running to completion.
    flushTimer.Stop();
    if (monitor)
        monitor->Cancel();
    // Every request ends within its server's time-out; none may answer a dialog that has gone.
    retrieveJob.Wait();
    // The query job is waited for as well, for the same reason as the retrieve.
    queryJob.Wait();
}

// Re-reads the archive list from the settings on each call and puts back this session's passwords
// and tokens so requests can authenticate.
void CQueryRetrieveDlg::ReloadServers() {
    CArchiveServerList list;
    if (const auto settings = GetSettings())
        if (const auto store = settings->GetStore())
            list.Load(*store);
    servers = list.Servers();
    ApplySessionSecrets(servers);
    // The chosen archive is kept by name across the reload; if it is gone the first one is chosen,
    // and with none the status says where to add one.
    const wxString chosen = archive->GetStringSelection();
    archive->Clear();
    for (const CArchiveServer& server : servers)
        archive->Append(server.name);
    if (!chosen.empty() && archive->SetStringSelection(chosen))
        return;
    if (!servers.empty())
        archive->SetSelection(0);
    else
        SetStatus(L"No archive is set up: add one in Tools > Preferences, Archives.");
}

// Returns a pointer into servers that a later ReloadServers invalidates; callers copy the entry
// before handing it to a job.
CArchiveServer* CQueryRetrieveDlg::ChosenServer() {
    const int index = archive->GetSelection();
    // Also guards against the choice and the vector differing in length.
    if (index == wxNOT_FOUND || index >= static_cast<int>(servers.size()))
        return nullptr;
    return &servers[static_cast<size_t>(index)];
}

CStudyQuery CQueryRetrieveDlg::ReadQuery() const {
    // Leading and trailing blanks are stripped from every filter.
    auto text = [](wxTextCtrl* field) { return field->GetValue().Strip(wxString::both).ToStdWstring(); };
    CStudyQuery query;
    query.patientName = text(patientName);
    query.patientId = text(patientId);
    query.studyDate = text(studyDate);
    query.modality = text(modality);
    query.accessionNumber = text(accession);
    query.studyDescription = text(description);
    return query;
}

void CQueryRetrieveDlg::Search() {
    const CArchiveServer* server = ChosenServer();
    // One query at a time: a search while a series list is loading is ignored.
    if (!server || queryRunning)
        return;
    const CStudyQuery query = ReadQuery();
    const std::wstring problem = ValidateQuery(query);
    if (!problem.empty()) {
        SetStatus(L"Cannot search: " + problem);
        return;
    }
    queryRunning = true;
    // A study waiting for its series is dropped, since the search replaces the study list.
    pendingSeriesStudy.clear();
    SetStatus(L"Searching " + server->name + L"...");
    UpdateButtons();
    // The job gets its own copy, so reloading servers meanwhile does not change the request.
    const CArchiveServer copy = *server;
    const bool started = queryJob.Start(
        this,
        [this, copy, query]() -> std::function<void()> {
            std::vector<CStudyMatch> matches;
            std::wstring error;
            const bool ok = CreateArchiveClient(copy)->FindStudies(query, matches, error);
            return [this, ok, matches, error] {
                queryRunning = false;
                if (ok) {
                    // New matches clear the series and the chosen study and keep the last column
                    // sort, so after sorting by Series descending the new matches arrive sorted
                    // that way.
                    studies = matches;
                    series.clear();
                    chosenStudy.clear();
                    if (sortColumn >= 0) {
                        const int column = sortColumn;
                        std::stable_sort(studies.begin(), studies.end(),
                                         [this, column](const CStudyMatch& a, const CStudyMatch& b) {
                                             return sortAscending ? Less(a, b, column) : Less(b, a, column);
                                         });
                    }
                    // An empty uid leaves every row unselected.
                    FillStudies("");
                    FillSeries();
                    SetStatus(std::to_wstring(studies.size()) +
                              (studies.size() == 1 ? L" study" : L" studies"));
                } else {
                    SetStatus(L"Search failed: " + error);
                }
                UpdateButtons();
            };
        },
        [this](const std::wstring& error) {
            queryRunning = false;
            SetStatus(L"Search failed: " + error);
            UpdateButtons();
        });
    // When Start reports failure, the flag is reset and the failure shown.
    if (!started) {
        queryRunning = false;
        SetStatus(L"Search failed: no thread could be started");
        UpdateButtons();
    }
}

void CQueryRetrieveDlg::FillStudies(const std::string& selectedUid) {
    studyList->DeleteAllItems();
    for (size_t i = 0; i < studies.size(); ++i) {
        const long row = studyList->InsertItem(static_cast<long>(i), Cell(studies[i], COL_NAME));
        for (int column = 1; column < COLUMN_COUNT; ++column)
            studyList->SetItem(row, column, Cell(studies[i], column));
        // Only the row of the chosen study is reselected, which matters after SortBy moved it.
        if (!selectedUid.empty() && studies[i].studyInstanceUid == selectedUid) {
            // Selecting sends an event that would list the series again.
            studyList->SetEvtHandlerEnabled(false);
            studyList->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
            studyList->SetEvtHandlerEnabled(true);
        }
    }
}

void CQueryRetrieveDlg::FillSeries() {
    seriesList->DeleteAllItems();
    for (size_t i = 0; i < series.size(); ++i) {
        const long row = seriesList->InsertItem(static_cast<long>(i), series[i].seriesNumber);
        seriesList->SetItem(row, 1, series[i].modality);
        seriesList->SetItem(row, 2, series[i].seriesDescription);
        seriesList->SetItem(row, 3, Count(series[i].instanceCount));
    }
}

void CQueryRetrieveDlg::SortBy(int column) {
    if (column < 0 || column >= COLUMN_COUNT)
        return;
    // Clicking the sorted column again flips the order; another column sorts ascending.
    // stable_sort keeps the previous order among equal rows, so sorting by name after date leaves
    // each name's studies in date order.
    sortAscending = column == sortColumn ? !sortAscending : true;
    sortColumn = column;
    std::stable_sort(studies.begin(), studies.end(),
                     [this, column](const CStudyMatch& a, const CStudyMatch& b) {
                         return sortAscending ? Less(a, b, column) : Less(b, a, column);
                     });
    // The chosen study stays selected in its new row.
    FillStudies(chosenStudy);
}

void CQueryRetrieveDlg::ChooseStudy(int index) {
    if (index < 0 || index >= static_cast<int>(studies.size()))
        return;
    chosenStudy = studies[static_cast<size_t>(index)].studyInstanceUid;
    // Reached from the selection event or from a direct call; the row is selected without events
    // so ChooseStudy is not entered again.
    if (studyList->GetItemState(index, wxLIST_STATE_SELECTED) == 0) {
        studyList->SetEvtHandlerEnabled(false);
        studyList->SetItemState(index, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        studyList->SetEvtHandlerEnabled(true);
    }
    // The old study's series are cleared at once, so none stays on screen while the new list
    // loads.
    series.clear();
    FillSeries();
    UpdateButtons();
    // While a query runs the study is only noted in pendingSeriesStudy; a series list that
    // finishes picks it up, and only the last chosen study is kept.
    if (queryRunning)
        pendingSeriesStudy = chosenStudy;
    else
        ListSeries(chosenStudy);
}

void CQueryRetrieveDlg::ListSeries(const std::string& studyUid) {
    const CArchiveServer* server = ChosenServer();
    if (!server)
        return;
    // Shares queryRunning with Search, so a search is refused while series are listed.
    queryRunning = true;
    UpdateButtons();
    const CArchiveServer copy = *server;
    queryJob.Start(
        this,
        [this, copy, studyUid]() -> std::function<void()> {
            std::vector<CSeriesMatch> matches;
            std::wstring error;
            const bool ok = CreateArchiveClient(copy)->FindSeries(studyUid, matches, error);
            return [this, ok, matches, error, studyUid] {
                queryRunning = false;
                // A study chosen while this list was loading wins: its list starts now and this
                // result is dropped. For the same study, this result serves it.
                if (!pendingSeriesStudy.empty()) {
                    const std::string next = pendingSeriesStudy;
                    pendingSeriesStudy.clear();
                    if (next != studyUid) {
                        ListSeries(next);
                        return;
                    }
                }
                // A result for a study no longer chosen is not shown.
                if (studyUid == chosenStudy) {
                    if (ok) {
                        series = matches;
                        FillSeries();
                    } else {
                        SetStatus(L"Listing the series failed: " + error);
                    }
                }
                UpdateButtons();
            };
        },
        [this](const std::wstring& error) {
            queryRunning = false;
            SetStatus(L"Listing the series failed: " + error);
            UpdateButtons();
        });
}

void CQueryRetrieveDlg::Retrieve() {
    const CArchiveServer* server = ChosenServer();
    if (!server || retrieving || chosenStudy.empty())
        return;
    std::vector<std::string> chosenSeries;
    // Collects the selected series rows; none selected means the whole study.
    for (long row = seriesList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row != -1;
         row = seriesList->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        if (row < static_cast<long>(series.size()))
            chosenSeries.push_back(series[static_cast<size_t>(row)].seriesInstanceUid);
    // Each study has its own folder in the cache, chosen by its study uid.
    const std::wstring folder = GetStudyCacheFolder(GetArchiveCacheFolder(), chosenStudy);
    if (folder.empty()) {
        SetStatus(L"Cannot retrieve: the user's cache folder is unknown");
        return;
    }
    // A request for chosen series always goes to the archive, even when the cached study is
    // complete.
    if (chosenSeries.empty() && IsStudyComplete(folder)) {
        // The cache holds the whole study: no request to the archive.
        arriving = MakeArrivingStudy(folder);
        // Without a main frame nothing is opened, and the status still reports opening from the
        // cache.
        if (frame && !arriving->OpenFolder())
            SetStatus(L"The study in the cache could not be opened");
        else
            SetStatus(L"Opened from the cache");
        return;
    }
    if (!EnsureWritableFolder(folder)) {
        SetStatus(L"Cannot retrieve: cannot write in " + folder);
        return;
    }
    // These fields are what OnRetrieveDone reads later: whether the whole study was asked for and
    // in which folder it lands.
    retrieving = true;
    retrievingWholeStudy = chosenSeries.empty();
    retrieveFolder = folder;
    arriving = MakeArrivingStudy(folder);
    monitor = std::make_shared<CRetrieveMonitor>();
    // The retrieve's threads hand each instance to the window thread.
    monitor->SetOnInstance([this](const std::wstring& path, int received, int expected) {
        // CallAfter runs OnInstance on the window thread, so only that thread touches the controls
        // and the arriving study.
        CallAfter([this, path, received, expected] { OnInstance(path, received, expected); });
    });
    progress->SetValue(0);
    SetStatus(L"Retrieving from " + server->name + L"...");
    UpdateButtons();
    flushTimer.Start(kFlushMilliseconds);
    const CArchiveServer copy = *server;
    const std::string study = chosenStudy;
    // running keeps this retrieve's monitor alive for the worker even if the member is replaced
    // later.
    const std::shared_ptr<CRetrieveMonitor> running = monitor;
    const bool started = retrieveJob.Start(
        this,
        [this, copy, study, chosenSeries, folder, running]() -> std::function<void()> {
            const CRetrieveResult result =
                CreateArchiveClient(copy)->Retrieve(study, chosenSeries, folder, *running);
            return [this, result] { OnRetrieveDone(result); };
        },
        [this](const std::wstring& error) {
            // The count comes from the monitor so the status still says how many instances were
            // kept.
            CRetrieveResult result;
            result.message = error;
            result.received = monitor ? monitor->GetReceived() : 0;
            OnRetrieveDone(result);
        });
    // A retrieve that never started ends through the same path, which resets the flag, the timer
    // and the buttons.
    if (!started) {
        CRetrieveResult result;
        result.message = L"no thread could be started";
        OnRetrieveDone(result);
    }
}

// Setting one radio button of the group clears the other.
void CQueryRetrieveDlg::SetOpenInCurrentDocument(bool value) {
    (value ? openInCurrent : openInNewTab)->SetValue(true);
}

bool CQueryRetrieveDlg::GetOpenInCurrentDocument() const {
    return openInCurrent->GetValue();
}

std::unique_ptr<CArrivingStudy> CQueryRetrieveDlg::MakeArrivingStudy(const std::wstring& folder) const {
    // The active document is joined only when a frame exists and Open in the current document is
    // chosen.
    CChildFrame* current = frame && GetOpenInCurrentDocument() ? frame->GetActiveChild() : nullptr;
    // A lone picture has no tree to join: the study gets a tab of its own.
    if (current && !current->GetDocument()->GetContainer())
        current = nullptr;
    return std::make_unique<CArrivingStudy>(frame, folder, current);
}

void CQueryRetrieveDlg::CancelRetrieve() {
    // Cancel only asks the monitor; the status changes again when OnRetrieveDone reports the end.
    if (retrieving && monitor) {
        monitor->Cancel();
        SetStatus(L"Cancelling...");
    }
}

void CQueryRetrieveDlg::OnInstance(const std::wstring& path, int received, int expected) {
    // Instance calls still queued after OnRetrieveDone cleared retrieving are ignored.
    if (!retrieving)
        return;
    if (arriving)
        arriving->InstanceArrived(path);
    // With a known total the gauge shows received of expected, clamped: 12 of 10 shows full.
    // Without a total it pulses and only the count is shown.
    if (expected > 0) {
        progress->SetRange(expected);
        progress->SetValue(std::min(received, expected));
        SetStatus(std::to_wstring(received) + L" of " + std::to_wstring(expected) + L" instances");
    } else {
        progress->Pulse();
        SetStatus(std::to_wstring(received) + L" instances");
    }
}

void CQueryRetrieveDlg::OnRetrieveDone(const CRetrieveResult& result) {
    retrieving = false;
    // The timer stops before the last flush, which adds every instance still pending.
    flushTimer.Stop();
    if (arriving)
        arriving->Flush();
    const std::wstring kept = std::to_wstring(result.received) + L" instances kept";
    // Cancelled is checked before failure, so a cancelled retrieve is reported as such even if it
    // also failed.
    if (result.cancelled)
        SetStatus(L"Cancelled: " + kept);
    else if (!result.ok)
        SetStatus(L"Retrieve failed: " + result.message + L" (" + kept + L")");
    else if (result.received == 0)
        SetStatus(L"The archive sent no instance");
    else {
        // Only a whole study that ended successfully is marked complete, so a later request for it
        // opens from the cache.
        if (retrievingWholeStudy)
            MarkStudyComplete(retrieveFolder);
        // Fills the gauge: range and value are both the count received, and the range is at least
        // 1.
        progress->SetRange(std::max(result.received, 1));
        progress->SetValue(result.received);
        SetStatus(L"Retrieved " + std::to_wstring(result.received) + L" instances");
    }
    UpdateButtons();
}

wxString CQueryRetrieveDlg::GetStatusText() const {
    return status->GetLabelText();
}

void CQueryRetrieveDlg::SetStatus(const std::wstring& text) {
    status->SetLabelText(text);
}

// Search needs an archive and no query running; Retrieve needs an archive, a chosen study and no
// retrieve running, so a search and a retrieve may run together.
void CQueryRetrieveDlg::UpdateButtons() {
    const bool haveServer = archive->GetSelection() != wxNOT_FOUND;
    searchButton->Enable(haveServer && !queryRunning);
    retrieveButton->Enable(haveServer && !retrieving && !chosenStudy.empty());
    cancelButton->Enable(retrieving);
}
