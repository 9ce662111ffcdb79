/*
 * Writes fixture files for the document tests: synthetic DICOM descriptions in one fixed study
 * with a stored window of 100/200, a writer that places them under a test folder, and a PNG
 * gradient writer.
 */
#include "DocumentTestSupport.h"
#include "PictureTestSupport.h"

#include <filesystem>

#include "TestFolder.h"

CSyntheticImage SmallSpec(const std::string& seriesUid, int instance, unsigned columns, unsigned rows,
                          unsigned frames) {
    CSyntheticImage desc;
    desc.studyInstanceUid = "1.2.826.0.1.3680043.9.7777.1";
    desc.seriesInstanceUid = seriesUid;
    desc.instanceNumber = instance;
    desc.columns = columns;
    desc.rows = rows;
    desc.frames = frames;
    desc.bitsAllocated = 8;
    desc.windowCenter = "100";
    desc.windowWidth = "200";
    return desc;
}

bool WriteDicomFiles(const CTestFolder& folder, const std::vector<CDicomFixtureFile>& files) {
    for (const auto& file : files) {
        const std::filesystem::path path = folder.File(file.name);
        std::error_code ignored;
        // Errors from creating folders are ignored; a failed write below reports them.
        std::filesystem::create_directories(path.parent_path(), ignored);
        // Stops at the first file that fails; files written before it stay.
        if (!WriteSyntheticImage(file.desc, path.string()))
            return false;
    }
    return true;
}

bool WritePicture(const std::string& path, int width, int height) {
    CPicture picture(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.SetRGB(x, y, static_cast<unsigned char>(x * 10), static_cast<unsigned char>(y * 10), 50);
    return SavePicture(picture, path.c_str());
}
