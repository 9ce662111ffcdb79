#pragma once

#include <memory>
#include <string>
#include <vector>

#include "volume/Reformat.h"

class CVolume;
class DcmDataset;

// Writes reformatted planes of a volume as one derived series of single-frame DICOM files,
// IM0001.dcm, IM0002.dcm, ... in a folder: the source's patient, study, frame of reference and
// equipment, a new Series Instance UID, new SOP Instance UIDs, Image Type DERIVED\SECONDARY\REFORMATTED,
// the modality values as stored values under the source's rescale, and each plane's position,
// orientation, pixel spacing, thickness and spacing. The files are written into a staging folder
// inside the target folder (each through a temporary file) and renamed into place only when all are
// written, so a failure leaves none of them.
class CReformatSeriesWriter {
public:
    CReformatSeriesWriter(std::shared_ptr<const CVolume> volume, std::wstring folder);
    ~CReformatSeriesWriter();
    CReformatSeriesWriter(const CReformatSeriesWriter&) = delete;
    CReformatSeriesWriter& operator=(const CReformatSeriesWriter&) = delete;

    // Prepares a series of `count` planes described as `planeName` ("Coronal", "Oblique") with `slab`,
    // `spacing` mm apart, from the attributes of `sourceFiles` (the first gives patient, study and
    // equipment). Refuses when a file to be written would replace one of the sources. False with
    // GetError set on failure.
    bool Begin(const std::vector<std::wstring>& sourceFiles, size_t count, const std::wstring& planeName,
               const CSlab& slab, double spacing);
    // Writes the next plane.
    bool Add(const CReformattedImage& image);
    // Moves every file into the folder; false with GetError set, and nothing left, on failure.
    bool Finish();

    // The path of the n-th file (from 0) in the target folder.
    std::wstring TargetPath(size_t index) const;
    const std::wstring& GetError() const { return error; }
    const std::string& GetSeriesInstanceUid() const { return seriesUid; }

private:
    bool Fail(const std::wstring& reason);
    void RemoveStaging();

    std::shared_ptr<const CVolume> volume;
    std::wstring folder;
    std::wstring staging;
    std::unique_ptr<DcmDataset> prototype;
    std::string seriesUid;
    size_t expected = 0;
    size_t written = 0;
    // How modality values become stored values.
    double slope = 1;
    double intercept = 0;
    bool isSigned = false;
    std::wstring error;
    bool finished = false;
};
