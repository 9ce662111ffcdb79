#pragma once

#include <string>

// The print options of the session, owned by the settings and shared with each print job.
struct CPrintOptions {
    bool showHeader = true;
    bool showFooter = true;
    bool allFrames = true;   // print every frame of a multi-frame DICOM image
    int imagesPerPage = 6;   // 1, 2, 4, 6, 8, 9, 10, 12, 15 or 16
    int pageNumberPlace = 2; // 0 footer, 1 header, 2 both, 3 nowhere
    std::wstring footerText = L"https://velmora.org/";
    float marginLeft = 0.25f; // margins in inches
    float marginTop = 0.25f;
    float marginRight = 0.25f;
    float marginBottom = 0.25f;
    bool dicomInfo = true; // patient and series line in the header
};
