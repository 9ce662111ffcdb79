/*
 * Builds a CVolume from DICOM files. It reads every frame's header and checks that all frames
 * share orientation, size and pixel spacing. It sorts them by position along the first plane's
 * normal, drops duplicate positions and checks that their first pixels lie on one line. It then
 * keeps the slices as they are or resamples them to the median gap, chooses how voxels are held,
 * decodes the frames into the volume on several threads, and finds its range. Refusals are thrown
 * as Refusal and caught only in BuildVolume, which reports them in the build. Progress and
 * cancellation go through the optional CTaskControl, whose range is set once for the header pass
 * and again for the voxel pass.
 */
#include "volume/VolumeBuilder.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <mutex>
#include <type_traits>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcxfer.h>
#include <dcmtk/dcmimgle/dcmimage.h>
#include <dcmtk/dcmimgle/dipixel.h>

#include "geometry/ImagePlane.h"
#include "imaging/DicomSupport.h"
#include "model/AttributeText.h"
#include "model/DicomSeries.h"
#include "util/TaskControl.h"
#include "util/Utf8.h"
#include "volume/ParallelFor.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// Orientations within this angle are one orientation.
constexpr double kOrientationToleranceDegrees = 1.0;
// Pixel spacings that differ by less than this part are equal: decimal strings are rounded.
constexpr double kSpacingTolerance = 1e-3;
// Positions closer than this along the normal (mm) are one position.
constexpr double kSamePosition = 1e-3;
// Gaps within this part of the median are even.
constexpr double kEvenSpacingTolerance = 0.01;
// How far (in pixels) a slice's first pixel may lie off the line through the first and last ones.
constexpr double kLineTolerancePixels = 0.5;
// More images than this are no volume anyone reads (and a hostile frame count stays bounded).
constexpr size_t kMaximumImages = 100000;

// One image of the stack as its header describes it.
struct SliceHeader {
    // Path and frame name the frame that ReadVoxels decodes again later.
    std::wstring path;
    unsigned frame = 0;
    CImagePlane plane;
    CVoxelRescale rescale;
    double lowest = 0; // the range of stored values Bits Stored and Pixel Representation allow
    double highest = 0;
    // Filled only in BuildVolume, after CheckStack.
    double position = 0; // along the stack's normal
};

// A refusal: why the images are no volume, or cannot be read.
struct Refusal {
    std::wstring reason;
};

std::wstring Name(const std::wstring& path) {
    return PathToWide(std::filesystem::path(WideToUtf8(path)).filename().string());
}

// The value is printed with two decimals, then trailing zeros and the dot are stripped, but only
// while a dot remains. So 2.50 gives "2.5 mm", 3.00 gives "3 mm", and 10.00 gives "10 mm", not "1
// mm".
std::wstring Millimetres(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    std::string s = text;
    while (s.find('.') != std::string::npos && (s.back() == '0' || s.back() == '.'))
        s.pop_back();
    return Utf8ToWide(s) + L" mm";
}

// Rescale Slope and Intercept of a frame: its Pixel Value Transformation macro, else the data set's.
// Without both (or with a slope of 0) the values are the stored ones.
CVoxelRescale ReadRescale(DcmItem& dataset, unsigned frame) {
    // The per-frame group is tried before the data set. The first item with both values present,
    // finite and with a non-zero slope wins, and a null item is skipped.
    for (DcmItem* item : {FindFrameFunctionalGroup(dataset, frame, DCM_PixelValueTransformationSequence),
                          static_cast<DcmItem*>(&dataset)}) {
        Float64 slope = 0, intercept = 0;
        if (item && item->findAndGetFloat64(DCM_RescaleSlope, slope).good() &&
            item->findAndGetFloat64(DCM_RescaleIntercept, intercept).good() && std::isfinite(slope) &&
            std::isfinite(intercept) && slope != 0)
            return {slope, intercept};
    }
    return {};
}

// What the modality values count: the Rescale Type, else the Units, else "HU" for a rescaled CT.
std::wstring ModalityUnit(DcmDataset& dataset, const CVoxelRescale& rescale) {
    for (const DcmTagKey& tag : {DCM_RescaleType, DCM_Units}) {
        std::wstring text = GetFirstValueText(&dataset, tag);
        // A value of "US" is passed over like an empty one.
        if (!text.empty() && text != L"US")
            return text;
    }
    // "HU" is used only when the CT rescale is not the identity.
    if (GetFirstValueText(&dataset, DCM_Modality) == L"CT" && (rescale.slope != 1 || rescale.intercept != 0))
        return L"HU";
    return L"";
}

// Loads a file with its large values left on the disk, to be read a frame at a time.
std::unique_ptr<DcmFileFormat> LoadFile(const std::wstring& path, std::wstring& failure) {
    const std::string name = WideToUtf8(path);
    std::error_code error;
    // The error_code overload keeps a missing path from throwing; it becomes a refusal message
    // instead.
    if (!std::filesystem::is_regular_file(name, error)) {
        failure = L"cannot read " + Name(path) + L": not a file";
        return nullptr;
    }
    auto file = std::make_unique<DcmFileFormat>();
    const OFCondition status = file->loadFile(name.c_str());
    if (status.bad()) {
        failure = L"cannot read " + Name(path) + L": " + Utf8ToWide(status.text());
        return nullptr;
    }
    return file;
}

bool IsEncapsulated(DcmDataset& dataset) {
    return DcmXfer(dataset.getOriginalXfer()).isEncapsulated();
}

// Reads the headers of one file's frames into `slices`; the first file also gives the unit.
void ReadFileHeaders(const std::wstring& path, std::vector<SliceHeader>& slices, std::wstring* unit) {
    std::wstring failure;
    auto file = LoadFile(path, failure);
    if (!file)
        throw Refusal{failure};
    DcmDataset& dataset = *file->getDataset();
    unsigned long frameLimit = 0;
    // A non-empty text from CheckPixelGeometry refuses the file. A non-zero frameLimit replaces
    // the declared frame count below.
    const std::wstring geometry = CheckPixelGeometry(dataset, IsEncapsulated(dataset), frameLimit);
    if (!geometry.empty())
        throw Refusal{Name(path) + L": " + geometry};
    Uint16 samples = 1, bitsAllocated = 0, bitsStored = 0, representation = 0;
    dataset.findAndGetUint16(DCM_SamplesPerPixel, samples);
    dataset.findAndGetUint16(DCM_BitsAllocated, bitsAllocated);
    // A Bits Stored value that is missing, zero or larger than Bits Allocated falls back to Bits
    // Allocated.
    if (dataset.findAndGetUint16(DCM_BitsStored, bitsStored).bad() || bitsStored == 0 ||
        bitsStored > bitsAllocated)
        bitsStored = bitsAllocated;
    dataset.findAndGetUint16(DCM_PixelRepresentation, representation);
    const std::wstring photometric = GetFirstValueText(&dataset, DCM_PhotometricInterpretation);
    // Samples per Pixel counts as 1 when absent.
    if (samples != 1 || (photometric != L"MONOCHROME1" && photometric != L"MONOCHROME2"))
        throw Refusal{Name(path) + L" is not a grey image"};
    if (bitsAllocated < 8)
        throw Refusal{Name(path) + L" has " + std::to_wstring(bitsAllocated) + L"-bit samples"};
    if (dataset.tagExists(DCM_ModalityLUTSequence))
        throw Refusal{Name(path) + L" has a Modality LUT, which volumes do not apply"};
    Sint32 declared = 1;
    // A missing Number of Frames, or one below 1, counts as one frame.
    if (dataset.findAndGetSint32(DCM_NumberOfFrames, declared).bad() || declared < 1)
        declared = 1;
    size_t frames = frameLimit ? frameLimit : static_cast<size_t>(declared);
    // Each compressed frame takes at least one fragment.
    DcmElement* element = nullptr;
    DcmPixelSequence* sequence = nullptr;
    if (IsEncapsulated(dataset) && dataset.findAndGetElement(DCM_PixelData, element).good() && element &&
        static_cast<DcmPixelData*>(element)
            ->getEncapsulatedRepresentation(dataset.getOriginalXfer(), nullptr, sequence)
            .good() &&
        sequence)
        frames = std::min<size_t>(frames, sequence->card() > 0 ? sequence->card() - 1 : 0);
    if (slices.size() + frames > kMaximumImages)
        throw Refusal{L"more than " + std::to_wstring(kMaximumImages) + L" images"};
    const bool isSigned = representation == 1;
    // 12 signed bits allow −2048..2047, and 12 unsigned bits allow 0..4095.
    const double lowest = isSigned ? -std::ldexp(1.0, bitsStored - 1) : 0;
    const double highest = isSigned ? std::ldexp(1.0, bitsStored - 1) - 1 : std::ldexp(1.0, bitsStored) - 1;
    for (unsigned frame = 0; frame < frames; ++frame) {
        SliceHeader slice;
        slice.path = path;
        slice.frame = frame;
        // Each frame takes its own plane and rescale, so a multi-frame file may vary them per
        // frame.
        slice.plane = CImagePlane::FromDataset(dataset, frame);
        slice.rescale = ReadRescale(dataset, frame);
        slice.lowest = lowest;
        slice.highest = highest;
        // The unit is taken from frame 0 of the file that received the pointer.
        if (unit && frame == 0)
            *unit = ModalityUnit(dataset, slice.rescale);
        slices.push_back(std::move(slice));
    }
}

bool SameSpacing(double a, double b) {
    // The tolerance is relative to the larger spacing: 0.5 and 0.5004 differ by 0.0004, which is
    // within 0.0005, so they are the same.
    return std::fabs(a - b) <= kSpacingTolerance * std::max(a, b);
}

// Checks that the slices can stand in one volume; refuses with the reason otherwise.
void CheckStack(const std::vector<SliceHeader>& slices) {
    if (slices.empty())
        throw Refusal{L"no images"};
    for (const SliceHeader& slice : slices)
        if (!slice.plane.HasGeometry())
            throw Refusal{Name(slice.path) + L" has no position or orientation (Image Position/Orientation "
                                             L"(Patient))"};
    const CImagePlane& first = slices.front().plane;
    // The limit is about 0.99985. Each direction is compared with the first slice's, so small
    // drifts cannot chain past it.
    const double cosine = std::cos(kOrientationToleranceDegrees * kPi / 180);
    for (const SliceHeader& slice : slices) {
        const CImagePlane& plane = slice.plane;
        if (plane.RowDirection().Dot(first.RowDirection()) < cosine ||
            plane.ColumnDirection().Dot(first.ColumnDirection()) < cosine)
            throw Refusal{L"the images have different orientations"};
        if (plane.Rows() != first.Rows() || plane.Columns() != first.Columns())
            throw Refusal{L"the images have different sizes (" + std::to_wstring(first.Columns()) +
                          L"\u00d7" + std::to_wstring(first.Rows()) + L" and " +
                          std::to_wstring(plane.Columns()) + L"\u00d7" + std::to_wstring(plane.Rows()) +
                          L")"};
        if (!SameSpacing(plane.RowSpacing(), first.RowSpacing()) ||
            !SameSpacing(plane.ColumnSpacing(), first.ColumnSpacing()))
            throw Refusal{L"the images have different pixel spacings"};
    }
    // This is checked once, after the loop, because every slice has already matched the first
    // one's size.
    if (first.Rows() < 2 || first.Columns() < 2)
        throw Refusal{L"the images are smaller than 2\u00d72 pixels"};
}

// Where output slice `m` takes its values: input slice `input`, blended with the next by `weight`.
struct SliceSource {
    // A weight of 0 takes input alone. A weight in (0, 1] blends input with input + 1, so input +
    // 1 must exist.
    size_t input = 0;
    float weight = 0;
};

// How the held values come from the stored ones.
struct HeldValues {
    VoxelType type = VoxelType::Int16;
    CVoxelRescale rescale;          // held to modality
    bool applySliceRescale = false; // held = each slice's modality values
};

// When every slice has exactly the same rescale, the held values are the stored ones under that
// rescale, and their range comes from the bit-depth ranges. Otherwise the held values are modality
// values under the default identity rescale. They are floats if any slope or intercept is not a
// whole number, else they use the rescaled range. For example, unsigned 12-bit slices with
// intercepts −1024 and −1000 give −1024..3095, which is held as Int16.
HeldValues ChooseHeldValues(const std::vector<SliceHeader>& slices) {
    const CVoxelRescale& common = slices.front().rescale;
    bool same = true;
    double lowest = std::numeric_limits<double>::infinity(), highest = -lowest;
    for (const SliceHeader& slice : slices) {
        same = same && slice.rescale.slope == common.slope && slice.rescale.intercept == common.intercept;
        lowest = std::min(lowest, slice.lowest);
        highest = std::max(highest, slice.highest);
    }
    HeldValues held;
    if (!same) {
        // Each slice's modality values; whole numbers of 16 bits stay in 16 bits.
        held.applySliceRescale = true;
        bool whole = true;
        lowest = std::numeric_limits<double>::infinity();
        highest = -lowest;
        for (const SliceHeader& slice : slices) {
            const CVoxelRescale& r = slice.rescale;
            whole = whole && r.slope == std::trunc(r.slope) && r.intercept == std::trunc(r.intercept);
            // Both ends are rescaled because a negative slope reverses them.
            lowest = std::min({lowest, r(slice.lowest), r(slice.highest)});
            highest = std::max({highest, r(slice.lowest), r(slice.highest)});
        }
        if (!whole) {
            held.type = VoxelType::Float32;
            return held;
        }
    } else {
        held.rescale = common;
    }
    // The smallest type that covers the whole range is chosen: 0..4095 under a shared rescale
    // becomes Uint16.
    if (lowest >= 0 && highest <= 255)
        held.type = VoxelType::Uint8;
    else if (lowest >= 0 && highest <= 65535)
        held.type = VoxelType::Uint16;
    else if (lowest >= -32768 && highest <= 32767)
        held.type = VoxelType::Int16;
    else
        held.type = VoxelType::Float32;
    return held;
}

template <typename S>
void ConvertSamples(const S* in, size_t count, const CVoxelRescale* rescale, float* out) {
    // The rescale is applied in float precision.
    if (rescale) {
        const float slope = static_cast<float>(rescale->slope),
                    intercept = static_cast<float>(rescale->intercept);
        for (size_t i = 0; i < count; ++i)
            out[i] = static_cast<float>(in[i]) * slope + intercept;
    } else {
        for (size_t i = 0; i < count; ++i)
            out[i] = static_cast<float>(in[i]);
    }
}

// Decodes one frame's stored values (or its modality values with `rescale`) into `out`.
std::wstring DecodeFrame(DcmFileFormat& file, const SliceHeader& slice, const CVoxelRescale* rescale,
                         std::vector<float>& out) {
    DcmDataset& dataset = *file.getDataset();
    // Only one frame is decoded, and the modality transformation is skipped, so the values are the
    // stored ones; the rescale is applied here only when it is passed in.
    DicomImage image(&file, dataset.getOriginalXfer(),
                     CIF_AcrNemaCompatibility | CIF_IgnoreModalityTransformation |
                         CIF_UsePartialAccessToPixelData,
                     slice.frame, 1);
    const std::wstring what = L"cannot read the pixels of " + Name(slice.path);
    if (image.getStatus() != EIS_Normal)
        return what + L": " + Utf8ToWide(DicomImage::getString(image.getStatus()));
    const size_t count = size_t(slice.plane.Columns()) * slice.plane.Rows();
    const DiPixel* pixels = image.getInterData();
    // The decoded image must match the header's size, have one plane and hold at least columns ×
    // rows values. Otherwise the general message is returned.
    if (image.getWidth() != slice.plane.Columns() || image.getHeight() != slice.plane.Rows() || !pixels ||
        !pixels->getData() || pixels->getPlanes() != 1 || pixels->getCount() < count)
        return what;
    out.resize(count);
    const void* data = pixels->getData();
    switch (pixels->getRepresentation()) {
    case EPR_Uint8:
        ConvertSamples(static_cast<const Uint8*>(data), count, rescale, out.data());
        break;
    case EPR_Sint8:
        ConvertSamples(static_cast<const Sint8*>(data), count, rescale, out.data());
        break;
    case EPR_Uint16:
        ConvertSamples(static_cast<const Uint16*>(data), count, rescale, out.data());
        break;
    case EPR_Sint16:
        ConvertSamples(static_cast<const Sint16*>(data), count, rescale, out.data());
        break;
    case EPR_Uint32:
        ConvertSamples(static_cast<const Uint32*>(data), count, rescale, out.data());
        break;
    case EPR_Sint32:
        ConvertSamples(static_cast<const Sint32*>(data), count, rescale, out.data());
        break;
    // Other pixel representations are refused with the general message. An empty return means
    // success.
    default:
        return what;
    }
    return {};
}

// Stores held values as T, rounded half away from zero and kept within T's range.
template <typename T> void StoreHeld(const float* values, size_t count, T* out) {
    if constexpr (std::is_floating_point_v<T>) {
        std::copy(values, values + count, out);
    } else {
        const float lowest = static_cast<float>(std::numeric_limits<T>::lowest());
        const float highest = static_cast<float>(std::numeric_limits<T>::max());
        for (size_t i = 0; i < count; ++i) {
            // Rounding happens before clamping: 2.5 becomes 3, −2.5 becomes −3, and 70000 stored
            // as uint16 becomes 65535.
            const float v = values[i] + (values[i] >= 0 ? 0.5f : -0.5f);
            out[i] = static_cast<T>(std::min(std::max(v, lowest), highest));
        }
    }
}

void StoreSlice(CVolume& volume, size_t slice, const float* values) {
    const size_t count = size_t(volume.Columns()) * volume.Rows();
    // Each output slice fills its own disjoint block of the volume, which lets parts of ReadVoxels
    // write at the same time.
    const size_t offset = slice * count;
    switch (volume.Type()) {
    case VoxelType::Uint8:
        StoreHeld(values, count, volume.Voxels<uint8_t>() + offset);
        break;
    case VoxelType::Int16:
        StoreHeld(values, count, volume.Voxels<int16_t>() + offset);
        break;
    case VoxelType::Uint16:
        StoreHeld(values, count, volume.Voxels<uint16_t>() + offset);
        break;
    case VoxelType::Float32:
        StoreHeld(values, count, volume.Voxels<float>() + offset);
        break;
    }
}

// Reads the pixels of the output slices from the input slices on as many threads as there are cores.
// Returns the first failure, or empty.
std::wstring ReadVoxels(CVolume& volume, const std::vector<SliceHeader>& inputs,
                        const std::vector<SliceSource>& sources, const HeldValues& held,
                        CTaskControl* control, bool& cancelled) {
    // Every part checks stop, and fail keeps only the first reason that arrives.
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::wstring failure;
    auto fail = [&](const std::wstring& reason) {
        std::lock_guard<std::mutex> lock(mutex);
        if (failure.empty())
            failure = reason;
        stop = true;
    };
    // Each part has its own open file and two decode buffers. Only the volume, written in disjoint
    // slices, and the failure are shared.
    ParallelFor(sources.size(), [&](size_t first, size_t last) {
        try {
            // Input k is kept in decoded[k % 2], so a slice and the next are both at hand.
            std::vector<float> decoded[2];
            // SIZE_MAX marks an empty buffer.
            size_t decodedIndex[2] = {SIZE_MAX, SIZE_MAX};
            std::unique_ptr<DcmFileFormat> file;
            std::wstring filePath;
            // Inputs k and k + 1 always go to different buffers, so fetching the second slice of a
            // blend never overwrites the first one, which is still pointed to by a.
            auto input = [&](size_t k) -> const std::vector<float>* {
                if (decodedIndex[k % 2] == k)
                    return &decoded[k % 2];
                const SliceHeader& slice = inputs[k];
                // The file is reloaded only when the path changes, so the frames of one
                // multi-frame file share a single load.
                if (!file || filePath != slice.path) {
                    std::wstring reason;
                    file = LoadFile(slice.path, reason);
                    // The path is recorded even when loading fails; the null file makes the next
                    // call try again.
                    filePath = slice.path;
                    if (!file) {
                        fail(reason);
                        return nullptr;
                    }
                }
                const std::wstring reason = DecodeFrame(
                    *file, slice, held.applySliceRescale ? &slice.rescale : nullptr, decoded[k % 2]);
                if (!reason.empty()) {
                    fail(reason);
                    return nullptr;
                }
                decodedIndex[k % 2] = k;
                return &decoded[k % 2];
            };
            std::vector<float> blend;
            // Each part stops between slices when any part has failed or the task is cancelled.
            for (size_t m = first; m < last && !stop; ++m) {
                if (control && control->IsCancelled()) {
                    stop = true;
                    break;
                }
                const SliceSource& source = sources[m];
                const std::vector<float>* a = input(source.input);
                if (!a)
                    break;
                const float* values = a->data();
                if (source.weight > 0) {
                    const std::vector<float>* b = input(source.input + 1);
                    if (!b)
                        break;
                    blend.resize(a->size());
                    const float w = source.weight;
                    for (size_t i = 0; i < blend.size(); ++i)
                        blend[i] = (*a)[i] + w * ((*b)[i] - (*a)[i]);
                    values = blend.data();
                }
                StoreSlice(volume, m, values);
                if (control)
                    control->Step();
            }
        } catch (const std::bad_alloc&) {
            fail(L"not enough memory to read the images");
        } catch (const std::exception& error) {
            fail(L"cannot read the images: " + Utf8ToWide(error.what()));
        }
    });
    // A run that failed reports the failure, not cancellation.
    cancelled = failure.empty() && control && control->IsCancelled();
    return failure;
}

} // namespace

CVolumeBuild BuildVolume(const std::vector<std::wstring>& files, CTaskControl* control) {
    // Progress starts at two steps per file. The header pass uses one step per file, and the range
    // is reset before the voxel pass.
    InitDicomSupport();
    CVolumeBuild build;
    try {
        if (control)
            control->SetRange(static_cast<int>(std::min<size_t>(files.size() * 2, INT32_MAX)));
        std::vector<SliceHeader> slices;
        std::wstring unit;
        for (const std::wstring& path : files) {
            if (control && control->IsCancelled()) {
                build.cancelled = true;
                return build;
            }
            // The unit comes from the first file that adds a frame.
            ReadFileHeaders(path, slices, slices.empty() ? &unit : nullptr);
            if (control)
                control->Step();
        }
        CheckStack(slices);

        // Along the normal, duplicates of a position dropped (the first file keeps it).
        const CImagePlane firstPlane = slices.front().plane;
        const Vector3 normal = firstPlane.Normal();
        for (SliceHeader& slice : slices)
            slice.position = normal.Dot(slice.plane.FirstPixelCentre());
        // A stable sort keeps file order among equal positions, so the earliest file's frame
        // survives the duplicate check.
        std::stable_sort(slices.begin(), slices.end(),
                         [](const SliceHeader& a, const SliceHeader& b) { return a.position < b.position; });
        std::vector<SliceHeader> inputs;
        size_t duplicates = 0;
        for (SliceHeader& slice : slices) {
            // Each position is compared with the last one kept. Frames less than 0.001 mm past it
            // are counted as duplicates and dropped.
            if (!inputs.empty() && slice.position - inputs.back().position < kSamePosition)
                ++duplicates;
            else
                inputs.push_back(std::move(slice));
        }
        if (inputs.size() < 3)
            throw Refusal{L"fewer than 3 slice positions (" + std::to_wstring(inputs.size()) + L")"};

        // The first pixels must lie on one line: a tilted stack shears along it, anything else is
        // no volume.
        const Vector3 firstOrigin = inputs.front().plane.FirstPixelCentre();
        const Vector3 lastOrigin = inputs.back().plane.FirstPixelCentre();
        // With at least 3 distinct sorted positions, extent is positive, so the division below is
        // safe.
        const double extent = inputs.back().position - inputs.front().position;
        const double tolerance =
            kLineTolerancePixels * std::min(firstPlane.RowSpacing(), firstPlane.ColumnSpacing());
        for (const SliceHeader& slice : inputs) {
            const double along = (slice.position - inputs.front().position) / extent;
            // Each slice is expected at the point on the first-to-last line that matches its
            // position's share of the extent.
            const Vector3 expected = firstOrigin + (lastOrigin - firstOrigin) * along;
            if ((slice.plane.FirstPixelCentre() - expected).Length() > tolerance)
                throw Refusal{L"the slices do not lie along one line (" + Name(slice.path) + L" is off it)"};
        }

        std::vector<double> gaps;
        for (size_t i = 1; i < inputs.size(); ++i)
            gaps.push_back(inputs[i].position - inputs[i - 1].position);
        std::vector<double> sorted = gaps;
        std::sort(sorted.begin(), sorted.end());
        // The median is the lower median for an even count: gaps 2, 2, 3, 5 give 2.
        const double median = sorted[(sorted.size() - 1) / 2];
        // Spacing is even only with no duplicates and every gap within 1% of the median. Otherwise
        // the slices are resampled.
        const bool even = duplicates == 0 && sorted.back() - median <= kEvenSpacingTolerance * median &&
                          median - sorted.front() <= kEvenSpacingTolerance * median;

        const HeldValues held = ChooseHeldValues(inputs);
        CVolumeGrid grid;
        grid.columns = firstPlane.Columns();
        grid.rows = firstPlane.Rows();
        grid.origin = firstOrigin;
        grid.rowDirection = firstPlane.RowDirection();
        grid.columnDirection = firstPlane.ColumnDirection();
        grid.columnSpacing = firstPlane.ColumnSpacing();
        grid.rowSpacing = firstPlane.RowSpacing();
        // Uneven stacks are resampled at the median gap. Positions 0, 2, 4, 7 (median 2, extent 7)
        // give floor(3.51) + 1 = 4 slices, at 0, 2, 4 and 6.
        const double count = even ? double(inputs.size()) : std::floor(extent / median + 0.01) + 1;
        const uint64_t sliceBytes = uint64_t(grid.columns) * grid.rows * VoxelTypeBytes(held.type);
        const uint64_t limit = GetDecodedPixelLimit();
        // The limit is divided by the slice size, not the count multiplied by it, so a huge count
        // cannot overflow. The slice size is non-zero because CheckStack requires at least 2×2
        // pixels.
        if (count > double(limit / sliceBytes))
            throw Refusal{L"the volume would need " +
                          FormatByteCount(uint64_t(std::min(count, 1e12)) * sliceBytes) +
                          L", more than the limit of " + FormatByteCount(limit)};
        grid.slices = static_cast<unsigned>(count);
        std::vector<SliceSource> sources;
        if (even) {
            // The step follows the first-to-last line, so a gantry tilt keeps its shear.
            grid.sliceStep = (lastOrigin - firstOrigin) * (1.0 / (inputs.size() - 1));
            for (size_t k = 0; k < inputs.size(); ++k)
                sources.push_back({k, 0});
        } else {
            // Scaling the same line to the median gap keeps the shear while resampling.
            grid.sliceStep = (lastOrigin - firstOrigin) * (median / extent);
            size_t k = 0;
            for (unsigned m = 0; m < grid.slices; ++m) {
                const double t = inputs.front().position + m * median;
                // k advances to the last input at or before the target position, allowing the
                // same-position tolerance.
                while (k + 1 < inputs.size() && inputs[k + 1].position <= t + kSamePosition)
                    ++k;
                // Targets at or beyond the last input copy it unchanged.
                if (k + 1 >= inputs.size()) {
                    sources.push_back({k, 0});
                    continue;
                }
                const double weight =
                    (t - inputs[k].position) / (inputs[k + 1].position - inputs[k].position);
                // A position of 6 between inputs at 4 and 7 gets weight 2/3. Weights below 1e-4
                // become 0, which skips the second decode and the blend; weights are capped at 1.
                sources.push_back({k, weight < 1e-4 ? 0.0f : static_cast<float>(std::min(weight, 1.0))});
            }
            std::wstring what = Millimetres(sorted.front()) + L" to " + Millimetres(sorted.back());
            if (duplicates)
                what += L", " + std::to_wstring(duplicates) +
                        (duplicates == 1 ? L" duplicate position" : L" duplicate positions");
            build.warning = L"Uneven slice spacing (" + what + L"): resampled to " + Millimetres(median);
        }

        auto volume = std::make_shared<CVolume>(grid, held.type, held.rescale);
        volume->SetUnit(unit);
        volume->SetFrameOfReferenceUid(firstPlane.FrameOfReferenceUid());
        // The range becomes one step per file already done plus one per output slice.
        if (control)
            control->SetRange(static_cast<int>(std::min<size_t>(files.size() + grid.slices, INT32_MAX)));
        bool cancelled = false;
        const std::wstring failure = ReadVoxels(*volume, inputs, sources, held, control, cancelled);
        if (!failure.empty())
            throw Refusal{failure};
        if (cancelled) {
            build.cancelled = true;
            // A cancelled build carries neither a volume nor a warning.
            build.warning.clear();
            return build;
        }
        // FindRange runs only now, when every voxel has been written.
        volume->FindRange();
        build.volume = std::move(volume);
    } catch (const Refusal& refusal) {
        build.refusal = refusal.reason;
        build.warning.clear();
    } catch (const std::bad_alloc&) {
        build.refusal = L"not enough memory for the volume";
        build.warning.clear();
    }
    return build;
}

std::vector<std::wstring> SeriesFiles(CDicomSeries& series) {
    // The paths follow the order the series gives its images. BuildVolume sorts them by position
    // anyway.
    std::vector<std::wstring> files;
    for (const auto& image : series.GetImages())
        files.push_back(image->GetFilePath());
    return files;
}
