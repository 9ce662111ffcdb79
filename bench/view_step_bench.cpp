// Prints how long the image view takes from a "next image" or "next plane" command to the painted
// frame on 512x512 16-bit images, in one viewport and in a 2x2 layout of synchronised series (every
// viewport moves and is painted), and how many frames per second the cine animation reaches at a
// 25 fps setting. Opens a window, so it needs a display:
//   xvfb-run -a -s "-screen 0 1600x1200x24" build/bench/view_step_bench [steps]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/utils.h>

#include "StepFigures.h"
#include "SyncedSeries.h"
#include "app/SyntheticDicom.h"
#include "app/VLSetting.h"
#include "document/CommandIds.h"
#include "document/VelmoraDoc.h"
#include "layout/LayoutShape.h"
#include "layout/ViewportLayout.h"
#include "model/Observer.h"
#include "util/Utf8.h"
#include "view/VelmoraView.h"
#include "view/ViewCommands.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Runs the event loop until the view has painted its dirty picture; false on a time-out.
bool WaitForPaint(CVelmoraView& view, double timeoutMs = 5000) {
    const auto start = Clock::now();
    // A step shows its image once the events queued behind it are handled.
    while (view.IsPictureDirty() || (view.GetDocument() && view.GetDocument()->HasPendingSteps())) {
        wxTheApp->ProcessPendingEvents();
        wxEventLoopBase* loop = wxEventLoopBase::GetActive();
        while (loop && loop->Pending())
            loop->Dispatch();
        wxTheApp->Yield(true);
        if (Since(start) > timeoutMs)
            return false;
    }
    return true;
}

// A 1024x800 frame showing `document` in a view, laid out and painted once.
CVelmoraView* ShowView(CVelmoraDoc& document, wxFrame*& frame) {
    frame = new wxFrame(nullptr, wxID_ANY, wxS("bench"), wxPoint(0, 0), wxSize(1024, 800));
    auto* view = new CVelmoraView(frame, &document, nullptr);
    frame->Show();
    for (int i = 0; i < 50 && view->GetClientSize().GetWidth() < 500; ++i) {
        wxTheApp->Yield(true);
        wxMilliSleep(10);
    }
    view->OnInitialUpdate();
    WaitForPaint(*view);
    return view;
}

CSyntheticImage Slice(int instance, unsigned frames) {
    CSyntheticImage desc;
    desc.studyInstanceUid = "1.2.826.0.1.3680043.9.7777.90";
    desc.seriesInstanceUid = frames > 1 ? "1.2.826.0.1.3680043.9.7777.92" : "1.2.826.0.1.3680043.9.7777.91";
    desc.instanceNumber = instance;
    desc.rows = desc.columns = 512;
    desc.frames = frames;
    desc.bitsAllocated = 16;
    desc.bitsStored = 12;
    desc.windowCenter = "2048";
    desc.windowWidth = "4096";
    desc.pixel = [instance](unsigned frame, unsigned x, unsigned y, unsigned) {
        return static_cast<int>((x * 7 + y * 3 + frame * 50 + static_cast<unsigned>(instance) * 90) % 4096);
    };
    return desc;
}

// Times `steps` commands, each until its frame is painted.
Figures TimeSteps(CVelmoraDoc& document, CVelmoraView& view, unsigned command, int steps) {
    std::vector<double> times;
    for (int i = 0; i < steps; ++i) {
        const auto start = Clock::now();
        document.OnCmdMsg(command, nullptr);
        if (!WaitForPaint(view)) {
            std::printf("  paint timed out\n");
            break;
        }
        times.push_back(Since(start));
    }
    return Summarise(times);
}

void Print(const char* label, const Figures& f) {
    std::printf("%-44s mean %7.2f ms  median %7.2f ms  worst %7.2f ms\n", label, f.mean, f.median, f.worst);
}

// Counts the frames the document steps to.
class CStepCounter : public CObserver {
public:
    void Update(IObserver*, unsigned code, void*) override {
        if (code == NOTIFY_IMAGE)
            ++steps;
    }
    int steps = 0;
};

} // namespace

int main(int argc, char** argv) {
    // Arguments: steps per figure (40), slices in the opened folder (1000).
    const int steps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "no display: run under xvfb-run\n");
        return 2;
    }
    wxTheApp->CallOnInit();
    delete wxLog::SetActiveTarget(new wxLogStderr());
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxInitAllImageHandlers();

    const fs::path scratch =
        fs::temp_directory_path() / ("velmora_view_bench_" + std::to_string(wxGetProcessId()));
    fs::create_directories(scratch / "slices");
    fs::create_directories(scratch / "cine");
    const int sliceCount = 20;
    const unsigned frameCount = 30;
    for (int i = 1; i <= sliceCount; ++i)
        WriteSyntheticImage(Slice(i, 1), (scratch / "slices" / ("s" + std::to_string(i) + ".dcm")).string());
    WriteSyntheticImage(Slice(1, frameCount), (scratch / "cine" / "cine.dcm").string());

    {
        CVelmoraDoc slices;
        slices.OnOpenDocument(Utf8ToWide((scratch / "slices").string() + "/"));
        wxFrame* frame = nullptr;
        CVelmoraView* view = ShowView(slices, frame);
        std::printf("view %dx%d, zoom %.3f, 512x512 16-bit images\n", view->GetClientSize().GetWidth(),
                    view->GetClientSize().GetHeight(), view->GetMapping().GetZoom());

        Print("next image, first visit (load + render)", TimeSteps(slices, *view, ID_NEXT_IMAGE, sliceCount));
        Print("next image, loaded images", TimeSteps(slices, *view, ID_NEXT_IMAGE, steps));
        // The same steps drawn straight into an off-screen bitmap: the work of a paint without
        // waiting for the display's frame clock.
        {
            wxBitmap target(view->GetClientSize());
            wxMemoryDC dc(target);
            std::vector<double> times;
            for (int i = 0; i < steps; ++i) {
                const auto start = Clock::now();
                slices.OnCmdMsg(ID_NEXT_IMAGE, nullptr);
                slices.FinishSteps();
                view->Draw(dc);
                times.push_back(Since(start));
            }
            Print("next image drawn off-screen (no frame clock)", Summarise(times));
        }
        view->Invalidate();
        WaitForPaint(*view);
        const auto start = Clock::now();
        for (int i = 0; i < steps; ++i) {
            view->Invalidate();
            WaitForPaint(*view);
        }
        std::printf("%-44s mean %7.2f ms\n", "repaint of the same image", Since(start) / steps);
        frame->Destroy();
        wxTheApp->Yield(true);
    }
    {
        // Four series of one frame of reference in a 2x2 layout: each step moves all four.
        WriteFourSyncedSeries(scratch / "synced");
        CVelmoraDoc synced;
        synced.OnOpenDocument(Utf8ToWide((scratch / "synced").string() + "/"));
        wxFrame* frame = nullptr;
        CVelmoraView* view = ShowView(synced, frame);
        synced.SetLayoutShape(LayoutShape::TwoByTwo, false);
        WaitForPaint(*view);
        CViewportLayout& layout = synced.GetLayout();
        const size_t before = layout.GetViewport(1).imageIndex;
        Print("2x2 synchronised, next image, first visit", TimeSteps(synced, *view, ID_NEXT_IMAGE, 20));
        Print("2x2 synchronised, next image", TimeSteps(synced, *view, ID_NEXT_IMAGE, std::min(steps, 30)));
        std::printf("  (followers moved: viewport 1 from image %zu to %zu; sync %s)\n", before,
                    layout.GetViewport(1).imageIndex, layout.IsSyncEnabled() ? "on" : "off");
        frame->Destroy();
        wxTheApp->Yield(true);
    }
    {
        CVelmoraDoc cine;
        cine.OnOpenDocument(Utf8ToWide((scratch / "cine" / "cine.dcm").string()));
        wxFrame* frame = nullptr;
        CVelmoraView* view = ShowView(cine, frame);
        Print("next plane (30-frame image)", TimeSteps(cine, *view, ID_NEXT_PLANE, std::min(steps, 29)));

        CAnimationSettings animation = GetSettings()->GetAnimation();
        animation.target = 0;
        animation.framesPerSecond = 25;
        animation.allFrames = true;
        animation.loop = true;
        GetSettings()->SetAnimation(animation);
        CStepCounter counter;
        cine.Attach(&counter);
        int painted = 0;
        view->Bind(wxEVT_PAINT, [&painted](wxPaintEvent& event) {
            ++painted;
            event.Skip();
        });
        view->OnCmdMsg(ID_ANIM_PLAY, nullptr);
        const auto start = Clock::now();
        const double seconds = 3.0;
        while (Since(start) < seconds * 1000) {
            wxTheApp->ProcessPendingEvents();
            wxEventLoopBase* loop = wxEventLoopBase::GetActive();
            while (loop && loop->Pending())
                loop->Dispatch();
            wxTheApp->Yield(true);
            wxMilliSleep(1);
        }
        view->OnCmdMsg(ID_ANIM_STOP, nullptr);
        cine.Detach(&counter);
        std::printf("cine at a 25 fps setting: %.1f steps/s, %.1f painted frames/s\n",
                    counter.steps / seconds, painted / seconds);
        frame->Destroy();
        wxTheApp->Yield(true);
    }
    {
        // Opening a folder: scan and sort, then the first image on screen.
        const int folderCount = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1000;
        fs::create_directories(scratch / "folder");
        for (int i = 1; i <= folderCount; ++i)
            WriteSyntheticImage(Slice(i, 1),
                                (scratch / "folder" / ("s" + std::to_string(i) + ".dcm")).string());
        const auto start = Clock::now();
        CVelmoraDoc folder;
        folder.OnOpenDocument(Utf8ToWide((scratch / "folder").string() + "/"));
        const double scanned = Since(start);
        wxFrame* frame = nullptr;
        ShowView(folder, frame);
        std::printf("open a folder of %d slices: scanned and sorted %.0f ms, first image painted %.0f ms\n",
                    folderCount, scanned, Since(start));
        frame->Destroy();
        wxTheApp->Yield(true);
    }
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    wxEntryCleanup();
    return 0;
}
