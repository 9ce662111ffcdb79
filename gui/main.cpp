#include <cstdio>
#include <cstring>

#include "app/PresetFilePaths.h"
#include "app/VLCommandLineInfo.h"
#include "app/VelmoraApp.h"
#include "imaging/DataDictionary.h"
#include "imaging/DicomSupport.h"
#include "util/Utf8.h"

wxIMPLEMENT_APP_NO_MAIN(CVelmoraApp);

int main(int argc, char** argv) {
    // The usage needs no display, so it is printed before the toolkit starts.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0 ||
            std::strcmp(argv[i], "-?") == 0) {
            std::fputs(WideToUtf8(CVLCommandLineInfo::Usage()).c_str(), stdout);
            std::printf("\nDefault window-level presets: %s\n", WideToUtf8(GetDefaultPresetFile()).c_str());
            return 0;
        }
    }
    // While this is the only thread: the toolkit starts others.
    InitDicomSupport();
    LoadDataDictionary();
    return wxEntry(argc, argv);
}
