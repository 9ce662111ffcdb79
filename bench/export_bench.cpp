// Prints how long exports take: a generated series of N slices (512x512, 16 bits) written as PNG
// pictures and as an uncompressed AVI video, each with the images already loaded (the first pass
// loads them and is timed apart).
//
//   export_bench [N]   N slices (default 300)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "BenchSeries.h"
#include "export/ExportAviManager.h"
#include "export/ExportImageManager.h"
#include "model/DicomContainer.h"
#include "model/VLImportFactory.h"
#include "util/Utf8.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Seconds elapsed since `start` on the steady clock.
double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Total size of the regular files below `folder`, used to report how many megabytes an export
// wrote.
uintmax_t FolderBytes(const fs::path& folder) {
    uintmax_t bytes = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            bytes += entry.file_size();
    return bytes;
}

} // namespace

int main(int argc, char** argv) {
    // A count of zero, a negative count or an unreadable one becomes 1.
    const int slices = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
    // mkdtemp replaces the six X characters in place and creates the folder, so the name must sit
    // in a writable array.
    char pattern[] = "/tmp/velmora-export-bench-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const fs::path root = pattern;
    std::string failed;
    if (!WriteBenchSeries(root / "in", slices, failed)) {
        std::fprintf(stderr, "cannot write the slices (%s)\n", failed.c_str());
        return 1;
    }
    // The written series is scanned back into one container, which every export below reads.
    auto container = GetImportFactory()->ScanFolder(Utf8ToWide((root / "in").string() + "/"));
    if (!container)
        return 1;
    std::printf("export_bench: %d slices of 512x512, 16 bits\n", slices);

    // Exports the current series as PNG into its own subfolder and prints the total time, the
    // milliseconds per slice (3 s over 300 slices is 10 ms) and the megabytes written.
    auto pictures = [&](const char* name) {
        const fs::path out = root / name;
        fs::create_directories(out);
        CExportImageManager manager(L".png", Utf8ToWide(out.string()), false, false);
        const auto start = Clock::now();
        const bool done = manager.Export(EXPORT_CURRENT_SERIES, container.get());
        const double seconds = SecondsSince(start);
        std::printf("  PNG pictures (%s): %s %.2f s, %.1f ms per slice, %.1f MB written\n", name,
                    done ? "ok" : "FAILED", seconds, seconds * 1000 / slices, FolderBytes(out) / 1e6);
    };
    // Writes the series into a single file and reports how many frames the manager says it wrote,
    // along with the file's size; the size shows as 0 when no file exists.
    auto video = [&](const char* name) {
        const fs::path out = root / name;
        CExportAviManager manager(Utf8ToWide(out.string()), false, 25);
        const auto start = Clock::now();
        const bool done = manager.Export(EXPORT_CURRENT_SERIES, container.get());
        const double seconds = SecondsSince(start);
        std::printf("  uncompressed AVI (%s): %s %.2f s, %.1f ms per frame, %d frames, %.1f MB\n", name,
                    done ? "ok" : "FAILED", seconds, seconds * 1000 / slices, manager.GetWrittenFrames(),
                    fs::exists(out) ? fs::file_size(out) / 1e6 : 0.0);
    };
    // Run twice: the first pass also loads the images and the second finds them loaded, so the gap
    // between the two is the loading cost.
    pictures("png-loading");
    pictures("png-loaded");
    video("video.avi");
    // Cleanup errors are ignored, so the exit status reflects only the benchmark.
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return 0;
}
