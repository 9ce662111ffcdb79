/*
 * Writes synthetic CT stacks to disk, either one file per slice or one multi-frame file, so volume
 * tests can load series whose voxel positions they compute themselves from CStackDesc. Both
 * layouts start from BaseImage's metadata, take pixels from Value and positions from
 * CStackDesc::VoxelCentre, and hand each image to WriteSyntheticImage. StackFiles lists the result
 * in name order. Turned and Solve help tests build oblique axes and map positions back onto them.
 */
#include "VolumeTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcuid.h>

#include "app/SyntheticDicom.h"
#include "util/Utf8.h"

namespace {

// Joins values with backslashes, the DICOM multi-value separator, at up to ten significant digits.
// Magnitudes below 1e-12 print as 0, so a rotated cosine of 6e-17 gives "0" rather than an
// exponent. Example: {0.5, 1} gives "0.5\1".
std::string Numbers(const std::vector<double>& values) {
    std::string text;
    for (double v : values) {
        char part[32];
        std::snprintf(part, sizeof part, "%.10g", std::fabs(v) < 1e-12 ? 0.0 : v);
        text += (text.empty() ? "" : "\\") + std::string(part);
    }
    return text;
}

CSyntheticImage BaseImage(const CStackDesc& desc) {
    CSyntheticImage image;
    image.modality = "CT";
    image.sopClassUid = UID_CTImageStorage;
    image.patientName = "Volume^Test";
    image.patientId = "VOL33";
    image.studyInstanceUid = "1.2.826.0.1.3680043.9.7777.331";
    image.seriesInstanceUid = desc.seriesUid;
    image.seriesDescription = "Stack";
    image.frameOfReferenceUid = "1.2.826.0.1.3680043.9.7777.332";
    image.rows = desc.rows;
    image.columns = desc.columns;
    image.bitsAllocated = 16;
    image.bitsStored = 12;
    image.rescaleSlope = desc.rescaleSlope;
    image.rescaleIntercept = desc.rescaleIntercept;
    image.windowCenter = "40";
    image.windowWidth = "400";
    // Pixel spacing lists row spacing before column spacing. Slice thickness is the length of
    // step, "2" for the default {0, 0, 2}.
    image.pixelSpacing = Numbers({desc.rowSpacing, desc.columnSpacing});
    image.imageOrientation =
        Numbers({desc.row.x, desc.row.y, desc.row.z, desc.column.x, desc.column.y, desc.column.z});
    image.sliceThickness = Numbers({desc.step.Length()});
    return image;
}

int Value(const CStackDesc& desc, unsigned i, unsigned j, unsigned k) {
    return desc.value ? desc.value(i, j, k) : 100;
}

// Writes one enhanced CT file, reloads it, and moves the geometry and rescale attributes out of
// the top level into the shared functional groups. It then adds one plane position per frame. Only
// rescaleIntercept is written here; the per-slice intercepts apply only to the file-per-slice
// layout.
bool WriteMultiFrame(const CStackDesc& desc, const std::string& folder) {
    const unsigned count = desc.SliceCount();
    CSyntheticImage image = BaseImage(desc);
    image.sopClassUid = UID_EnhancedCTImageStorage;
    image.frames = count;
    // Frame f holds slice order[f].
    auto slice = [&](unsigned frame) { return desc.reverseFiles ? count - 1 - frame : frame; };
    image.pixel = [&](unsigned frame, unsigned x, unsigned y, unsigned) {
        return Value(desc, x, y, slice(frame));
    };
    const std::string path = folder + "/frames.dcm";
    if (!WriteSyntheticImage(image, path))
        return false;
    DcmFileFormat file;
    if (file.loadFile(path.c_str()).bad())
        return false;
    DcmDataset& ds = *file.getDataset();
    for (const DcmTagKey& tag : {DCM_ImagePositionPatient, DCM_ImageOrientationPatient, DCM_PixelSpacing,
                                 DCM_SliceThickness, DCM_RescaleSlope, DCM_RescaleIntercept})
        delete ds.remove(tag);
    DcmItem* shared = nullptr;
    DcmItem* item = nullptr;
    if (ds.findOrCreateSequenceItem(DCM_SharedFunctionalGroupsSequence, shared, 0).bad())
        return false;
    shared->findOrCreateSequenceItem(DCM_PlaneOrientationSequence, item, 0);
    item->putAndInsertString(DCM_ImageOrientationPatient, image.imageOrientation.c_str());
    shared->findOrCreateSequenceItem(DCM_PixelMeasuresSequence, item, 0);
    item->putAndInsertString(DCM_PixelSpacing, image.pixelSpacing.c_str());
    item->putAndInsertString(DCM_SliceThickness, image.sliceThickness.c_str());
    shared->findOrCreateSequenceItem(DCM_PixelValueTransformationSequence, item, 0);
    item->putAndInsertString(DCM_RescaleSlope, desc.rescaleSlope.c_str());
    item->putAndInsertString(DCM_RescaleIntercept, desc.rescaleIntercept.c_str());
    for (unsigned frame = 0; frame < count; ++frame) {
        DcmItem* group = nullptr;
        if (ds.findOrCreateSequenceItem(DCM_PerFrameFunctionalGroupsSequence, group, int(frame)).bad())
            return false;
        group->findOrCreateSequenceItem(DCM_PlanePositionSequence, item, 0);
        const Vector3 p = desc.VoxelCentre(0, 0, slice(frame));
        item->putAndInsertString(DCM_ImagePositionPatient, Numbers({p.x, p.y, p.z}).c_str());
    }
    return file.saveFile(path.c_str(), EXS_LittleEndianExplicit).good();
}

} // namespace

// i steps along row by columnSpacing, and j steps along column by rowSpacing. With the defaults,
// VoxelCentre(2, 3, 4) = (-20+2, -30+3, 40+2·4) = (-18, -27, 48). With places set, k is truncated
// to an index into it, so it must be below places.size().
Vector3 CStackDesc::VoxelCentre(double i, double j, double k) const {
    // k may be fractional only for an even stack.
    const double place = places.empty() ? k : places[static_cast<size_t>(k)];
    return origin + row * (i * columnSpacing) + column * (j * rowSpacing) + step * place;
}

bool WriteStack(const CStackDesc& desc, const std::string& folder) {
    std::filesystem::create_directories(folder);
    if (desc.multiFrame)
        return WriteMultiFrame(desc, folder);
    const unsigned count = desc.SliceCount();
    for (unsigned k = 0; k < count; ++k) {
        CSyntheticImage image = BaseImage(desc);
        // With reverseFiles and 10 slices, slice 0 becomes s009.dcm with instance number 10. Its
        // position still comes from k, so only the file order changes, not the geometry.
        const unsigned order = desc.reverseFiles ? count - 1 - k : k;
        image.instanceNumber = int(order) + 1;
        const Vector3 p = desc.VoxelCentre(0, 0, k);
        image.imagePosition = Numbers({p.x, p.y, p.z});
        // Indexed by k, so a non-empty intercepts needs at least one entry per slice.
        if (!desc.intercepts.empty())
            image.rescaleIntercept = desc.intercepts[k];
        image.pixel = [&desc, k](unsigned, unsigned x, unsigned y, unsigned) { return Value(desc, x, y, k); };
        char name[32];
        std::snprintf(name, sizeof name, "/s%03u.dcm", order);
        if (!WriteSyntheticImage(image, folder + name))
            return false;
    }
    return true;
}

// Lists every entry in the folder, not only slice files, sorted by full path. The three-digit zero
// padding of slice names keeps this order equal to their numbering for up to 1000 files.
std::vector<std::wstring> StackFiles(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().string());
    std::sort(names.begin(), names.end());
    std::vector<std::wstring> files;
    for (const auto& name : names)
        files.push_back(PathToWide(name));
    return files;
}

// Uses Rodrigues' rotation, which holds only for a unit axis. Example: (1, 0, 0) turned 90 degrees
// about (0, 0, 1) gives (about 6e-17, 1, 0).
Vector3 Turned(const Vector3& v, const Vector3& axis, double degrees) {
    const double a = degrees * 3.14159265358979323846 / 180;
    return v * std::cos(a) + axis.Cross(v) * std::sin(a) + axis * (axis.Dot(v) * (1 - std::cos(a)));
}

// Each component is a scalar triple product divided by d = a·(b×c), so a, b and c must not be
// coplanar. With a, b and c the unit axes, d = 1 and the result equals v.
Vector3 Solve(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& v) {
    const double d = a.Dot(b.Cross(c));
    return {v.Dot(b.Cross(c)) / d, a.Dot(v.Cross(c)) / d, a.Dot(b.Cross(v)) / d};
}
