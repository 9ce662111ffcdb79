#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/SyntheticDicom.h"

// Series `number` of axial reconstructions of one volume for the layout step benchmarks: 512x512
// 16-bit slices `step` mm apart from z 0, all of one frame of reference, in `folder`.
inline bool WriteSyncedSeries(const std::filesystem::path& folder, int number, unsigned slices, double step) {
    std::filesystem::create_directories(folder);
    for (unsigned i = 0; i < slices; ++i) {
        CSyntheticImage desc;
        desc.modality = "CT";
        desc.studyInstanceUid = "1.2.826.0.1.3680043.9.7777.95";
        desc.seriesInstanceUid = "1.2.826.0.1.3680043.9.7777.95." + std::to_string(number);
        desc.seriesNumber = number;
        desc.instanceNumber = static_cast<int>(i + 1);
        desc.rows = desc.columns = 512;
        desc.bitsAllocated = 16;
        desc.bitsStored = 12;
        desc.windowCenter = "2048";
        desc.windowWidth = "4096";
        desc.pixelSpacing = "0.5\\0.5";
        desc.sliceThickness = std::to_string(step);
        desc.frameOfReferenceUid = "1.2.826.0.1.3680043.9.7777.95.100";
        desc.imageOrientation = "1\\0\\0\\0\\1\\0";
        desc.imagePosition = "-128\\-128\\" + std::to_string(step * i);
        desc.pixel = [i](unsigned, unsigned x, unsigned y, unsigned) {
            return static_cast<int>((x * 3 + y * 5 + i * 17) % 4096);
        };
        char name[32];
        std::snprintf(name, sizeof name, "%03u.dcm", i);
        if (!WriteSyntheticImage(desc, (folder / name).string()))
            return false;
    }
    return true;
}

// Four such series of 120 mm at 2, 1, 2 and 3 mm spacing in subfolders 1 to 4 of `folder`.
inline bool WriteFourSyncedSeries(const std::filesystem::path& folder) {
    const double spacings[4] = {2, 1, 2, 3};
    for (int s = 0; s < 4; ++s)
        if (!WriteSyncedSeries(folder / std::to_string(s + 1), s + 1,
                               static_cast<unsigned>(120 / spacings[s]), spacings[s]))
            return false;
    return true;
}
