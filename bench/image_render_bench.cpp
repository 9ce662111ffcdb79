// Prints how long loading and rendering images takes: the first frame of a 512x512 16-bit slice and
// of a 100-frame 256x256 image, then each further frame through GetBitmap and CreateDIB, beside
// DCMTK's dcm2pnm writing all frames of the same file.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "BenchTiming.h"
#include "app/SyntheticDicom.h"
#include "imaging/DCMImageObject.h"
#include "util/Utf8.h"

namespace {

// Each repeat times one fresh load plus frame 0, then every later frame twice (GetBitmap, then
// CreateDIB), and the printed figures are medians over all repeats.
void Report(const std::string& label, const std::string& path, int repeats) {
    std::vector<double> firstFrame, bitmapFrames, dibFrames;
    int frames = 0;
    for (int r = 0; r < repeats; ++r) {
        // A new object on each repeat means EnsureLoaded starts from an unloaded image, so the
        // first-frame time always includes loading the file.
        CDCMImageObject image(Utf8ToWide(path));
        firstFrame.push_back(MillisecondsOf([&] {
            image.EnsureLoaded();
            image.GetBitmap(0);
        }));
        frames = image.GetFrameCount();
        // With a one-frame file, std::max(frames, 2) still runs the loop once and times frame 0
        // again, so each repeat adds one per-frame sample. With 100 frames it covers frames 1 to
        // 99.
        for (int f = 1; f < std::max(frames, 2); ++f) {
            const int frame = frames > 1 ? f : 0;
            bitmapFrames.push_back(MillisecondsOf([&] { image.GetBitmap(frame); }));
            dibFrames.push_back(MillisecondsOf([&] { image.CreateDIB(frame); }));
        }
    }
    // The printed frame count is the one from the last repeat.
    std::printf(
        "%-28s frames %3d  load+first frame %8.2f ms  per frame: GetBitmap %6.3f ms  CreateDIB %6.3f ms\n",
        label.c_str(), frames, Median(firstFrame), Median(bitmapFrames), Median(dibFrames));
}

// dcm2pnm's time per frame: all frames minus one frame, over the frame count less one.
void ReportDcm2pnm(const std::string& path, const std::filesystem::path& scratch, int frames) {
    // `command -v` exits non-zero when the shell cannot find dcm2pnm on PATH.
    if (std::system("command -v dcm2pnm >/dev/null 2>&1") != 0) {
        std::printf("dcm2pnm not found: install the dcmtk package to compare\n");
        return;
    }
    // The input and output paths go in single quotes for the shell. "+Fa" asks for all frames and
    // "+F 1" for one, and both write under scratch.
    auto run = [&](const std::string& frameArgs) {
        const std::string command = "dcm2pnm " + frameArgs + " +op '" + path + "' '" +
                                    (scratch / "out").string() + "' >/dev/null 2>&1";
        return MillisecondsOf([&] { (void)std::system(command.c_str()); });
    };
    std::vector<double> all, one;
    for (int r = 0; r < 5; ++r) {
        all.push_back(run("+Fa"));
        one.push_back(run("+F 1"));
    }
    // Subtracting the one-frame run cancels start-up and load. For example, a 500 ms median for
    // all frames and 60 ms for one, over 100 frames, gives (500 - 60) / 99 ≈ 4.44 ms.
    std::printf("%-28s per frame (all %d frames less one, as PGM): %6.3f ms\n", "dcm2pnm", frames,
                (Median(all) - Median(one)) / (frames - 1));
}

} // namespace

int main() {
    const auto scratch = std::filesystem::temp_directory_path() / "velmora-bench-render";
    std::filesystem::create_directories(scratch);

    CSyntheticImage slice;
    slice.rows = slice.columns = 512;
    slice.windowCenter = "1000";
    slice.windowWidth = "2000";
    // The modulo keeps values in 0..4095. For example, x = y = 511 gives 4088.
    slice.pixel = [](unsigned, unsigned x, unsigned y, unsigned) {
        return static_cast<int>((x * 3 + y * 5) % 4096);
    };
    const std::string slicePath = (scratch / "slice.dcm").string();
    WriteSyntheticImage(slice, slicePath);

    CSyntheticImage cine;
    cine.rows = cine.columns = 256;
    cine.frames = 100;
    // The f * 9 term makes each frame's pixels differ from the last.
    cine.pixel = [](unsigned f, unsigned x, unsigned y, unsigned) {
        return static_cast<int>((x + y + f * 9) % 4096);
    };
    const std::string cinePath = (scratch / "cine.dcm").string();
    WriteSyntheticImage(cine, cinePath);

    Report("512x512 16-bit slice", slicePath, 21);
    Report("100 frames 256x256 16-bit", cinePath, 5);
    // 100 must match cine.frames, since it is the divisor's frame count.
    ReportDcm2pnm(cinePath, scratch, 100);
    std::filesystem::remove_all(scratch);
    return 0;
}
