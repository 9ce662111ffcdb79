#pragma once

#include <map>
#include <memory>
#include <string>

#include "export/ExportSummary.h"
#include "util/TaskControl.h"

class CImageObject;
class CDCMImageObject;
class CDicomSeries;

// How the exports take an image of the document: loaded for the export when it is not, released
// after; or, to write off the document's thread, as a fresh render of its file.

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
