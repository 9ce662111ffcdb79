#pragma once

#include <cstdint>
#include <string>

// The records of preferences that are read and written together. Colours are 32-bit values with
// red in the lowest byte, green in the next and blue in the third.

// How animations play: read by the view's timer and the document's animation step.
struct CAnimationSettings {
    int target = 4;           // 0 frames of the current image, 1 series, 2 study, 3 patient, 4 all patients
    int framesPerSecond = 25; // at least 1
    bool allFrames = true;
    bool loop = true;
};

// The choices of the picture export dialog.
struct CPictureExportSettings {
    int target = 0; // index of the dialog's source list
    int format = 3; // index of the dialog's format list + 1 (3 is JPG)
    bool separateFrames = true;
    bool subFolders = true;
};

// The choices of the video export dialog.
struct CVideoExportSettings {
    int target = 0;             // index of the dialog's source list
    bool noCompression = false; // true for "No compression", false for "With compression"
    int framesPerSecond = 25;   // at least 1
    bool eachFrame = true;
};

// The colours measurements are drawn in.
struct CAnnotationColors {
    uint32_t lineColor = 0x00FFFF;   // yellow
    uint32_t handleColor = 0x0000FF; // red
    uint32_t textColor = 0xFFFFFF;   // white
};

// Effect and mask bits of a character format.
enum CharFormatBits : uint32_t {
    CHARFORMAT_BOLD = 0x1,
    CHARFORMAT_ITALIC = 0x2,
    CHARFORMAT_UNDERLINE = 0x4,
    CHARFORMAT_STRIKEOUT = 0x8,
    CHARFORMAT_CHARSET = 0x08000000, // mask only
    CHARFORMAT_FACE = 0x20000000,    // mask only
    CHARFORMAT_COLOR = 0x40000000,   // mask only
    CHARFORMAT_SIZE = 0x80000000,    // mask only
};

// A character format: which fields are set (mask), effects, height in twips (1/20 point),
// colour, character set, pitch and family, face name. Describes the overlay text.
struct CCharFormat {
    uint32_t mask = 0;
    uint32_t effects = 0;
    int height = 0;
    uint32_t textColor = 0;
    int charSet = 0;
    int pitchAndFamily = 0;
    std::wstring faceName;
};

// A font as the drawing back-end takes it: height in pixels (negative: character height),
// weight 400 normal or 700 bold.
struct CFontDescription {
    int height = 0;
    int weight = 400;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    int charSet = 0;
    int pitchAndFamily = 0;
    std::wstring faceName;
};
