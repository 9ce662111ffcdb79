#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/SyntheticDicom.h"

// Writes a generated series of `slices` images (`size` x `size`, 16 bits stored in 12, one series of one
// study, each slice's pattern shifted) into `folder` as IM00001.dcm, IM00002.dcm, ...; false with
// the failing name in `failed`.
inline bool WriteBenchSeries(const std::filesystem::path& folder, int slices, std::string& failed,
                             unsigned size = 512) {
    std::filesystem::create_directories(folder);
    CSyntheticImage desc;
    desc.rows = desc.columns = size;
    desc.bitsAllocated = 16;
    desc.bitsStored = 12;
    desc.windowCenter = "2048";
    desc.windowWidth = "4096";
    desc.seriesDescription = "Bench";
    desc.seriesInstanceUid = "1.2.826.0.1.3680043.9.7777.900";
    desc.studyInstanceUid = "1.2.826.0.1.3680043.9.7777.901";
    for (int i = 1; i <= slices; ++i) {
        desc.instanceNumber = i;
        desc.pixel = [i](unsigned, unsigned x, unsigned y, unsigned) {
            return static_cast<int>((x * 3 + y * 5 + static_cast<unsigned>(i) * 11) % 4096);
        };
        char name[32];
        std::snprintf(name, sizeof name, "IM%05d.dcm", i);
        if (!WriteSyntheticImage(desc, (folder / name).string())) {
            failed = name;
            return false;
        }
    }
    return true;
}
