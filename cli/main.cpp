/*
 * Dispatches the velmora-cli commands: a table pairs each command name with its synopsis and run
 * function. main sets up signal handling, answers help requests, and looks up the command named by
 * the first argument. CliHandOver gets the first chance to run it and report its status. Otherwise
 * DICOM support and the data dictionary are set up and the command runs, and its exceptions become
 * exit statuses: 2 for usage errors, and the status CliFail returns for memory and other failures.
 */
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "CliCommand.h"
#include "app/PresetFilePaths.h"
#include "imaging/DataDictionary.h"
#include "imaging/DicomSupport.h"
#include "util/Utf8.h"
#include "util/ReplacementFile.h"

namespace {

// The synopsis serves twice: as a line of the help text and in the usage line printed after a
// CUsageError.
const CliCommand commands[] = {
    {"render", "render FILE -o OUT [operations]   write the display pixels of FILE as a picture", RunRender},
    {"save", "save FILE -o OUT.dcm [operations]  write the rendered image back as a DICOM file", RunSave},
    {"measure",
     "measure FILE [--frame N] [operations] SHAPE...  print pixel values, statistics, lengths and angles;\n"
     "    SHAPE: --point X Y, --line X1 Y1 X2 Y2, --rect X Y W H, --ellipse X Y W H (bounding box),\n"
     "    --angle X1 Y1 X2 Y2 X3 Y3 (vertex in the middle); image pixels after the operations;\n"
     "    one line of tab-separated key=value fields per shape",
     RunMeasure},
    {"demo", "demo DIR                           write the synthetic demo study into DIR", RunDemo},
    {"tags", "tags FILE                          list the DICOM elements of FILE", RunTags},
    {"report",
     "report FILE                        print a structured report, RT Structure Set or RT Plan as text",
     RunReport},
    {"extract", "extract FILE -o OUT                write the PDF or CDA document an object holds, as stored",
     RunExtract},
    {"info", "info PATH [--descending]           list the patients, studies, series and images", RunInfo},
    {"export",
     "export PATH --out DIR [--format bmp|gif|jpg|png|tif] [--source image|series|study|patient|all] "
     "[--frames] [--subfolders]  write the display pixels as picture files",
     RunExport},
    {"reformat",
     "reformat PATH --plane axial|coronal|sagittal [--oblique AX AY AZ BX BY BZ] [--pixel-spacing MM] "
     "[--spacing MM] [--slab MM --mode mip|minip|mean] [--series UID] --out DIR\n"
     "    write planes through the volume of a series as a derived DICOM series (IM0001.dcm, ...);\n"
     "    --oblique gives the planes' row and column directions in patient coordinates instead of\n"
     "    --plane; --series picks a series by its UID (default: the one with the most images)",
     RunReformat},
    {"video",
     "video PATH --out FILE.avi [--fps N] [--source image|series|study|patient|all] [--frames] "
     "[--codec NAME]  write the display pixels as the frames of an AVI file (uncompressed by default)",
     RunVideo},
    {"anonymize",
     "anonymize PATH --out DIR [--keep-dates] [--keep-descriptions] [--keep-private] [--patient-name NAME] "
     "[--patient-id ID] [--include-burned-in]  write de-identified copies (basic confidentiality profile)",
     RunAnonymize},
    {"media", "media PATH --out DIR                copy the objects into a new CD folder with its DICOMDIR",
     RunMedia},
    {"pacs",
     "pacs echo|find|get|send SERVER [PATH...] [--aet AET] [--move-port N] [--timeout S] [--user U] [--patient P] [--id ID] "
     "[--date YYYYMMDD[-YYYYMMDD]] [--modality M] [--accession A] [--description D] [--level study|series] "
     "[--study UID] [--series UID] [--out DIR]  query, retrieve from or send PATHs to an archive (SERVER: "
     "dicom://AET@host:port "
     "or http(s)://base; password or token in VELMORA_PACS_PASSWORD or VELMORA_PACS_TOKEN)",
     RunPacs},
};

// Prints the usage text to the given stream: help goes to standard output, errors to standard
// error.
void PrintUsage(FILE* out) {
    std::fprintf(out, "Usage: velmora-cli COMMAND [ARGS]\n       velmora-cli --help\n\nCommands:\n");
    for (const auto& command : commands)
        std::fprintf(out, "  %s\n", command.synopsis);
    std::fprintf(out, "\nOperations, applied in the order given:\n"
                      "  --frame N                 the frame to write or measure (from 0)\n"
                      "  --window CENTER WIDTH     apply a window\n"
                      "  --preset NAME             apply the window of a window-level preset (e.g. Brain)\n"
                      "  --default-window          apply the window stored in the file\n"
                      "  --auto-window             apply the minimum-maximum window\n"
                      "  --invert                  invert the grey scale\n"
                      "  --flip h|v                mirror left-right or top-bottom\n"
                      "  --rotate left|right       turn a quarter anticlockwise or clockwise\n"
                      "  --restore                 undo flips, turns, inversion and resizing\n"
                      "  --resize WxH              scale to W by H pixels\n"
                      "  --filter NAME             filter the first frame as shown (a multi-frame image\n"
                      "                            keeps only that frame): average, blur, blur-more,\n"
                      "                            motion-blur, gaussian-blur, sharpen, unsharp-mask,\n"
                      "                            canny, sobel, laplacian, or dilation:N, erosion:N,\n"
                      "                            opening:N, closing:N, gradient:N (N from 1 to 100)\n"
                      "\nExit status: 0 success, 1 failure (message on standard error), 2 usage error.\n");
    // Names the file the default window-level presets are read from.
    std::fprintf(out, "Default window-level presets: %s\n", WideToUtf8(GetDefaultPresetFile()).c_str());
}

} // namespace

int main(int argc, char** argv) {
    // A write past a file-size limit then fails with a reason instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    // Ended by SIGINT or SIGTERM, a write leaves no hidden temporary file behind.
    RemoveTemporaryFilesOnSignals();
    // With no command, the usage text goes to standard error and the exit status is 2, the
    // usage-error status.
    if (argc < 2) {
        PrintUsage(stderr);
        return 2;
    }
    const std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        PrintUsage(stdout);
        return 0;
    }
    // The command receives only the arguments after its name.
    std::vector<std::string> args(argv + 2, argv + argc);
    for (const auto& command : commands) {
        if (name != command.name)
            continue;
        // If CliHandOver returns true, status holds the command's exit status and the command is
        // not run here.
        int status = 0;
        if (CliHandOver(name, args, status))
            return status;
        // DCMTK's own log lines would come before, or instead of, the one-line message of any command.
        InitDicomSupport();
        // Still the only thread.
        LoadDataDictionary();
        // A CUsageError prints the message with the command's synopsis and returns 2.
        // std::bad_alloc must be caught before std::exception, which would otherwise catch it
        // first.
        try {
            return command.run(args);
        } catch (const CUsageError& error) {
            std::fprintf(stderr, "velmora-cli %s: %s\nUsage: velmora-cli %s\n", command.name, error.what(),
                         command.synopsis);
            return 2;
        } catch (const std::bad_alloc&) {
            return CliFail(std::string(command.name) + ": not enough memory");
        } catch (const std::exception& error) {
            // From DCMTK, OpenCV, FFmpeg's wrappers or our own code: the command failed, the process did not.
            return CliFail(std::string(command.name) + ": " + error.what());
        }
    }
    // No command in the table matched the name.
    std::fprintf(stderr, "velmora-cli: unknown command '%s'\n", name.c_str());
    PrintUsage(stderr);
    return 2;
}
