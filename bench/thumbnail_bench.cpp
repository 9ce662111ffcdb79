// Prints how long a scanned study's series thumbnails take, from the end of the scan to the last
// thumbnail made, as the viewer makes them: the window thread describes each series and hands the
// list to the worker thread, which renders the middle images. Also prints how long the window
// thread itself is busy with that (what it cannot spend on input). No display:
//   build/bench/thumbnail_bench [series] [slices per series] [runs]
// The defaults, 10 series of 100 slices of 512x512 (1,000 slices), are the study the viewer is
// asked to show thumbnails for within two seconds.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

#include "StepFigures.h"
#include "app/SyntheticDicom.h"
#include "model/DicomContainer.h"
#include "model/DicomSeries.h"
#include "model/VLImportFactory.h"
#include "thumbnail/SeriesThumbnail.h"
#include "thumbnail/SeriesThumbnailWorker.h"
#include "util/Utf8.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

bool WriteStudy(const fs::path& folder, int seriesCount, int slices) {
    for (int series = 1; series <= seriesCount; ++series) {
        const fs::path place = folder / ("series" + std::to_string(series));
        fs::create_directories(place);
        CSyntheticImage desc;
        desc.modality = "CT";
        desc.studyInstanceUid = "1.2.826.0.1.3680043.9.7777.96";
        desc.seriesInstanceUid = "1.2.826.0.1.3680043.9.7777.96." + std::to_string(series);
        desc.seriesNumber = series;
        desc.seriesDescription = "Series " + std::to_string(series);
        desc.rows = desc.columns = 512;
        desc.bitsAllocated = 16;
        desc.bitsStored = 12;
        desc.windowCenter = "2048";
        desc.windowWidth = "4096";
        for (int i = 1; i <= slices; ++i) {
            desc.instanceNumber = i;
            desc.pixel = [i, series](unsigned, unsigned x, unsigned y, unsigned) {
                return static_cast<int>((x * 3 + y * 5 + i * 11 + series * 101) % 4096);
            };
            char name[32];
            std::snprintf(name, sizeof name, "IM%05d.dcm", i);
            if (!WriteSyntheticImage(desc, (place / name).string()))
                return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const int seriesCount = argc > 1 ? std::atoi(argv[1]) : 10;
    const int slices = argc > 2 ? std::atoi(argv[2]) : 100;
    const int runs = argc > 3 ? std::atoi(argv[3]) : 5;
    if (seriesCount < 1 || slices < 1 || runs < 1) {
        std::fprintf(stderr, "usage: thumbnail_bench [series] [slices per series] [runs]\n");
        return 2;
    }
    const fs::path folder =
        fs::temp_directory_path() / ("velmora-thumbnail-bench-" + std::to_string(getpid()));
    std::printf("writing %d series of %d slices (512x512, 16 bits) ...\n", seriesCount, slices);
    if (!WriteStudy(folder, seriesCount, slices)) {
        std::fprintf(stderr, "could not write the study\n");
        fs::remove_all(folder);
        return 1;
    }

    const auto scanStart = Clock::now();
    auto container = CVLImportFactory().ScanFolder(PathToWide(folder.string() + "/"));
    std::printf("scan of %d files: %.0f ms\n", seriesCount * slices, Milliseconds(Clock::now() - scanStart));
    if (!container) {
        fs::remove_all(folder);
        return 1;
    }
    std::vector<CDicomSeries*> allSeries;
    for (const auto& patient : container->GetPatients())
        for (const auto& study : patient->GetStudies())
            for (const auto& series : study->GetSeriesCollection())
                allSeries.push_back(series.get());

    std::vector<double> windowBusy, first, all;
    for (int run = 0; run < runs; ++run) {
        std::mutex lock;
        std::condition_variable arrived;
        std::vector<Clock::time_point> times;
        size_t pictures = 0;
        CSeriesThumbnailWorker worker;
        // From here on, as the viewer after the scan's NOTIFY_LOADED.
        const auto start = Clock::now();
        std::vector<SeriesThumbnailRequest> requests;
        for (CDicomSeries* series : allSeries)
            requests.push_back(DescribeSeries(*series));
        worker.Post(requests, [&](SeriesThumbnail made) {
            std::lock_guard<std::mutex> guard(lock);
            times.push_back(Clock::now());
            pictures += made.picture ? 1 : 0;
            arrived.notify_all();
        });
        windowBusy.push_back(Milliseconds(Clock::now() - start));
        std::unique_lock<std::mutex> guard(lock);
        arrived.wait(guard, [&] { return times.size() == requests.size(); });
        first.push_back(Milliseconds(times.front() - start));
        all.push_back(Milliseconds(times.back() - start));
        if (pictures != requests.size())
            std::fprintf(stderr, "run %d: %zu of %zu thumbnails have a picture\n", run + 1, pictures,
                         requests.size());
    }
    const Figures busy = Summarise(windowBusy), firstFigures = Summarise(first), allFigures = Summarise(all);
    std::printf("%zu series thumbnails, %d runs (median / worst):\n", allSeries.size(), runs);
    std::printf("  window thread busy (describe + hand over): %.2f / %.2f ms\n", busy.median, busy.worst);
    std::printf("  first thumbnail made:                      %.0f / %.0f ms\n", firstFigures.median,
                firstFigures.worst);
    std::printf("  all thumbnails made (scan end to last):    %.0f / %.0f ms\n", allFigures.median,
                allFigures.worst);
    fs::remove_all(folder);
    return 0;
}
