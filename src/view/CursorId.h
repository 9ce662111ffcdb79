#pragma once

// Cursors the core asks for by number; the GUI maps each to a picture of the same meaning.
enum CursorId : int {
    CURSOR_NONE = 0, // the view's default arrow
    CURSOR_HAND = 133,
    CURSOR_GRAB = 134,
    CURSOR_WINDOW_LEVEL = 135,
    CURSOR_ZOOM = 144,
    CURSOR_FRAME = 149,
    CURSOR_MOVE = 182,          // four-way arrow
    CURSOR_SIZE_VERTICAL = 183, // top and bottom edges
    CURSOR_SIZE_TOPLEFT_BOTTOMRIGHT = 184,
    CURSOR_SIZE_HORIZONTAL = 185, // left and right edges
    CURSOR_SIZE_TOPRIGHT_BOTTOMLEFT = 186,
    CURSOR_ROTATE = 187,
    CURSOR_MOVE_POINT = 190, // one point of an angle
    CURSOR_CROSS = 196,      // the pixel-value probe
};
