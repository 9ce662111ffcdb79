// Prints, for a 512 x 512 x 400 CT of 16-bit samples (0.7 mm pixels, 1 mm slices), the time to build its
// volume from the files, the volume's size beside the stored size and the process's peak memory, and
// the median time of one coronal, one sagittal and one oblique plane and of a 20 mm MIP slab.
//
//   volume_reformat_bench [SLICES] [FOLDER]   (default 400 slices, written into a temporary folder; a
//                                             FOLDER that holds files is read as it is)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "BenchTiming.h"
#include "app/SyntheticDicom.h"
#include "util/TaskControl.h"
#include "util/Utf8.h"
#include "volume/Reformat.h"
#include "volume/ReformatPlanes.h"
#include "volume/Volume.h"
#include "volume/VolumeBuilder.h"

namespace fs = std::filesystem;

namespace {

// Rows and columns of every generated slice; the centre index below is kSize / 2.
constexpr unsigned kSize = 512;
constexpr double kPixel = 0.7;
// The step along z between consecutive generated slices, in millimetres.
constexpr double kSlice = 1.0;

// Writes IM00001.dcm onwards into folder, slice k lying at z = -200 + k mm, and appends each path
// to files. It stops with false at the first write that fails, leaving the earlier files on disk
// and in the list.
bool WriteSeries(const fs::path& folder, int slices, std::vector<std::wstring>& files) {
    fs::create_directories(folder);
    CSyntheticImage desc;
    desc.modality = "CT";
    desc.sopClassUid = "1.2.840.10008.5.1.4.1.1.2";
    desc.rows = desc.columns = kSize;
    desc.bitsAllocated = 16;
    desc.bitsStored = 12;
    // With slope 1, stored 1024 reads as 0 (water), 24 as -1000 (air) and the rod's 2224 or more
    // as 1200 or more.
    desc.rescaleIntercept = "-1024";
    desc.rescaleSlope = "1";
    desc.pixelSpacing = "0.7\\0.7";
    desc.imageOrientation = "1\\0\\0\\0\\1\\0";
    desc.seriesInstanceUid = "1.2.826.0.1.3680043.9.7777.950";
    desc.studyInstanceUid = "1.2.826.0.1.3680043.9.7777.951";
    desc.frameOfReferenceUid = "1.2.826.0.1.3680043.9.7777.952";
    for (int k = 0; k < slices; ++k) {
        desc.instanceNumber = k + 1;
        // -179.2 is 256 pixels of 0.7 mm, so each slice's centre pixel lies at x = y = 0.
        desc.imagePosition = "-179.2\\-179.2\\" + std::to_string(-200.0 + k * kSlice);
        // A body of water in air with a bright rod: values a plane of any direction crosses.
        desc.pixel = [k](unsigned, unsigned x, unsigned y, unsigned) {
            // Pixel (256, 256) is the slice centre. The rod is a disc 8 pixels in radius around
            // (316, 216), and the body is an ellipse with semi-axes of 220 and 170 pixels.
            const double dx = x - 256.0, dy = y - 256.0;
            if (std::hypot(dx - 60, dy + 40) < 8)
                return 1024 + 1200 + (k % 7);
            // Inside the body, (x + y + k) % 40 adds 0 to 39, so neighbouring samples differ and
            // no plane reads as uniform.
            return dx * dx / (220.0 * 220.0) + dy * dy / (170.0 * 170.0) < 1 ? 1024 + int((x + y + k) % 40)
                                                                             : 24;
        };
        char name[32];
        // Zero-padding keeps file names in slice order when main sorts a folder's names as text,
        // up to 99999 slices.
        std::snprintf(name, sizeof name, "IM%05d.dcm", k + 1);
        if (!WriteSyntheticImage(desc, (folder / name).string())) {
            std::fprintf(stderr, "cannot write %s\n", name);
            return false;
        }
        files.push_back(PathToWide((folder / name).string()));
    }
    return true;
}

std::string LoadAverage() {
    double loads[3] = {0, 0, 0};
    // "unknown" is returned when the system cannot give all three averages.
    if (getloadavg(loads, 3) != 3)
        return "unknown";
    char text[64];
    std::snprintf(text, sizeof text, "%.1f %.1f %.1f", loads[0], loads[1], loads[2]);
    return text;
}

long PeakKilobytes() {
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is the highest resident size so far and never decreases; it is read as kilobytes,
    // the unit Linux reports.
    return usage.ru_maxrss;
}

double ProcessCpuMilliseconds() {
    timespec now;
    // This clock sums the time of every thread in the process, so it can exceed wall time when
    // work runs on several threads.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// The median wall time of `runs` calls, and the median processor time they took on all threads: on a
// machine shared with other work the second tells what the call costs.
void MedianMilliseconds(int runs, const std::function<void()>& work, double& wall, double& cpu) {
    std::vector<double> walls, cpus;
    for (int i = 0; i < runs; ++i) {
        // The processor clock is read outside MillisecondsOf, so each processor time also covers
        // the timing call's own overhead.
        const double start = ProcessCpuMilliseconds();
        walls.push_back(MillisecondsOf(work));
        cpus.push_back(ProcessCpuMilliseconds() - start);
    }
    wall = Median(walls);
    cpu = Median(cpus);
}

} // namespace

int main(int argc, char** argv) {
    // A SLICES that is not a number gives 0, which the check below turns into exit status 1.
    const int slices = argc > 1 ? std::atoi(argv[1]) : 400;
    const bool temporary = argc <= 2;
    const fs::path folder =
        temporary ? fs::temp_directory_path() / ("velmora-volume-bench-" + std::to_string(::getpid()))
                  : fs::path(argv[2]);
    std::vector<std::wstring> files;
    std::error_code error;
    // The error_code overloads keep a missing FOLDER from throwing. A FOLDER that is missing or
    // empty gets written, and it is kept afterwards.
    if (!temporary && fs::is_directory(folder, error) && !fs::is_empty(folder, error)) {
        // A folder written by an earlier run is read again as it is.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().string());
        std::sort(names.begin(), names.end());
        for (const auto& name : names)
            files.push_back(PathToWide(name));
    }
    std::printf("%u cores; load average when starting: %s\n", std::thread::hardware_concurrency(),
                LoadAverage().c_str());
    std::printf("%s %d slices of %ux%u in %s\n", files.empty() ? "writing" : "reading", slices, kSize, kSize,
                folder.c_str());
    // A folder that already held files is not rewritten; its files are used whatever SLICES says.
    if (slices < 3 || (files.empty() && !WriteSeries(folder, slices, files)))
        return 1;
    // Because the peak only grows, the gap between this and the later readings is the most memory
    // the build and the reformats added.
    const long before = PeakKilobytes();
    CVolumeBuild build;
    CTaskControl control;
    const double buildCpu = ProcessCpuMilliseconds();
    const double buildTime = MillisecondsOf([&] { build = BuildVolume(files, &control); });
    const double buildCpuTime = ProcessCpuMilliseconds() - buildCpu;
    if (!build.volume) {
        std::fprintf(stderr, "no volume: %s\n", WideToUtf8(build.refusal).c_str());
        return 1;
    }
    const CVolume& volume = *build.volume;
    // The size is computed from SLICES, not from the number of files read: 512 x 512 x 400 x 2
    // bytes is 200.0 MB.
    const double storedMb = double(kSize) * kSize * slices * 2 / 1048576;
    std::printf("build: %.0f ms wall, %.0f ms processor time; volume %.1f MB beside %.1f MB stored (%.3f x); "
                "peak memory %.1f MB (%.1f MB "
                "before the build)\n",
                buildTime, buildCpuTime, volume.ByteCount() / 1048576.0, storedMb,
                volume.ByteCount() / 1048576.0 / storedMb, PeakKilobytes() / 1024.0, before / 1024.0);

    // The middle of the index grid, in patient coordinates; every timed plane passes through it.
    const Vector3 centre = volume.IndexToPatient({kSize / 2.0, kSize / 2.0, slices / 2.0});
    struct Case {
        const char* name;
        Vector3 row, column;
        CSlab slab;
        double goal;
    };
    Vector3 axialRow, axialColumn, coronalRow, coronalColumn, sagittalRow, sagittalColumn;
    StandardDirections(PlaneOrientation::Axial, axialRow, axialColumn);
    StandardDirections(PlaneOrientation::Coronal, coronalRow, coronalColumn);
    StandardDirections(PlaneOrientation::Sagittal, sagittalRow, sagittalColumn);
    // Dereferenced without a check; the two given vectors are not parallel.
    const auto oblique = *OrthonormalDirections({1, 0.4, 0.3}, {0.2, 0.3, -1});
    // goal is only printed next to each time and never compared. The slab cases take the maximum
    // over 20 mm around the plane.
    const Case cases[] = {
        {"axial plane", axialRow, axialColumn, {}, 5},
        {"coronal plane", coronalRow, coronalColumn, {}, 5},
        {"sagittal plane", sagittalRow, sagittalColumn, {}, 5},
        {"oblique plane", oblique.first, oblique.second, {}, 15},
        {"axial 20 mm MIP slab", axialRow, axialColumn, {20, SlabMode::Maximum}, 40},
        {"coronal 20 mm MIP slab", coronalRow, coronalColumn, {20, SlabMode::Maximum}, 40},
        {"oblique 20 mm MIP slab", oblique.first, oblique.second, {20, SlabMode::Maximum}, 40},
    };
    std::vector<float> values;
    for (const Case& c : cases) {
        const CImagePlane plane = PlaneThrough(volume, centre, c.row, c.column);
        // The plane's size depends on its direction, so the buffer is resized for each case.
        values.resize(size_t(plane.Rows()) * plane.Columns());
        // An untimed first call keeps first-touch costs, such as the buffer's pages, out of the
        // median.
        Reformat(volume, plane, c.slab, values.data()); // warm
        double wall = 0, cpu = 0;
        // Fifteen runs, so the median is the eighth time.
        MedianMilliseconds(
            15, [&] { Reformat(volume, plane, c.slab, values.data()); }, wall, cpu);
        std::printf(
            "%-24s %4ux%-4u %7.2f ms wall, %7.2f ms processor time on all threads  (goal under %g ms)\n",
            c.name, plane.Columns(), plane.Rows(), wall, cpu, c.goal);
    }
    std::printf("peak memory at the end: %.1f MB\n", PeakKilobytes() / 1024.0);
    // A FOLDER named on the command line is left in place.
    if (temporary)
        fs::remove_all(folder);
    return 0;
}
