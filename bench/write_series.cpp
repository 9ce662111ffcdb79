// Writes a generated series of N slices (512x512 unless SIZE is given, 16 bits stored in 12) into a
// folder, as the input of the whole-process benchmarks (bench/export_memory.sh, bench/scan_window.sh).
//
//   write_series FOLDER N [SIZE]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "BenchSeries.h"

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: write_series FOLDER N [SIZE]\n");
        return 2;
    }
    const int size = argc == 4 ? std::atoi(argv[3]) : 512;
    if (size < 1 || size > 65535) {
        std::fprintf(stderr, "write_series: SIZE must be 1 to 65535\n");
        return 2;
    }
    std::string failed;
    if (!WriteBenchSeries(argv[1], std::atoi(argv[2]), failed, static_cast<unsigned>(size))) {
        std::fprintf(stderr, "write_series: could not write %s\n", failed.c_str());
        return 1;
    }
    return 0;
}
