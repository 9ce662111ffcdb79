// Writes a generated series of N slices (512x512, 16 bits stored in 12) into a folder, as the
// input of the whole-process benchmarks (bench/export_memory.sh).
//
//   write_series FOLDER N
#include <cstdio>
#include <cstdlib>
#include <string>

#include "BenchSeries.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: write_series FOLDER N\n");
        return 2;
    }
    std::string failed;
    if (!WriteBenchSeries(argv[1], std::atoi(argv[2]), failed)) {
        std::fprintf(stderr, "write_series: could not write %s\n", failed.c_str());
        return 1;
    }
    return 0;
}
