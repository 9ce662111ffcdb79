// Prints the time from a "next image" step to the rendered pictures of every viewport, for one
// viewport and for a 2x2 layout of synchronised 512x512 16-bit series of one frame of reference
// (each follower moves to a new image and renders it, as a window would before painting); the
// painted frame of the same steps in a window is measured by view_step_bench. No display:
//   build/bench/layout_step_bench [steps]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "StepFigures.h"
#include "SyncedSeries.h"
#include "document/VelmoraDoc.h"
#include "imaging/DCMImageObject.h"
#include "layout/LayoutSetting.h"
#include "layout/ViewportLayout.h"
#include "util/Utf8.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// Steps the active viewport `steps` times; each step ends when every visible viewport's picture
// is rendered.
Figures Run(const fs::path& folder, LayoutShape shape, int steps, int& moved) {
    RememberLayoutShape(shape);
    CVelmoraDoc document;
    if (!document.OnOpenDocument(Utf8ToWide(folder.string() + "/")))
        return {};
    CViewportLayout& layout = document.GetLayout();
    std::vector<double> times;
    moved = 0;
    for (int i = 0; i < steps; ++i) {
        std::vector<const CBaseObject*> before;
        for (size_t v : layout.GetVisibleViewports())
            before.push_back(layout.GetViewport(v).object);
        const auto start = Clock::now();
        if (!document.NextImage(true, 1))
            break;
        for (size_t v : layout.GetVisibleViewports())
            if (auto* image = dynamic_cast<CDCMImageObject*>(layout.GetViewport(v).object))
                if (!image->GetBitmap(image->GetCurrentFrame()))
                    std::fprintf(stderr, "viewport %zu did not render\n", v);
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        for (size_t k = 0; k < before.size(); ++k)
            moved += layout.GetViewport(layout.GetVisibleViewports()[k]).object != before[k];
    }
    return Summarise(times);
}

} // namespace

int main(int argc, char** argv) {
    const int steps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    const fs::path scratch =
        fs::temp_directory_path() / ("velmora-layout-bench-" + std::to_string(::getpid()));
    if (!WriteFourSyncedSeries(scratch)) {
        std::fprintf(stderr, "cannot write the series\n");
        return 1;
    }
    std::printf("%d steps, 512x512 16-bit series of one frame of reference\n", steps);
    for (LayoutShape shape : {LayoutShape::Single, LayoutShape::TwoByTwo}) {
        int moved = 0;
        const Figures f = Run(scratch, shape, steps, moved);
        std::printf("%-4ls step to rendered viewports: mean %7.2f ms  median %7.2f ms  worst %7.2f ms  "
                    "(%d viewport moves)\n",
                    NameOf(shape).c_str(), f.mean, f.median, f.worst, moved);
    }
    RememberLayoutShape(LayoutShape::Single);
    std::error_code error;
    fs::remove_all(scratch, error);
    return 0;
}
