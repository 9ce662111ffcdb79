#include "app/DemoStudy.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "app/SyntheticDicom.h"

namespace fs = std::filesystem;

namespace {

// Hounsfield units of a simple head phantom at (x, y) in [-1, 1] on slice z in [-1, 1].
double HeadPhantom(double x, double y, double z) {
    auto inside = [](double x, double y, double cx, double cy, double rx, double ry) {
        const double dx = (x - cx) / rx, dy = (y - cy) / ry;
        return dx * dx + dy * dy <= 1.0;
    };
    const double scale = std::sqrt(std::max(0.0, 1.0 - z * z * 0.8));
    if (scale <= 0.05 || !inside(x, y, 0, 0, 0.72 * scale, 0.9 * scale))
        return -1000; // air
    if (!inside(x, y, 0, 0, 0.66 * scale, 0.84 * scale))
        return 1200; // skull
    double hu = 38;  // grey matter
    if (!inside(x, y, 0, 0, 0.58 * scale, 0.76 * scale))
        hu = 8; // cerebrospinal fluid around the brain
    if (inside(x, y, 0, 0.05, 0.42 * scale, 0.6 * scale) && !inside(x, y, 0, 0.05, 0.3 * scale, 0.46 * scale))
        hu = 30; // white matter ring
    if (inside(x, y, -0.12, 0.0, 0.07, 0.2 * scale) || inside(x, y, 0.12, 0.0, 0.07, 0.2 * scale))
        hu = 5; // ventricles
    if (z > -0.2 && z < 0.3 && inside(x, y, 0.28, -0.3, 0.08, 0.08))
        hu = 70; // a small bleed
    if (inside(x, y, -0.3, 0.4, 0.05, 0.05))
        hu = 900; // calcification
    return hu;
}

bool WriteHeadSeries(const fs::path& folder) {
    const unsigned slices = 40, size = 256;
    for (unsigned i = 0; i < slices; ++i) {
        CSyntheticImage desc;
        desc.patientName = "Demo^Brain";
        desc.patientId = "VM-HEAD-01";
        desc.patientBirthDate = "19600412";
        desc.patientSex = "F";
        desc.patientAge = "066Y";
        desc.studyInstanceUid = "1.2.826.0.1.3680043.10.1173.1.1";
        desc.studyId = "1001";
        desc.studyDate = "20260310";
        desc.studyTime = "093000";
        desc.studyDescription = "CT Head without contrast";
        desc.modality = "CT";
        desc.sopClassUid = "1.2.840.10008.5.1.4.1.1.2";
        desc.seriesInstanceUid = "1.2.826.0.1.3680043.10.1173.1.1.1";
        desc.seriesDescription = "Axial 3mm";
        desc.seriesDate = "20260310";
        desc.seriesTime = "093112";
        desc.seriesNumber = 2;
        desc.instanceNumber = static_cast<int>(i + 1);
        desc.manufacturer = "Velmora Phantoms";
        desc.institutionName = "Demo Hospital";
        desc.rows = desc.columns = size;
        desc.isSigned = true;
        desc.bitsStored = 12;
        desc.rescaleIntercept = "0";
        desc.rescaleSlope = "1";
        desc.windowCenter = "40";
        desc.windowWidth = "80";
        desc.pixelSpacing = "0.9\\0.9";
        desc.sliceThickness = "3";
        desc.sliceLocation = std::to_string(static_cast<int>(i) * 3 - 60);
        const double z = (static_cast<double>(i) / (slices - 1)) * 2 - 1;
        desc.pixel = [z, size](unsigned, unsigned x, unsigned y, unsigned) {
            const double fx = (x + 0.5) / size * 2 - 1, fy = (y + 0.5) / size * 2 - 1;
            // A little deterministic noise, as a real scanner shows.
            const int noise =
                static_cast<int>((x * 7919u + y * 104729u + static_cast<unsigned>(z * 1000)) % 9) - 4;
            return static_cast<int>(HeadPhantom(fx, fy, z)) + noise;
        };
        char name[32];
        std::snprintf(name, sizeof name, "IM%04u", i + 1);
        if (!WriteSyntheticImage(desc, (folder / name).string()))
            return false;
    }
    return true;
}

bool WriteCineSeries(const fs::path& folder) {
    CSyntheticImage desc;
    desc.patientName = "Demo^Heart";
    desc.patientId = "VM-CARD-02";
    desc.patientBirthDate = "19750822";
    desc.patientSex = "M";
    desc.studyId = "2001";
    desc.studyDate = "20260311";
    desc.studyTime = "141500";
    desc.studyDescription = "Angiography";
    desc.modality = "XA";
    desc.seriesDescription = "Cine run";
    desc.seriesNumber = 1;
    desc.rows = desc.columns = 256;
    desc.frames = 30;
    desc.bitsAllocated = 8;
    desc.pixelSpacing = "0.3\\0.3";
    desc.pixel = [](unsigned frame, unsigned x, unsigned y, unsigned) {
        const double beat = 0.5 + 0.5 * std::sin(frame * 2 * M_PI / 30);
        const double r = 40 + 25 * beat;
        const double dx = x - 128.0, dy = y - 128.0;
        const double d = std::sqrt(dx * dx + dy * dy);
        const int background = 90 + static_cast<int>((x ^ y) % 16);
        return d < r ? 220 - static_cast<int>(d) : background;
    };
    return WriteSyntheticImage(desc, (folder / "CINE0001").string());
}

bool WriteColourCapture(const fs::path& folder) {
    CSyntheticImage desc;
    // ISO 8859-1: Ö and ü as single bytes.
    desc.specificCharacterSet = "ISO_IR 100";
    desc.patientName = "M\xfcller^J\xf6rg";
    desc.patientId = "VM-SC-03";
    desc.patientBirthDate = "19881130";
    desc.patientSex = "M";
    desc.studyId = "3001";
    desc.studyDate = "20260312";
    desc.studyTime = "101010";
    desc.studyDescription = "Dermatologie \xdc"
                            "bersicht";
    desc.modality = "OT";
    desc.seriesDescription = "Farbaufnahme";
    desc.seriesNumber = 1;
    desc.rows = 192;
    desc.columns = 256;
    desc.samplesPerPixel = 3;
    desc.bitsAllocated = 8;
    desc.pixel = [](unsigned, unsigned x, unsigned y, unsigned s) {
        const unsigned values[3] = {x, y * 4 / 3, 255 - (x + y) / 2};
        return static_cast<int>(values[s] & 0xFF);
    };
    return WriteSyntheticImage(desc, (folder / "SC0001").string());
}

} // namespace

bool WriteDemoStudy(const std::string& folder) {
    std::error_code error;
    const fs::path root(folder);
    const fs::path head = root / "ct-head", cine = root / "xa-cine", colour = root / "sc-colour";
    for (const auto& dir : {head, cine, colour}) {
        fs::create_directories(dir, error);
        if (error)
            return false;
    }
    return WriteHeadSeries(head) && WriteCineSeries(cine) && WriteColourCapture(colour);
}

std::string EnsureDemoStudy() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    fs::path base = cache && *cache ? fs::path(cache)
                    : home && *home ? fs::path(home) / ".cache"
                                    : fs::temp_directory_path();
    const fs::path folder = base / "velmora" / ("demo-" VELMORA_VERSION);
    const fs::path done = folder / ".complete";
    std::error_code error;
    if (fs::exists(done, error))
        return folder.string() + "/";
    // Write into a fresh folder and mark it complete only at the end, so a run that was
    // interrupted is redone rather than opened half-written.
    fs::remove_all(folder, error);
    if (!WriteDemoStudy(folder.string()))
        return {};
    FILE* marker = std::fopen(done.string().c_str(), "w");
    if (!marker)
        return {};
    std::fclose(marker);
    return folder.string() + "/";
}
