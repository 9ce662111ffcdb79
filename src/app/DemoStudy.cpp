#include "app/DemoStudy.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/SyntheticDicom.h"
#include "util/FileSystem.h"
#include "util/Utf8.h"

namespace fs = std::filesystem;

namespace {

// Hounsfield units of a head phantom at a patient position in millimetres (x to the patient's left,
// y to the back, z to the head), centred on the origin: scalp, skull, cerebrospinal fluid, grey and
// white matter, the lateral ventricles with their frontal horns, a calcification in the right
// posterior lobe and, with `bleed`, a small haemorrhage in the left frontal lobe.
double HeadPhantom(double x, double y, double z, bool bleed) {
    auto inside = [&](double cx, double cy, double cz, double rx, double ry, double rz) {
        const double dx = (x - cx) / rx, dy = (y - cy) / ry, dz = (z - cz) / rz;
        return dx * dx + dy * dy + dz * dz <= 1.0;
    };
    if (!inside(0, 0, 0, 74, 92, 80))
        return -1000; // air
    if (!inside(0, 0, 0, 70, 88, 76))
        return 20; // scalp
    if (!inside(0, 0, 0, 64, 82, 70))
        return 1200; // skull
    if (!inside(0, 0, 0, 61, 79, 67))
        return 8;   // cerebrospinal fluid around the brain
    double hu = 38; // grey matter
    if (inside(0, 5, 5, 44, 60, 45))
        hu = 28; // white matter
    if (inside(-13, 0, 12, 7, 24, 12) || inside(13, 0, 12, 7, 24, 12) || inside(-9, -26, 14, 6, 9, 8) ||
        inside(9, -26, 14, 6, 9, 8))
        hu = 5; // lateral ventricles and frontal horns
    if (bleed && inside(26, -34, 8, 8, 8, 8))
        hu = 70; // haemorrhage
    if (inside(-30, 40, -4, 4, 4, 4))
        hu = 900; // calcification
    return hu;
}

// One series of the head phantom: `slices` planes, the first pixel of slice i at `origin` + i × `step`,
// rows along `row` and columns down `column` (unit vectors), `spacing` mm per pixel both ways.
struct PhantomSeries {
    const char* folder;
    const char* description;
    int number;
    unsigned slices;
    unsigned columns;
    unsigned rows;
    double spacing;
    double thickness;
    double origin[3];
    double step[3];
    double row[3];
    double column[3];
};

// A study of the demo patient: its identity and the frame of reference all its series share. The
// anatomy sits `shift` mm higher along z in it than in the frame (the patient lay differently).
struct PhantomStudy {
    const char* uid;
    const char* id;
    const char* date;
    const char* description;
    const char* frameOfReference;
    double shift;
    bool bleed;
};

std::string Decimal(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", std::fabs(value) < 1e-9 ? 0.0 : value);
    return text;
}

bool WritePhantomSeries(const fs::path& root, const PhantomStudy& study, const PhantomSeries& series) {
    std::error_code error;
    const fs::path folder = root / series.folder;
    fs::create_directories(folder, error);
    if (error)
        return false;
    const std::string seriesUid = std::string(study.uid) + "." + std::to_string(series.number);
    const std::string orientation = Decimal(series.row[0]) + "\\" + Decimal(series.row[1]) + "\\" +
                                    Decimal(series.row[2]) + "\\" + Decimal(series.column[0]) + "\\" +
                                    Decimal(series.column[1]) + "\\" + Decimal(series.column[2]);
    for (unsigned i = 0; i < series.slices; ++i) {
        double first[3];
        for (int k = 0; k < 3; ++k)
            first[k] = series.origin[k] + series.step[k] * i;
        CSyntheticImage desc;
        desc.patientName = "Demo^Brain";
        desc.patientId = "VM-HEAD-01";
        desc.patientBirthDate = "19600412";
        desc.patientSex = "F";
        desc.patientAge = "066Y";
        desc.studyInstanceUid = study.uid;
        desc.studyId = study.id;
        desc.studyDate = study.date;
        desc.studyTime = "093000";
        desc.studyDescription = study.description;
        desc.modality = "CT";
        desc.sopClassUid = "1.2.840.10008.5.1.4.1.1.2";
        desc.seriesInstanceUid = seriesUid;
        desc.seriesDescription = series.description;
        desc.seriesDate = study.date;
        desc.seriesTime = "093112";
        desc.seriesNumber = series.number;
        desc.instanceNumber = static_cast<int>(i + 1);
        desc.manufacturer = "Velmora Phantoms";
        desc.institutionName = "Demo Hospital";
        desc.rows = series.rows;
        desc.columns = series.columns;
        desc.isSigned = true;
        desc.bitsStored = 12;
        desc.rescaleIntercept = "0";
        desc.rescaleSlope = "1";
        desc.windowCenter = "40";
        desc.windowWidth = "80";
        desc.pixelSpacing = Decimal(series.spacing) + "\\" + Decimal(series.spacing);
        desc.sliceThickness = Decimal(series.thickness);
        desc.frameOfReferenceUid = study.frameOfReference;
        desc.imageOrientation = orientation;
        desc.imagePosition = Decimal(first[0]) + "\\" + Decimal(first[1]) + "\\" + Decimal(first[2]);
        // Slice Location: the position along the normal, row × column.
        const double normal[3] = {series.row[1] * series.column[2] - series.row[2] * series.column[1],
                                  series.row[2] * series.column[0] - series.row[0] * series.column[2],
                                  series.row[0] * series.column[1] - series.row[1] * series.column[0]};
        desc.sliceLocation = Decimal(normal[0] * first[0] + normal[1] * first[1] + normal[2] * first[2]);
        const PhantomSeries* s = &series;
        const double shift = study.shift;
        const bool bleed = study.bleed;
        desc.pixel = [s, first, shift, bleed](unsigned, unsigned x, unsigned y, unsigned) {
            double p[3];
            for (int k = 0; k < 3; ++k)
                p[k] = first[k] + (s->row[k] * x + s->column[k] * y) * s->spacing;
            // A little deterministic noise, as a real scanner shows.
            const int noise =
                static_cast<int>((x * 7919u + y * 104729u + static_cast<unsigned>(p[2] * 10 + 5000)) % 9) - 4;
            return static_cast<int>(HeadPhantom(p[0], p[1], p[2] - shift, bleed)) + noise;
        };
        char name[32];
        std::snprintf(name, sizeof name, "IM%04u", i + 1);
        if (!WriteSyntheticImage(desc, (folder / name).string()))
            return false;
    }
    return true;
}

// The head phantom as axial, coronal and sagittal series of one study sharing one frame of reference,
// and a prior axial study of the same patient a year earlier in which the head lay 4 mm higher.
bool WriteHeadStudies(const fs::path& root) {
    const PhantomStudy current{
        "1.2.826.0.1.3680043.10.1173.1.1",     "1001", "20260310", "CT Head without contrast",
        "1.2.826.0.1.3680043.10.1173.1.1.100", 0,      true};
    const PhantomStudy prior{
        "1.2.826.0.1.3680043.10.1173.1.2",     "0901", "20250311", "CT Head without contrast",
        "1.2.826.0.1.3680043.10.1173.1.2.100", 4,      false};
    // Axial slices look from the feet: columns to the patient's left, rows to the back.
    const PhantomSeries axial{
        "1-axial", "Axial 3mm", 2,        40, 256, 256, 0.9, 3, {-114.75, -114.75, -58.5},
        {0, 0, 3}, {1, 0, 0},   {0, 1, 0}};
    // Coronal: columns to the left, rows down from the head; sagittal: columns to the back.
    const PhantomSeries coronal{
        "2-coronal", "Coronal 5mm",           3,         32,        256,       192, 0.9,
        5,           {-114.75, -77.5, 85.95}, {0, 5, 0}, {1, 0, 0}, {0, 0, -1}};
    const PhantomSeries sagittal{
        "3-sagittal", "Sagittal 5mm", 4,         28, 256, 192, 0.9, 5, {-67.5, -114.75, 85.95},
        {5, 0, 0},    {0, 1, 0},      {0, 0, -1}};
    PhantomSeries priorAxial = axial;
    priorAxial.folder = "4-prior-axial";
    priorAxial.number = 2;
    return WritePhantomSeries(root, current, axial) && WritePhantomSeries(root, current, coronal) &&
           WritePhantomSeries(root, current, sagittal) && WritePhantomSeries(root, prior, priorAxial);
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
    for (const auto& dir : {cine, colour}) {
        fs::create_directories(dir, error);
        if (error)
            return false;
    }
    return WriteHeadStudies(head) && WriteCineSeries(cine) && WriteColourCapture(colour);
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
    if (ReplaceFileContents(PathToWide(done.string()), std::string()) != 0)
        return {};
    return folder.string() + "/";
}
