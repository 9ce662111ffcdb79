// Prints how long the viewer's window goes without processing an event while it opens a scanned
// folder: a timer asks to fire every 10 ms, and the gaps between the ticks the window processes
// (from the open to the tab's first painted picture) give the longest and the mean gap, for a
// background scan the longest gap by the phase it began in (the new tab's first layout, the scan with
// the hand-over of its tree, what follows), and each gap over 50 ms. With --blocking the scan runs on
// the window's thread, as it did before scans ran in the background. Opens the viewer's main window,
// so it needs a display; the folder comes from write_series:
//   build/bench/write_series /tmp/scan 10000 64
//   xvfb-run -a -s "-screen 0 1600x1200x24" build/bench/scan_window_bench /tmp/scan [--blocking]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/timer.h>

#include "app/ChildFrame.h"
#include "app/MainFrame.h"
#include "app/VelmoraApp.h"
#include "app/WindowTaskWaiter.h"
#include "document/VelmoraDoc.h"
#include "model/DicomContainer.h"
#include "model/DicomPatient.h"
#include "model/DicomSeries.h"
#include "model/DicomStudy.h"
#include "util/BackgroundTask.h"
#include "util/Utf8.h"
#include "view/VelmoraView.h"

wxIMPLEMENT_APP_NO_MAIN(CVelmoraApp);

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// Runs the window's loop until `done` holds or `limit` passes.
template <typename Condition>
void PumpUntil(Condition done, Clock::duration limit = std::chrono::seconds(10)) {
    const auto start = Clock::now();
    wxEventLoop loop;
    wxEventLoopActivator active(&loop);
    while (!done() && Clock::now() - start < limit) {
        wxTheApp->Yield(true);
        loop.DispatchTimeout(10);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: scan_window_bench FOLDER [--blocking]\n");
        return 2;
    }
    const std::string folder = std::filesystem::absolute(argv[1]).string();
    const bool blocking = argc > 2 && std::strcmp(argv[2], "--blocking") == 0;
    // Settings, recent files and caches of this run stay out of the user's.
    const std::string home = "/tmp/velmora-scan-window-bench-" + std::to_string(getpid());
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);

    int wxArgc = 1;
    CVelmoraApp::SetTestMode(true);
    wxApp::SetInstance(new CVelmoraApp());
    if (!wxEntryStart(wxArgc, argv))
        return 1;
    wxTheApp->CallOnInit();
    delete wxLog::SetActiveTarget(new wxLogStderr());
    CVelmoraApp& app = wxGetApp();
    if (!app.InitInstance({L"-cd"}))
        return 1;
    CMainFrame* frame = app.GetMainFrame();
    frame->SetSize(1200, 900);
    PumpUntil([] { return false; }, std::chrono::milliseconds(500)); // shown, laid out, painted
    if (blocking)
        SetTaskWaitHost(nullptr);

    // Each tick, and whether the scan was running then (the window waiting for it).
    std::vector<Clock::time_point> ticks;
    std::vector<int> phases; // 0 before the scan started, 1 while it ran, 2 after
    auto* waiter = dynamic_cast<CWindowTaskWaiter*>(GetTaskWaitHost());
    auto phase = [&] {
        const bool running = waiter && waiter->GetWaiting();
        const int last = phases.empty() ? 0 : phases.back();
        return running ? 1 : (last == 0 ? 0 : 2);
    };
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        ticks.push_back(Clock::now());
        phases.push_back(phase());
    });
    timer.Start(10);
    const auto start = Clock::now();
    ticks.push_back(start);
    phases.push_back(0);
    const bool opened = app.OpenDocumentFile(Utf8ToWide(folder) + L"/");
    const auto scanned = Clock::now();
    CChildFrame* child = opened ? frame->GetActiveChild() : nullptr;
    // The first picture is on screen once the view has been painted after the open with its
    // picture rendered (it may be rendered ahead of that paint).
    bool paintedAfterOpen = false;
    if (child && child->GetView())
        child->GetView()->Bind(wxEVT_PAINT, [&](wxPaintEvent& event) {
            paintedAfterOpen = true;
            event.Skip();
        });
    PumpUntil([&] {
        return !child || !child->GetView() || (paintedAfterOpen && !child->GetView()->IsPictureDirty());
    });
    const auto painted = Clock::now();
    timer.Stop();
    ticks.push_back(painted);
    phases.push_back(2);

    size_t images = 0;
    if (child)
        if (auto* container = dynamic_cast<CDicomContainer*>(child->GetDocument()->GetRoot().get()))
            for (const auto& patient : container->GetPatients())
                for (const auto& study : patient->GetStudies())
                    for (const auto& series : study->GetSeriesCollection())
                        images += series->GetImageCount();
    double longest = 0;
    double longestAt = 0;
    double total = 0;
    // By the phase the gap began in: a gap that began while the scan ran and ended after it holds
    // the hand-over of the tree.
    double longestIn[3] = {0, 0, 0};
    // Where the long gaps fall, to match them with a profile of the run.
    std::string longGaps;
    for (size_t i = 1; i < ticks.size(); ++i) {
        const double gap = Milliseconds(ticks[i] - ticks[i - 1]);
        const double from = Milliseconds(ticks[i - 1] - start);
        if (gap > longest) {
            longest = gap;
            longestAt = from;
        }
        if (gap > 50)
            longGaps += " " + std::to_string(std::lround(gap)) + " ms from " +
                        std::to_string(std::lround(from)) + " ms;";
        longestIn[phases[i - 1]] = std::max(longestIn[phases[i - 1]], gap);
        total += gap;
    }
    std::printf("%s scan of %s: %zu images, scan %.0f ms, first picture %.0f ms\n",
                blocking ? "window-thread" : "background", folder.c_str(), images,
                Milliseconds(scanned - start), Milliseconds(painted - start));
    std::printf(
        "window events (10 ms timer): %zu ticks, longest gap %.1f ms (from %.0f ms), mean gap %.1f ms\n",
        ticks.size() - 2, longest, longestAt, total / static_cast<double>(ticks.size() - 1));
    if (!blocking)
        std::printf(
            "longest gap by phase: opening the tab %.1f ms, scan and hand-over %.1f ms, after %.1f ms\n",
            longestIn[0], longestIn[1], longestIn[2]);

    std::printf("gaps over 50 ms:%s\n", longGaps.c_str());
    // The monotonic clock is the one perf record -k CLOCK_MONOTONIC stamps its samples with.
    std::printf("open began at %.6f s on the monotonic clock\n",
                std::chrono::duration<double>(start.time_since_epoch()).count());

    frame->CloseAllDocuments();
    app.ExitInstance();
    frame->Destroy();
    PumpUntil([] { return false; }, std::chrono::milliseconds(100));
    std::filesystem::remove_all(home);
    wxTheApp->OnExit();
    wxEntryCleanup();
    return opened ? 0 : 1;
}
