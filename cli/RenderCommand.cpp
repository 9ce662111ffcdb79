/*
 * Implements the render and save commands, which share ParseRequest: an input, an output, a frame
 * and a list of image operations. RunRender checks that the output name is a picture format,
 * prepares the image with the operations applied and writes one frame as a picture. RunSave
 * refuses any frame but 0 and any output that is the input file, then writes the prepared image
 * through its own Save.
 */
#include <memory>
#include <string>
#include <vector>

#include "CliCommand.h"
#include "ImageOperations.h"
#include "imaging/DCMImageObject.h"
#include "imaging/ImageCasts.h"
#include "imaging/ImageObject.h"
#include "imaging/PictureWriter.h"
#include "util/FileSystem.h"
#include "util/RegularFile.h"
#include "util/Utf8.h"

namespace {

// The operations are applied by PrepareImage in the order they appear on the command line.
struct RenderRequest {
    std::string input;
    std::string output;
    int frame = 0;
    std::vector<ImageOperation> operations;
};

RenderRequest ParseRequest(const std::vector<std::string>& args) {
    RenderRequest request;
    std::vector<std::string> given;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // -o and --output are both recorded as "-o", so giving one of each counts as the same
        // option twice.
        if (arg == "-o" || arg == "--output") {
            CliOnce(given, "-o");
            request.output = CliTakeValue(args, i);
        } else if (arg == "--frame") {
            CliOnce(given, arg);
            long frame = CliParseInt(CliTakeValue(args, i), arg);
            // Frames are numbered from 0, so only negative numbers are refused here; a frame past
            // the end fails later, when it is read.
            if (frame < 0)
                throw CUsageError("--frame takes a frame number from 0");
            request.frame = static_cast<int>(frame);
        } else {
            // Any other argument is an operation or the input path, and ParseOperationOrInput may
            // move i past the operation's values.
            ParseOperationOrInput(args, i, request.input, request.operations);
        }
    }
    if (request.input.empty())
        throw CUsageError("no input file");
    if (request.output.empty())
        throw CUsageError("no output file (-o OUT)");
    return request;
}

} // namespace

int RunRender(const std::vector<std::string>& args) {
    RenderRequest request = ParseRequest(args);
    // Checked before the input is read, so a wrong extension is a usage error with exit status 2.
    if (!IsWritablePictureName(Utf8ToWide(request.output)))
        throw CUsageError("the output must name a picture format: " +
                          WideToUtf8(GetWritablePictureExtensions()) + ", not '" + request.output + "'");
    auto image = PrepareImage(request.input, request.operations, request.frame);
    if (!image)
        return 1;
    const std::wstring output = Utf8ToWide(request.output);
    std::wstring reason;
    bool written = false;
    // DICOM images write their display pixels as grey samples, and other images are written
    // through their bitmap.
    if (CDCMImageObject* dicom = AsDicomImage(image.get())) {
        // Grey values stay one sample a pixel on their way to the file.
        const CDisplayPixels pixels = dicom->GetDisplayPixels(request.frame);
        if (pixels.IsEmpty())
            return CliFail("no frame " + std::to_string(request.frame) + " in " + request.input);
        written = WritePictureFile(pixels, output, &reason);
    } else {
        auto bitmap = image->GetBitmap(request.frame);
        if (!bitmap)
            return CliFail("no frame " + std::to_string(request.frame) + " in " + request.input);
        written = WritePictureFile(*bitmap, output, &reason);
    }
    if (!written)
        return CliFail("could not write " + request.output + ": " + CliPrintable(reason));
    return 0;
}

int RunSave(const std::vector<std::string>& args) {
    RenderRequest request = ParseRequest(args);
    // --frame 0 passes, since it equals the default and leaves request.frame at 0.
    if (request.frame != 0)
        throw CUsageError("a saved file holds the first frame; --frame is for render");
    // The source is never written over, whatever name (link, "..") the output takes.
    if (IsSameFile(Utf8ToWide(request.output), Utf8ToWide(request.input)))
        return CliFail("will not save over the input file " + request.input + "; choose another output");
    auto image = PrepareImage(request.input, request.operations);
    if (!image)
        return 1;
    if (!image->Save(Utf8ToWide(request.output)))
        return CliFail("could not save " + request.output + ": " + CliPrintable(image->GetSaveError()));
    return 0;
}
