// Prints how long decoding lossless JPEG 2000 takes: a 512x512 16-bit slice and a 100-frame image of
// such slices, made with GDCM's gdcmconv --j2k. Beside GDCM's gdcmconv --raw on the same files, as
// whole processes: velmora-cli render (which decodes every frame to show the first) and a
// decode-only run of this program; and in this process, DCMTK's change to native pixels alone.
// Per-frame figures of whole processes are (100 frames - 1 frame) / 99, so start-up cancels out.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include "BenchTiming.h"
#include "app/SyntheticDicom.h"
#include "imaging/DicomSupport.h"

namespace {

std::string Quote(const std::string& word) {
    return "'" + word + "'";
}

// Median wall time of a shell command; negative when it fails.
double CommandMilliseconds(const std::string& command, int repeats) {
    std::vector<double> times;
    for (int r = 0; r < repeats; ++r) {
        int status = 0;
        times.push_back(
            MillisecondsOf([&] { status = std::system((command + " >/dev/null 2>&1").c_str()); }));
        if (status != 0)
            return -1;
    }
    return Median(times);
}

// Loads a file and changes its pixel data to native; false when that fails.
bool DecodeFile(const std::string& path) {
    InitDicomSupport();
    DcmFileFormat file;
    return file.loadFile(path.c_str()).good() &&
           file.getDataset()->chooseRepresentation(EXS_LittleEndianExplicit, nullptr).good();
}

// A CT-like slice: a body and two organs on air, with noise in the low bits.
int Phantom(unsigned frame, unsigned x, unsigned y) {
    const double dx = x - 256.0, dy = y - 256.0 + frame * 0.5;
    const double r = std::sqrt(dx * dx + dy * dy);
    int value = r < 220 ? 1040 : 24;
    if (std::hypot(dx - 80, dy) < 50)
        value = 1300;
    if (std::hypot(dx + 70, dy + 40) < 35)
        value = 2400;
    uint32_t h = (x * 73856093u) ^ (y * 19349663u) ^ (frame * 83492791u);
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return value + static_cast<int>(h % 41) - 20 + (r < 220 ? 0 : 20);
}

struct TFigures {
    double inProcess = 0;  // decode alone, in this process
    double render = -1;    // velmora-cli render, whole process
    double decodeRun = -1; // this program's decode-only mode, whole process
    double gdcm = -1;      // gdcmconv --raw, whole process
};

TFigures Measure(const std::string& path, const std::string& cli, const std::string& self,
                 const std::filesystem::path& scratch, int repeats) {
    TFigures figures;
    std::vector<double> times;
    for (int r = 0; r < repeats; ++r)
        times.push_back(MillisecondsOf([&] { DecodeFile(path); }));
    figures.inProcess = Median(times);
    const std::string png = (scratch / "out.png").string(), raw = (scratch / "raw.dcm").string();
    figures.render =
        CommandMilliseconds(Quote(cli) + " render " + Quote(path) + " -o " + Quote(png), repeats);
    figures.decodeRun = CommandMilliseconds(Quote(self) + " --decode " + Quote(path), repeats);
    figures.gdcm = CommandMilliseconds("gdcmconv --raw " + Quote(path) + " " + Quote(raw), repeats);
    return figures;
}

void Print(const char* what, double ms) {
    if (ms < 0)
        std::printf("  %-44s failed or not found\n", what);
    else
        std::printf("  %-44s %9.2f ms\n", what, ms);
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--decode")
        return DecodeFile(argv[2]) ? 0 : 1;

    const auto self = std::filesystem::canonical("/proc/self/exe");
    const std::string cli = (self.parent_path().parent_path() / "cli" / "velmora-cli").string();
    const auto scratch = std::filesystem::temp_directory_path() / "velmora-bench-jpeg2000";
    std::filesystem::create_directories(scratch);
    if (std::system("command -v gdcmconv >/dev/null 2>&1") != 0) {
        std::printf("gdcmconv not found: install libgdcm-tools\n");
        return 1;
    }

    auto makeFile = [&](unsigned frames, const std::string& name) {
        CSyntheticImage image;
        image.rows = image.columns = 512;
        image.frames = frames;
        image.windowCenter = "1040";
        image.windowWidth = "400";
        image.pixel = [](unsigned f, unsigned x, unsigned y, unsigned) { return Phantom(f, x, y); };
        const std::string native = (scratch / (name + "-native.dcm")).string();
        const std::string encoded = (scratch / (name + ".dcm")).string();
        if (!WriteSyntheticImage(image, native) ||
            std::system(("gdcmconv --j2k " + Quote(native) + " " + Quote(encoded)).c_str()) != 0)
            return std::string();
        std::filesystem::remove(native);
        return encoded;
    };
    const std::string slice = makeFile(1, "slice");
    const std::string cine = makeFile(100, "cine");
    if (slice.empty() || cine.empty() || !DecodeFile(slice) || !DecodeFile(cine)) {
        std::printf("could not make or decode the JPEG 2000 files\n");
        return 1;
    }

    const TFigures one = Measure(slice, cli, self.string(), scratch, 15);
    std::printf("512x512 16-bit lossless JPEG 2000 slice (%ju bytes)\n",
                static_cast<uintmax_t>(std::filesystem::file_size(slice)));
    Print("decode in process", one.inProcess);
    Print("velmora-cli render (whole process)", one.render);
    Print("decode-only run (whole process)", one.decodeRun);
    Print("gdcmconv --raw (whole process)", one.gdcm);

    const TFigures all = Measure(cine, cli, self.string(), scratch, 5);
    std::printf("100 frames of 512x512 16-bit lossless JPEG 2000 (%ju bytes)\n",
                static_cast<uintmax_t>(std::filesystem::file_size(cine)));
    Print("decode in process", all.inProcess);
    Print("velmora-cli render (whole process)", all.render);
    Print("decode-only run (whole process)", all.decodeRun);
    Print("gdcmconv --raw (whole process)", all.gdcm);

    auto perFrame = [](double hundred, double single) {
        return hundred < 0 || single < 0 ? -1 : (hundred - single) / 99;
    };
    std::printf("per frame\n");
    Print("decode in process", all.inProcess / 100);
    Print("velmora-cli render (100 - 1 frames) / 99", perFrame(all.render, one.render));
    Print("decode-only run (100 - 1 frames) / 99", perFrame(all.decodeRun, one.decodeRun));
    Print("gdcmconv --raw (100 - 1 frames) / 99", perFrame(all.gdcm, one.gdcm));
    std::filesystem::remove_all(scratch);
    return 0;
}
