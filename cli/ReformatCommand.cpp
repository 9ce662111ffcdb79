/*
 * Parses the reformat command line, picks one series from the opened input, builds a volume from
 * its files and writes a stack of planes through that volume as a derived DICOM series.
 * ParseArguments checks the options and settles the row and column directions, and ListSeries
 * groups the image files by Series Instance UID. RunReformat then refuses plane counts, slabs and
 * plane sizes it cannot handle before PlaneStack builds the planes. Each plane is resampled by
 * Reformat and handed to CReformatSeriesWriter in the order Begin, Add for each plane, then
 * Finish. Bad usage throws CUsageError, and every other failure returns through CliFail.
 */
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include "CliCommand.h"
#include "ExportSupport.h"
#include "imaging/DicomSupport.h"
#include "model/DicomContainer.h"
#include "model/DicomHeaderReader.h"
#include "model/ImageWalk.h"
#include "util/FileSystem.h"
#include "util/PathUtils.h"
#include "util/Utf8.h"
#include "volume/Reformat.h"
#include "volume/ReformatPlanes.h"
#include "volume/ReformatSeriesWriter.h"
#include "volume/Volume.h"
#include "volume/VolumeBuilder.h"

namespace {

// More planes than this in one series is a mistyped spacing rather than a wish.
constexpr double kMaximumPlanes = 10000;

// Row and column are the unit directions of each plane, taken from --oblique or from
// StandardDirections for --plane. Both spacings stay 0 unless given, and a spacing of 0 is
// replaced by the volume's smallest spacing before the writer is begun. hasSlab is kept apart from
// slab.mode so that --slab and --mode can be required together.
struct ReformatRequest {
    std::string input;
    std::string output;
    PlaneOrientation orientation = PlaneOrientation::Axial;
    bool hasPlane = false;
    bool oblique = false;
    Vector3 row, column;
    double pixelSpacing = 0;
    double spacing = 0;
    CSlab slab;
    bool hasSlab = false;
    std::string series;
};

double PositiveValue(const std::vector<std::string>& args, size_t& i, const std::string& option) {
    const double value = CliParseDouble(CliTakeValue(args, i), option);
    // Written as !(value > 0) so that a NaN is refused along with zero and negatives, since any
    // comparison with NaN is false.
    if (!(value > 0))
        throw CUsageError(option + " takes a number of millimetres above 0");
    return value;
}

ReformatRequest ParseArguments(const std::vector<std::string>& args) {
    ReformatRequest request;
    std::vector<std::string> given;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Any argument of two or more characters starting with '-' counts as an option, including
        // unknown ones, and passes through CliOnce before the branches; a lone "-" falls through
        // to the PATH branches.
        const bool option = arg.size() > 1 && arg[0] == '-';
        if (option)
            CliOnce(given, arg);
        if (arg == "--out" || arg == "-o") {
            request.output = CliTakeValue(args, i);
        } else if (arg == "--plane") {
            const std::string word = CliTakeValue(args, i);
            if (word == "axial")
                request.orientation = PlaneOrientation::Axial;
            else if (word == "coronal")
                request.orientation = PlaneOrientation::Coronal;
            else if (word == "sagittal")
                request.orientation = PlaneOrientation::Sagittal;
            else
                throw CUsageError("--plane takes axial, coronal or sagittal, not '" + word + "'");
            request.hasPlane = true;
        } else if (arg == "--oblique") {
            // The six numbers are the two direction vectors A and B, read from the arguments that
            // follow.
            double values[6];
            for (double& value : values) {
                try {
                    // The empty CUsageError only reaches the catch below, so a missing value and a
                    // badly parsed number both end with the same message naming all six numbers.
                    if (i + 1 >= args.size())
                        throw CUsageError("");
                    value = CliParseDouble(args[++i], "--oblique");
                } catch (const CUsageError&) {
                    throw CUsageError("--oblique needs six numbers: AX AY AZ BX BY BZ");
                }
            }
            const auto directions =
                OrthonormalDirections({values[0], values[1], values[2]}, {values[3], values[4], values[5]});
            // An empty result means the two directions were zero or parallel and cannot span a
            // plane.
            if (!directions)
                throw CUsageError("--oblique needs two directions that are neither zero nor parallel");
            request.row = directions->first;
            request.column = directions->second;
            request.oblique = true;
        } else if (arg == "--pixel-spacing") {
            request.pixelSpacing = PositiveValue(args, i, arg);
        } else if (arg == "--spacing") {
            request.spacing = PositiveValue(args, i, arg);
        } else if (arg == "--slab") {
            request.slab.thickness = PositiveValue(args, i, arg);
            request.hasSlab = true;
        } else if (arg == "--mode") {
            const std::string word = CliTakeValue(args, i);
            if (word == "mip")
                request.slab.mode = SlabMode::Maximum;
            else if (word == "minip")
                request.slab.mode = SlabMode::Minimum;
            else if (word == "mean")
                request.slab.mode = SlabMode::Mean;
            else
                throw CUsageError("--mode takes mip, minip or mean, not '" + word + "'");
        } else if (arg == "--series") {
            request.series = CliTakeValue(args, i);
        } else if (option) {
            throw CUsageError("unknown option '" + arg + "'");
        } else if (request.input.empty()) {
            request.input = arg;
        } else {
            throw CUsageError("takes one PATH, not '" + arg + "'");
        }
    }
    if (request.input.empty())
        throw CUsageError("needs a PATH");
    if (request.output.empty())
        throw CUsageError("needs --out DIR");
    // Both may be given; --oblique then wins, because the standard directions below are filled in
    // only when no oblique pair was read.
    if (!request.hasPlane && !request.oblique)
        throw CUsageError("needs --plane axial|coronal|sagittal or --oblique");
    // --slab without --mode, or --mode without --slab, leaves the two sides unequal and is
    // refused.
    if (request.hasSlab != (request.slab.mode != SlabMode::None))
        throw CUsageError("--slab and --mode go together");
    if (!request.oblique)
        StandardDirections(request.orientation, request.row, request.column);
    return request;
}

// The files of each series, by Series Instance UID, in the order the hierarchy lists them.
struct SeriesGroup {
    std::string uid;
    std::vector<std::wstring> files;
};

// Each image's header is read only as far as kHierarchyStopTag. A file whose header cannot be
// read, or has no Series Instance UID, joins the group with an empty UID. The index map gives each
// UID's position in the result, so groups keep the order in which their first file appears. For
// example, files with UIDs A, B, A give group A with the first and third files and group B with
// the second.
std::vector<SeriesGroup> ListSeries(CDicomContainer& container) {
    std::vector<SeriesGroup> series;
    std::map<std::string, size_t> index;
    ForEachImage(container, [&](CDCMImageObject& image) {
        std::string uid;
        CDicomHeader header = ReadDicomHeader(WideToUtf8(image.GetFilePath()), kHierarchyStopTag);
        OFString text;
        if (header.file && header.file->getDataset()->findAndGetOFString(DCM_SeriesInstanceUID, text).good())
            uid = text.c_str();
        auto found = index.find(uid);
        if (found == index.end()) {
            found = index.emplace(uid, series.size()).first;
            series.push_back({uid, {}});
        }
        series[found->second].files.push_back(image.GetFilePath());
    });
    return series;
}

} // namespace

int RunReformat(const std::vector<std::string>& args) {
    const ReformatRequest request = ParseArguments(args);
    const std::wstring folder = Utf8ToWide(request.output);
    // The folder is checked with a trailing backslash added, and a folder that cannot be written
    // ends the command before the input is opened.
    if (!EnsureWritableFolder(AddTrailingBackslash(folder)))
        return CliFail("reformat: You must have write permission in " + request.output);
    std::shared_ptr<CBaseObject> root = OpenForExport(request.input);
    if (!root)
        return 1;
    // Only a container is split into series, and the static_cast below relies on this kind check.
    if (root->GetKind() != KIND_CONTAINER)
        return CliFail("reformat: not a volume: " + request.input + " holds no DICOM images");
    const std::vector<SeriesGroup> series = ListSeries(static_cast<CDicomContainer&>(*root));
    const SeriesGroup* chosen = nullptr;
    // With --series, the group whose UID matches is chosen. Without it, the group with the most
    // files wins, and the strict > keeps the earlier group on a tie: groups of 40, 120 and 120
    // files choose the second.
    for (const SeriesGroup& candidate : series) {
        if (!request.series.empty() ? candidate.uid == request.series
                                    : !chosen || candidate.files.size() > chosen->files.size())
            chosen = &candidate;
    }
    // Still null when the input held no groups or no group matched the UID given with --series.
    if (!chosen)
        return CliFail("reformat: " + (request.series.empty()
                                           ? request.input + " holds no DICOM images"
                                           : "no series " + request.series + " in " + request.input));

    const CVolumeBuild build = BuildVolume(chosen->files);
    if (!build.volume)
        return CliFail("reformat: not a volume: " + CliPrintable(build.refusal));
    // A warning from the volume build is printed but does not stop the reformat.
    if (!build.warning.empty())
        std::fprintf(stderr, "velmora-cli: reformat: %s\n", CliPrintable(build.warning).c_str());
    const CVolume& volume = *build.volume;

    // The count is checked before PlaneStack builds any plane, so a tiny --spacing fails here
    // instead of building thousands of planes.
    const double count = PlaneStackCount(volume, request.row, request.column, request.spacing);
    if (count > kMaximumPlanes)
        return CliFail("reformat: " + std::to_string(static_cast<long long>(count)) +
                       " planes at that spacing, more than " + std::to_string(int(kMaximumPlanes)));
    // The eight corners are projected onto the plane normal, and high minus low is the volume's
    // extent along it. For example, a row of (1,0,0) and a column of (0,1,0) give a normal of
    // (0,0,1), and the extent is the range of the corners' z.
    const Vector3 normal = request.row.Cross(request.column);
    Vector3 corners[8];
    volume.Corners(corners);
    double low = normal.Dot(corners[0]), high = low;
    for (const Vector3& corner : corners) {
        low = std::min(low, normal.Dot(corner));
        high = std::max(high, normal.Dot(corner));
    }
    // Only a thick slab is compared; a thin slab passes whatever its extent.
    if (request.slab.IsThick() && request.slab.thickness > high - low)
        return CliFail("reformat: the slab (" + DecimalString(request.slab.thickness) +
                       " mm) is thicker than the volume along the plane's normal (" +
                       DecimalString(high - low) + " mm)");
    // A single plane through the volume's first voxel is sized first, so oversized planes are
    // refused before the whole stack is built.
    const CImagePlane probe = PlaneThrough(volume, volume.IndexToPatient({0, 0, 0}), request.row,
                                           request.column, request.pixelSpacing);
    // DICOM Rows and Columns are 16-bit unsigned values. The product is taken in 64 bits: 60000 by
    // 60000 floats is 14.4e9 bytes, more than 32 bits can hold.
    if (probe.Rows() > 65535 || probe.Columns() > 65535 ||
        uint64_t(probe.Rows()) * probe.Columns() * sizeof(float) > GetDecodedPixelLimit())
        return CliFail("reformat: planes of " + std::to_string(probe.Columns()) + "x" +
                       std::to_string(probe.Rows()) + " pixels are too large to store");

    const std::vector<CImagePlane> planes =
        PlaneStack(volume, request.row, request.column, request.pixelSpacing, request.spacing);
    const double spacing = request.spacing > 0 ? request.spacing : volume.SmallestSpacing();
    // The writer gets the volume and the files of the chosen series, and spacing here is the
    // distance between planes that Begin receives.
    CReformatSeriesWriter writer(build.volume, folder);
    const std::wstring name = request.oblique ? L"Oblique" : PlaneOrientationName(request.orientation);
    if (!writer.Begin(chosen->files, planes.size(), name, request.slab, spacing))
        return CliFail("reformat: " + CliPrintable(writer.GetError()));
    // One image is reused for every plane; its values are resized to rows times columns floats
    // before Reformat fills them.
    CReformattedImage image;
    image.slab = request.slab;
    for (const CImagePlane& plane : planes) {
        image.plane = plane;
        image.values.resize(size_t(plane.Rows()) * plane.Columns());
        Reformat(volume, plane, request.slab, image.values.data());
        if (!writer.Add(image))
            return CliFail("reformat: " + CliPrintable(writer.GetError()));
    }
    // Finish comes after the last Add, and an error from Begin, Add or Finish stops the command
    // with the writer's reason.
    if (!writer.Finish())
        return CliFail("reformat: " + CliPrintable(writer.GetError()));
    // The reported size is that of the first plane.
    std::printf("Reformat is finished: %zu %s planes of %ux%u pixels written to %s\n", planes.size(),
                CliPrintable(name).c_str(), planes.front().Columns(), planes.front().Rows(),
                CliPrintable(folder).c_str());
    return 0;
}
