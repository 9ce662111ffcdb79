#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "export/ExportSummary.h"
#include "imaging/DCMImageObject.h"
#include "util/TaskControl.h"

class CImageObject;
class CDicomSeries;

// The pieces the picture and the video export share to plan what they write and to write it off the
// document's thread: how an image of the document is taken (loaded for the export when it is not,
// released after; or, once detached, as a fresh render of its file or as frames rendered then), and
// the loop that writes the plan.

// Loads an image of a series for the export when it is not loaded, and releases it again when done:
// memory stays flat over a long series. Other images are left as they are.
class CLoadedForExport {
public:
    CLoadedForExport(CImageObject* image, bool ofSeries);
    ~CLoadedForExport();
    CLoadedForExport(const CLoadedForExport&) = delete;
    CLoadedForExport& operator=(const CLoadedForExport&) = delete;

private:
    CDCMImageObject* image;
    bool wasLoaded;
};

// An image that shows its file, rendered again from that file as the document shows it: under the
// window the document's image shows when that is loaded, otherwise under its series' window as it was
// when taken. Safe to use on any thread; it touches none of the document's objects.
struct CFreshRender {
    std::wstring path;                          // empty: the image must be rendered as it is, now
    std::shared_ptr<CDicomSeries> seriesWindow; // a stand-in carrying the series' window
    bool hasWindow = false;
    double center = 0, width = 0;

    // Loads `copy`, made from `path`, under that window; false when the file cannot be loaded.
    bool Load(CDCMImageObject& copy) const;
};

// Takes fresh renders on the document's thread, one stand-in per series.
class CFreshRenderTaker {
public:
    // Empty for an image that does not show its file (flipped, turned, resized, inverted, filtered, a
    // picture file).
    CFreshRender Take(CImageObject* image);

private:
    std::map<CDicomSeries*, std::shared_ptr<CDicomSeries>> seriesWindows;
};

// Why an image gave no picture: "no pixel data" or "cannot be decoded".
std::wstring NoPictureReason(CImageObject* image);

// One image of an export plan. `Frame` is what the writer takes (a picture, a DIB). The writer's
// `count(image)` tells how many frames it takes of an image (below 0: frame 0 alone, as one picture),
// and `render(image, i)` renders frame `i`.
template <typename Frame> struct TPlannedImage {
    CImageObject* image = nullptr; // the document's
    bool ofSeries = false;         // loaded for the export when it is not, released after
    // Taken by Detach:
    bool detached = false;
    std::wstring name;
    CFreshRender fresh;        // rendered afresh from its file when it has a path
    int frameCount = 0;        // `count` of the image, when its frames were rendered at detaching
    std::vector<Frame> frames; // rendered at detaching
    std::wstring noPicture;    // why there is no frame, for those

    // On the document's thread: takes what the image shows now. One that shows its file is rendered
    // afresh from the file when written; any other (flipped, filtered, a picture file) is rendered now.
    template <typename Count, typename Render>
    void Detach(CFreshRenderTaker& taker, Count count, Render render) {
        detached = true;
        name = image->GetName();
        fresh = taker.Take(image);
        if (!fresh.path.empty())
            return;
        CLoadedForExport loaded(image, ofSeries);
        frameCount = count(image);
        for (int i = 0; i < std::max(frameCount, 1); ++i)
            frames.push_back(render(image, i));
        noPicture = NoPictureReason(image);
    }

    // Calls `write(name, count, frame, noPicture)` with the image's frames from wherever they are:
    // the document's own image when not detached, else a fresh render of the file or the frames
    // rendered at detaching. `frame(i)` gives an empty Frame past those.
    template <typename Count, typename Render, typename Writer>
    void Write(Count count, Render render, Writer write) const {
        if (!detached) {
            CLoadedForExport loaded(image, ofSeries);
            write(
                image->GetName(), count(image), [&](int i) { return render(image, i); },
                [&] { return NoPictureReason(image); });
            return;
        }
        if (fresh.path.empty()) {
            write(
                name, frameCount,
                [&](int i) { return i < static_cast<int>(frames.size()) ? frames[i] : Frame(); },
                [&] { return noPicture; });
            return;
        }
        // Rendered afresh from the file, off the document's objects, as the document's image shows it.
        CDCMImageObject copy(fresh.path);
        fresh.Load(copy);
        write(
            name, count(&copy), [&](int i) { return render(&copy, i); },
            [&] { return NoPictureReason(&copy); });
    }
};

// Writes each planned image with `write`, a step of `control` an image; stops between images once
// `control` is cancelled (and says so in `summary`) or once `stopped` holds. What was written stays.
template <typename Plan, typename Write, typename Stopped>
void WriteEachPlanned(const Plan& plan, CTaskControl* control, CExportSummary& summary, Write write,
                      Stopped stopped) {
    if (control)
        control->SetRange(static_cast<int>(plan.size()));
    for (const auto& planned : plan) {
        if (stopped())
            break;
        if (control && control->IsCancelled()) {
            summary.Fail(L"cancelled");
            break;
        }
        write(planned);
        if (control)
            control->Step();
    }
}
