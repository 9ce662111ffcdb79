// Writes four series of one frame of reference (512x512 16-bit axial slices 1 mm apart) into
// subfolders 1 to 4 of a folder, as the input of the synchronised scrolling benchmark
// (bench/viewer_scroll.sh).
//
//   write_synced FOLDER SLICES
#include <cstdio>
#include <cstdlib>

#include "SyncedSeries.h"

int main(int argc, char** argv) {
    if (argc != 3 || std::atoi(argv[2]) < 1) {
        std::fprintf(stderr, "usage: write_synced FOLDER SLICES\n");
        return 2;
    }
    for (int s = 1; s <= 4; ++s)
        if (!WriteSyncedSeries(std::filesystem::path(argv[1]) / std::to_string(s), s,
                               static_cast<unsigned>(std::atoi(argv[2])), 1.0)) {
            std::fprintf(stderr, "write_synced: could not write series %d\n", s);
            return 1;
        }
    return 0;
}
