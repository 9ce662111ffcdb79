/*
 * Parses the image options shared by the render, save and measure commands into ImageOperation
 * records, then applies them to an opened image. ParseImageOperation and ParseOperationOrInput
 * fill the list while the caller walks its arguments. PrepareImage then turns every --preset into
 * a --window from the preset list, opens the input as DICOM or else as a picture, and applies the
 * records in command-line order. Each record keeps the option name, its numbers in `values` and a
 * word (direction, filter or preset name), and Apply dispatches on the name.
 */
#include "ImageOperations.h"

#include <cwctype>

#include "CliCommand.h"
#include "app/VLPath.h"
#include "app/VLSetting.h"
#include "app/WindowLevelPresets.h"
#include "imaging/CommonImageObject.h"
#include "imaging/DCMImageObject.h"
#include "imaging/FilterTable.h"
#include "imaging/ImageCasts.h"
#include "picture/PictureCodec.h"
#include "util/RegularFile.h"
#include "util/Utf8.h"

namespace {

// Lowers each character with std::towlower before comparing, so preset names match whatever their
// case; strings of different lengths never match.
bool EqualsIgnoringCase(const std::wstring& first, const std::wstring& second) {
    if (first.size() != second.size())
        return false;
    for (size_t i = 0; i < first.size(); ++i)
        if (std::towlower(first[i]) != std::towlower(second[i]))
            return false;
    return true;
}

// A filter of the Filter menu by its command-line name; one that asks for an iteration count takes
// "NAME:N", as the iteration dialog allows.
ImageOperation ParseFilter(const std::string& text) {
    // With no colon, npos makes substr keep the whole text as the name; "NAME:3" gives the name
    // "NAME" and the digits "3" after the colon.
    const auto colon = text.find(':');
    const std::string name = text.substr(0, colon);
    const CImageFilter* filter = FindImageFilter(name);
    if (!filter)
        throw CUsageError("unknown filter '" + text + "'");
    if (!filter->AsksIterations()) {
        if (colon != std::string::npos)
            throw CUsageError("--filter " + name + " takes no iterations");
        // A filter without iterations still gets a 0 in values[0], so ApplyFilter always has a
        // value to read.
        return {"--filter", {0}, name};
    }
    if (colon == std::string::npos)
        throw CUsageError("--filter " + name + " takes iterations: " + name + ":N");
    long iterations = CliParseInt(text.substr(colon + 1), "--filter " + name);
    // The count must lie between kFewestFilterIterations and kMostFilterIterations inclusive, the
    // same bounds for every such filter.
    if (iterations < kFewestFilterIterations || iterations > kMostFilterIterations)
        throw CUsageError("--filter " + name + " takes " + std::to_string(kFewestFilterIterations) + " to " +
                          std::to_string(kMostFilterIterations) + " iterations");
    return {"--filter", {double(iterations)}, name};
}

// Looks the filter up again by the name kept in `word`; ParseFilter already refused unknown names,
// so records it made always find theirs.
void ApplyFilter(CImageObject& image, const ImageOperation& op) {
    if (const CImageFilter* filter = FindImageFilter(op.word))
        filter->apply(image, static_cast<int>(op.values[0]));
}

// Opens a DICOM file (a multi-frame one rendering `frame` first), or else a picture file, as the
// viewer does for a single file; `reason` tells why a DICOM file cannot be shown.
std::shared_ptr<CImageObject> OpenImage(const std::string& path, int frame, std::wstring& reason) {
    const std::wstring wide = PathToWide(path);
    // DICOM is tried first, and the frame is set before loading so that a multi-frame file renders
    // that frame first.
    auto dicom = std::make_shared<CDCMImageObject>(wide);
    dicom->SetFirstRenderedFrame(frame);
    if (dicom->LoadDataset() && dicom->EnsureLoaded())
        return dicom;
    reason = dicom->GetLoadFailure();
    if (dicom->GetDataset() || !CRegularFile(path).IsOpen())
        return nullptr; // DICOM whose pixels cannot be shown, or no regular file at all (a FIFO would block)
    std::wstring pictureReason;
    auto picture = OpenPictureFile(wide, &pictureReason);
    // A picture that opens clears the DICOM reason; when no picture reader recognises the
    // signature, the DICOM reason is the one reported.
    if (picture)
        reason.clear();
    else if (GetPictureFormatOfFile(wide) != PictureFileFormat::Unknown)
        reason = pictureReason; // the reader that recognised the signature says why, not DCMTK
    return picture;
}

// The three window operations act only on a DICOM image and are skipped on a picture; the others
// go to CImageObject. "--flip h" passes true, and "--rotate left" passes true.
void Apply(CImageObject& image, const ImageOperation& op) {
    CDCMImageObject* dicom = AsDicomImage(&image);
    if (op.name == "--window" && dicom)
        dicom->SetWindow(op.values[0], op.values[1]);
    else if (op.name == "--default-window" && dicom)
        dicom->ApplyDefaultWindow();
    else if (op.name == "--auto-window" && dicom)
        dicom->ApplyAutoWindow();
    else if (op.name == "--invert")
        image.Invert();
    else if (op.name == "--flip")
        image.Flip(op.word == "h");
    else if (op.name == "--rotate")
        image.Rotate90(op.word == "left");
    else if (op.name == "--restore")
        image.RestoreOrientation();
    else if (op.name == "--resize")
        image.Resize(static_cast<unsigned>(op.values[0]), static_cast<unsigned>(op.values[1]));
    else if (op.name == "--filter")
        ApplyFilter(image, op);
}

// Loads and changes the image; prints the failure and returns null when it cannot.
// Turns each --preset into the window of the preset list entry of that name (the viewer's list:
// the user's copy, else the installed one). False after printing the failure.
bool ResolvePresets(std::vector<ImageOperation>& operations) {
    // The paths and the preset file are loaded on the first --preset only, and once; a command
    // without --preset never reads them.
    bool loaded = false;
    for (auto& op : operations) {
        if (op.name != "--preset")
            continue;
        auto settings = GetSettings();
        if (!loaded) {
            GetPaths()->InitPaths();
            if (!settings->LoadPresetFile()) {
                CliFail("could not read the window presets");
                return false;
            }
            loaded = true;
        }
        const CWindowLevelPresets& presets = settings->GetPresets();
        const std::wstring wanted = Utf8ToWide(op.word);
        bool found = false;
        for (size_t i = 0; i < presets.GetPresetCount() && !found; ++i) {
            const CWindowLevelPreset preset = presets.GetPreset(i);
            if (EqualsIgnoringCase(preset.name, wanted)) {
                // The record is replaced in place, so it keeps its position among the operations;
                // the preset's center and width become values 0 and 1 of a --window.
                op = {"--window", {preset.center, preset.width}, ""};
                found = true;
            }
        }
        if (!found) {
            // The failure lists every known preset name, comma-separated, to show what could have
            // been meant.
            std::string known;
            for (size_t i = 0; i < presets.GetPresetCount(); ++i)
                known += (i ? ", " : "") + WideToUtf8(presets.GetPreset(i).name);
            CliFail("no window preset named '" + op.word + "' (known: " + known + ")");
            return false;
        }
    }
    return true;
}

} // namespace

bool ParseImageOperation(const std::vector<std::string>& args, size_t& i,
                         std::vector<ImageOperation>& operations) {
    // Each branch moves i past its values through CliTakeValue; an argument that is not an
    // operation returns false with i untouched.
    const std::string& arg = args[i];
    if (arg == "--window") {
        const std::string option = arg;
        double center = CliParseDouble(CliTakeValue(args, i), option);
        // The option name is passed along so that a missing width is reported against --window.
        double width = CliParseDouble(CliTakeValue(args, i, option), option);
        operations.push_back({option, {center, width}, ""});
    } else if (arg == "--preset") {
        operations.push_back({arg, {}, CliTakeValue(args, i)});
    } else if (arg == "--default-window" || arg == "--auto-window" || arg == "--invert" ||
               arg == "--restore") {
        operations.push_back({arg, {}, ""});
    } else if (arg == "--flip") {
        std::string how = CliTakeValue(args, i);
        if (how != "h" && how != "v")
            throw CUsageError("--flip takes h or v");
        operations.push_back({arg, {}, how});
    } else if (arg == "--rotate") {
        std::string how = CliTakeValue(args, i);
        if (how != "left" && how != "right")
            throw CUsageError("--rotate takes left or right");
        operations.push_back({arg, {}, how});
    } else if (arg == "--resize") {
        std::string size = CliTakeValue(args, i);
        // "--resize 640x480" splits at the first 'x' into 640 and 480; each side must lie between
        // 1 and 65535.
        auto x = size.find('x');
        if (x == std::string::npos)
            throw CUsageError("--resize takes WIDTHxHEIGHT");
        long width = CliParseInt(size.substr(0, x), arg);
        long height = CliParseInt(size.substr(x + 1), arg);
        if (width < 1 || height < 1 || width > 65535 || height > 65535)
            throw CUsageError("--resize takes sizes from 1 to 65535");
        operations.push_back({arg, {double(width), double(height)}, ""});
    } else if (arg == "--filter") {
        operations.push_back(ParseFilter(CliTakeValue(args, i)));
    } else {
        return false;
    }
    return true;
}

void ParseOperationOrInput(const std::vector<std::string>& args, size_t& i, std::string& input,
                           std::vector<ImageOperation>& operations) {
    const std::string& arg = args[i];
    if (ParseImageOperation(args, i, operations))
        return;
    // Unlike the single-file commands, any argument starting with '-', a lone "-" included, is
    // refused here as an unknown option.
    if (!arg.empty() && arg[0] == '-')
        throw CUsageError("unknown option " + arg);
    if (!input.empty())
        throw CUsageError("more than one input file");
    input = arg;
}

std::shared_ptr<CImageObject> PrepareImage(const std::string& input, std::vector<ImageOperation>& operations,
                                           int frame) {
    // Presets are resolved before the file is opened, so a bad preset name fails without reading
    // the image.
    if (!ResolvePresets(operations))
        return nullptr;
    std::wstring reason;
    auto image = OpenImage(input, frame, reason);
    if (!image) {
        CliFail("could not open " + input +
                (reason.empty() ? "" : ": " + WideToUtf8(ReplaceEscapedBytes(reason))));
        return nullptr;
    }
    // Operations are applied one after another in command-line order, each acting on the result of
    // the previous one.
    for (const auto& op : operations)
        Apply(*image, op);
    return image;
}
