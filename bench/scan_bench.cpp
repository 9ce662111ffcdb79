// Prints how fast a folder scan builds the patient hierarchy: a generated folder of N slices
// (512x512, 16 bits, several patients, studies and series in nested folders, names without
// extensions, a few junk files) scanned with a warm page cache, in files per second and peak
// memory, beside GDCM's gdcmscanner collecting the same 14 attributes.
//
//   scan_bench [N] [--keep DIR] [--runs R] [--threads T]
//     N slices (default 10000); --keep writes the folder to DIR and leaves it there (a folder already
//     written is reused); R timed runs, the best counted (default 3); --threads only T threads and no
//     comparison (for profiling).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "app/SyntheticDicom.h"
#include "model/DicomContainer.h"
#include "model/VLImportFactory.h"
#include "util/Utf8.h"

// Passed to posix_spawnp so gdcmscanner inherits this process's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// 5 × 2 × 4 = 40 series, over which the slices are shared out.
constexpr int kPatients = 5;
constexpr int kStudiesPerPatient = 2;
constexpr int kSeriesPerStudy = 4;

// The 14 attributes the hierarchy reads.
const char* const kAttributes[] = {"0010,0010", "0010,0040", "0010,0030", "0010,0020", "0010,1010",
                                   "0008,0020", "0008,0030", "0020,0010", "0008,0060", "0008,1030",
                                   "0008,103e", "0008,0031", "0008,0021", "0020,0011"};

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// One template file per series, copied for each of its slices: the headers are real, and writing
// gigabytes of pixels stays quick.
bool Generate(const fs::path& root, int slices) {
    const int seriesCount = kPatients * kStudiesPerPatient * kSeriesPerStudy;
    int written = 0;
    for (int s = 0; s < seriesCount; ++s) {
        // s = patient × 8 + study × 4 + series. For example, s = 13 gives patient 1, study (13 /
        // 4) % 2 = 1 and series 1.
        const int patient = s / (kStudiesPerPatient * kSeriesPerStudy);
        const int study = (s / kSeriesPerStudy) % kStudiesPerPatient;
        const int series = s % kSeriesPerStudy;
        CSyntheticImage desc;
        desc.patientName = "Bench^Patient" + std::to_string(patient + 1);
        desc.patientId = "P" + std::to_string(1000 + patient);
        desc.patientSex = patient % 2 ? "M" : "F";
        // The leading "0" gives four-character ages, from "030Y" for patient 0 to "034Y" for
        // patient 4.
        desc.patientAge = "0" + std::to_string(30 + patient) + "Y";
        desc.studyId = std::to_string(study + 1);
        // The study index supplies the last character, so the two studies of a patient get
        // different dates and times.
        desc.studyDate = "2026010" + std::to_string(study + 1);
        desc.studyTime = "0930" + std::to_string(10 + study);
        desc.studyDescription = "CT Study " + std::to_string(study + 1);
        desc.modality = "CT";
        desc.seriesDescription = "Axial series " + std::to_string(series + 1);
        desc.seriesDate = desc.studyDate;
        desc.seriesTime = "0931" + std::to_string(10 + series);
        desc.seriesNumber = series + 1;
        desc.rows = desc.columns = 512;
        desc.bitsAllocated = 16;
        desc.windowCenter = "40";
        desc.windowWidth = "400";
        desc.pixelSpacing = "0.5\\0.5";
        desc.sliceThickness = "1";
        desc.pixel = [](unsigned, unsigned x, unsigned y, unsigned) {
            // The mask keeps every pixel in 0..4095.
            return static_cast<int>((x ^ y) & 0xfff);
        };
        const fs::path folder = root / ("PAT" + std::to_string(patient + 1)) /
                                ("STUDY" + std::to_string(study + 1)) / ("SER" + std::to_string(series + 1));
        fs::create_directories(folder);
        // The template is written, read into memory and deleted, so every slice of a series is a
        // byte-identical copy of it.
        const fs::path templ = root / "template.tmp";
        if (!WriteSyntheticImage(desc, templ.string()))
            return false;
        const std::string bytes = ReadAll(templ);
        fs::remove(templ);
        // Each series gets slices / 40 copies, and the first slices % 40 series get one more. For
        // example, 10003 slices give 251 to series 0 to 2 and 250 to the rest.
        const int count = slices / seriesCount + (s < slices % seriesCount ? 1 : 0);
        for (int i = 0; i < count; ++i) {
            char name[32];
            // The names have no extension. Numbers past 99999 just grow longer and still fit the
            // buffer.
            std::snprintf(name, sizeof name, "IM%05d", i + 1);
            WriteAll(folder / name, bytes);
            ++written;
        }
    }
    // What users' folders hold besides images.
    WriteAll(root / "Thumbs.db",
             std::string("\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1", 8) + std::string(4088, '\x01'));
    // Together with the previous file and the next two, this makes the four non-image files that
    // main's message counts: two binary files of 4096 and 6144 bytes, a short text file and an
    // empty file.
    WriteAll(root / ".DS_Store", std::string("\0\0\0\1Bud1", 8) + std::string(6136, '\0'));
    WriteAll(root / "PAT1" / "readme.txt", "Exported images\r\n");
    WriteAll(root / "PAT1" / "empty", "");
    // Only a failed template write returns false early.
    return written == slices;
}

// The field includes its colon, and atol skips the spaces after it. The value is in kB as /proc
// reports it, or -1 when the line is absent.
long ReadStatusKb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t length = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, length, field) == 0)
            return std::atol(line.c_str() + length + 1);
    return -1;
}

// Writing 5 to clear_refs resets VmHWM to the current resident size, so the next VmHWM read
// reflects only this scan.
void ResetPeakRss() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// seconds and images come from the fastest timed run.
struct ScanFigures {
    double seconds = 0;
    size_t images = 0;
    long peakGrowthKb = 0; // peak resident memory during the first scan, over what was there before
    size_t heldBytes = 0;  // heap the finished hierarchy holds
};

// A null container counts as zero images.
size_t CountImages(CDicomContainer* container) {
    size_t images = 0;
    for (size_t p = 0; container && p < container->GetPatientCount(); ++p)
        for (size_t s = 0; s < container->GetPatient(p)->GetStudyCount(); ++s)
            for (size_t r = 0; r < container->GetPatient(p)->GetStudy(s)->GetSeriesCount(); ++r)
                images += container->GetPatient(p)->GetStudy(s)->GetSeries(r)->GetImageCount();
    return images;
}

ScanFigures TimeScan(const fs::path& root, unsigned threads, int runs) {
    auto factory = std::make_shared<CVLImportFactory>();
    factory->SetScanThreadCount(threads);
    const std::wstring folder = Utf8ToWide(root.string() + "/");
    ScanFigures figures;
    {
        // The first scan also warms the page and directory caches; it gives the memory figures.
        const long before = ReadStatusKb("VmRSS:");
        // mallinfo2().uordblks is glibc's count of heap bytes in use. It is read again while the
        // container is still alive, so the difference is the heap the hierarchy keeps.
        const size_t heapBefore = mallinfo2().uordblks;
        ResetPeakRss();
        // The container is destroyed at the end of this block, before the timed runs.
        auto container = factory->ScanFolder(folder);
        figures.peakGrowthKb = ReadStatusKb("VmHWM:") - before;
        figures.heldBytes = mallinfo2().uordblks - heapBefore;
    }
    for (int run = 0; run < runs; ++run) {
        auto start = Clock::now();
        auto container = factory->ScanFolder(folder);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        // The image count is taken from the fastest run, to go with its time.
        if (run == 0 || seconds < figures.seconds) {
            figures.seconds = seconds;
            figures.images = CountImages(container.get());
        }
    }
    return figures;
}

// Runs gdcmscanner on the folder, output discarded; its wall time and peak memory.
bool TimeGdcmScanner(const fs::path& root, double& seconds, long& peakKb) {
    std::vector<std::string> words = {"gdcmscanner", "-r", "-d", root.string()};
    for (const char* tag : kAttributes) {
        words.push_back("-t");
        words.push_back(tag);
    }
    std::vector<char*> argv;
    // argv points into the strings in words, so words must stay unchanged until the spawn.
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout and stderr go to /dev/null so its output costs nothing on a terminal.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    auto start = Clock::now();
    pid_t pid;
    // posix_spawnp searches PATH and returns an error number, or zero on success.
    const int failed = posix_spawnp(&pid, "gdcmscanner", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed)
        return false;
    int status = 0;
    struct rusage usage;
    // A failed spawn or a non-zero exit leaves seconds and peakKb untouched.
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // On Linux, ru_maxrss is the child's peak resident size in kilobytes.
    peakKb = usage.ru_maxrss;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    int slices = 10000;
    std::string keep;
    int runs = 3;
    unsigned onlyThreads = 0;
    // Any argument that is not one of the options is taken as N. A non-number gives 0 from atoi,
    // and std::max raises it to 1.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--keep") == 0 && i + 1 < argc)
            keep = argv[++i];
        else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc)
            onlyThreads = static_cast<unsigned>(std::max(1, std::atoi(argv[++i])));
        else
            slices = std::max(1, std::atoi(argv[i]));
    }
    const fs::path root = keep.empty()
                              ? fs::temp_directory_path() / ("velmora-scan-" + std::to_string(getpid()))
                              : fs::path(keep);
    // Reuse is judged only by whether PAT1 exists in the kept folder.
    const bool reuse = !keep.empty() && fs::exists(root / "PAT1");
    if (!reuse) {
        std::printf("writing %d slices of 512x512x16 bits into %s ...\n", slices, root.c_str());
        std::fflush(stdout);
        if (!Generate(root, slices)) {
            std::fprintf(stderr, "could not write the folder\n");
            return 1;
        }
    }
    std::printf("scan of %d files (plus 4 junk files), warm cache, best of %d:\n", slices, runs);
    // By default the scan is timed with 1 thread and then with 2.
    std::vector<unsigned> threadCounts = {1u, 2u};
    if (onlyThreads)
        threadCounts = {onlyThreads};
    for (unsigned threads : threadCounts) {
        const ScanFigures figures = TimeScan(root, threads, runs);
        std::printf(
            "  Velmora ScanFolder, %u thread%s %9.0f files/s  %7.1f ms  %zu images  peak RSS +%ld KiB, "
            "hierarchy holds %zu KiB (%.0f bytes an image)\n",
            threads, threads == 1 ? ": " : "s:", slices / figures.seconds, figures.seconds * 1000,
            figures.images, figures.peakGrowthKb, figures.heldBytes / 1024,
            figures.images ? static_cast<double>(figures.heldBytes) / static_cast<double>(figures.images)
                           : 0.0);
    }
    double best = 0, seconds = 0;
    long peakKb = 0, bestPeak = 0;
    // This first call is a warm-up whose figures are overwritten. With --threads given,
    // gdcmscanner is never run.
    bool ran = !onlyThreads && TimeGdcmScanner(root, seconds, peakKb); // warm-up
    for (int run = 0; ran && run < runs; ++run) {
        ran = TimeGdcmScanner(root, seconds, peakKb);
        // best == 0 marks that no run has succeeded yet.
        if (ran && (best == 0 || seconds < best)) {
            best = seconds;
            bestPeak = peakKb;
        }
    }
    // With --threads, nothing about gdcmscanner is printed.
    if (onlyThreads)
        ;
    else if (ran)
        std::printf(
            "  gdcmscanner, 14 tags:      %9.0f files/s  %7.1f ms  peak RSS %ld KiB (whole process)\n",
            slices / best, best * 1000, bestPeak);
    else
        std::printf("  gdcmscanner not found or failed: install libgdcm-tools to compare\n");
    // A folder named with --keep is left in place.
    if (keep.empty())
        fs::remove_all(root);
    return 0;
}
