// A long multi-frame image in the viewer's load path: the time to the first frame, the time per
// frame when stepping, and the memory while cine runs round the frames again and again.
//
//   multiframe_bench write FILE [FRAMES]   writes a FRAMES-frame (default 1000) 512x512 16-bit run
//   multiframe_bench FILE [ROUNDS]         measures on it (default 3 rounds of cine)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

#include "app/SyntheticDicom.h"
#include "imaging/DCMImageObject.h"
#include "util/Utf8.h"

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::time_point since) {
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

// Resident and peak resident set of this process, in MB.
void Memory(double& resident, double& peak) {
    resident = peak = 0;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            resident = std::atof(line.c_str() + 6) / 1024;
        else if (line.rfind("VmHWM:", 0) == 0)
            peak = std::atof(line.c_str() + 6) / 1024;
    }
}

int Write(const std::string& path, unsigned frames) {
    CSyntheticImage desc;
    desc.rows = desc.columns = 512;
    desc.frames = frames;
    desc.bitsAllocated = 16;
    desc.modality = "XA";
    desc.windowCenter = "2048";
    desc.windowWidth = "4096";
    desc.pixel = [](unsigned frame, unsigned x, unsigned y, unsigned) {
        return static_cast<int>((x * 3 + y * 5 + frame * 11) % 4096);
    };
    if (!WriteSyntheticImage(desc, path)) {
        std::fprintf(stderr, "multiframe_bench: could not write %s\n", path.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::string(argv[1]) == "write")
        return Write(argv[2], argc > 3 ? static_cast<unsigned>(std::atoi(argv[3])) : 1000);
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: multiframe_bench write FILE [FRAMES] | multiframe_bench FILE [ROUNDS]\n");
        return 2;
    }
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;

    auto start = Clock::now();
    CDCMImageObject image(Utf8ToWide(argv[1]));
    if (!image.Load(image.GetFilePath()) || !image.GetBitmap(0)) {
        std::fprintf(stderr, "multiframe_bench: cannot load %s\n", argv[1]);
        return 1;
    }
    const double coldFirstFrame = Milliseconds(start);
    // Again, as the viewer opens it: DCMTK's dictionary and codecs are set up by then.
    start = Clock::now();
    const std::clock_t cpuStart = std::clock();
    CDCMImageObject again(Utf8ToWide(argv[1]));
    if (!again.Load(again.GetFilePath()) || !again.GetBitmap(0))
        return 1;
    const double firstFrame = Milliseconds(start);
    const double firstFrameCpu = 1000.0 * double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    const int frames = image.GetFrameCount();
    double resident = 0, peak = 0;
    Memory(resident, peak);
    std::printf("frames                         %d\n", frames);
    std::printf(
        "load and first frame           %8.1f ms  (CPU %.1f ms; first in the process, with DCMTK's set-up: "
        "%.1f ms; resident %.1f MB)\n",
        firstFrame, firstFrameCpu, coldFirstFrame, resident);

    // Stepping as the arrow keys and cine do: the next frame rendered and drawn into a picture.
    double slowest = 0;
    double afterFirstRound = 0;
    start = Clock::now();
    for (int step = 0; step < rounds * frames; ++step) {
        const auto one = Clock::now();
        image.NextFrame(true);
        if (!image.GetBitmap(image.GetCurrentFrame())) {
            std::fprintf(stderr, "multiframe_bench: frame %d failed\n", image.GetCurrentFrame());
            return 1;
        }
        slowest = std::max(slowest, Milliseconds(one));
        if (step + 1 == frames)
            Memory(afterFirstRound, peak);
    }
    const double perFrame = Milliseconds(start) / (rounds * frames);
    Memory(resident, peak);
    std::printf("step to the next frame         %8.2f ms mean, %.2f ms slowest (%.0f frames/s)\n", perFrame,
                slowest, 1000 / perFrame);
    std::printf("cine memory                    %8.1f MB after one round, %.1f MB after %d, peak %.1f MB\n",
                afterFirstRound, resident, rounds, peak);

    // The rule that needs every frame: the min-max window over all of them.
    start = Clock::now();
    image.ApplyAutoWindow();
    Memory(resident, peak);
    std::printf("min-max window over all frames %8.1f ms  (peak %.1f MB)\n", Milliseconds(start), peak);
    return 0;
}
