// Writes a generated series of N slices (512x512 unless SIZE is given, 16 bits stored in 12) into a
// folder, as the input of the whole-process benchmarks (bench/export_memory.sh, bench/scan_window.sh).
//
//   write_series FOLDER N [SIZE]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/SyntheticDicom.h"

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: write_series FOLDER N [SIZE]\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    const int slices = std::atoi(argv[2]);
    const int size = argc == 4 ? std::atoi(argv[3]) : 512;
    if (size < 1 || size > 65535) {
        std::fprintf(stderr, "write_series: SIZE must be 1 to 65535\n");
        return 2;
    }
    std::filesystem::create_directories(folder);
    CSyntheticImage desc;
    desc.rows = desc.columns = static_cast<unsigned>(size);
    desc.bitsAllocated = 16;
    desc.bitsStored = 12;
    desc.windowCenter = "2048";
    desc.windowWidth = "4096";
    desc.seriesInstanceUid = "1.2.826.0.1.3680043.9.7777.900";
    desc.studyInstanceUid = "1.2.826.0.1.3680043.9.7777.901";
    for (int i = 1; i <= slices; ++i) {
        desc.instanceNumber = i;
        desc.pixel = [i](unsigned, unsigned x, unsigned y, unsigned) {
            return static_cast<int>((x * 3 + y * 5 + i * 11) % 4096);
        };
        char name[32];
        std::snprintf(name, sizeof name, "IM%05d.dcm", i);
        if (!WriteSyntheticImage(desc, (folder / name).string())) {
            std::fprintf(stderr, "write_series: could not write %s\n", name);
            return 1;
        }
    }
    return 0;
}
