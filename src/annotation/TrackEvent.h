#pragma once

#include "view/Point.h"

// Key and button flags of a mouse event, as the tools record them.
enum MouseKeyFlags : unsigned {
    MOUSE_LBUTTON = 1,
    MOUSE_RBUTTON = 2,
    MOUSE_SHIFT = 4,
    MOUSE_CONTROL = 8,
    MOUSE_MBUTTON = 16,
};

// Hit codes shared by annotations, the selection and the tools.
enum TrackHitCode : int {
    HIT_NOTHING = -1,
    HIT_TOP_LEFT = 0, // also the first point of a line
    HIT_TOP_RIGHT = 1,
    HIT_BOTTOM_RIGHT = 2, // also the second point of a line
    HIT_BOTTOM_LEFT = 3,
    HIT_TOP = 4,
    HIT_RIGHT = 5,
    HIT_BOTTOM = 6,
    HIT_LEFT = 7,
    HIT_ROTATE = 8,
    HIT_BODY = 9,
    HIT_NO_CHANGE = 10,
    HIT_MOVE = 13,
    HIT_FIRST_END = 14, // angle points
    HIT_VERTEX = 15,
    HIT_SECOND_END = 16,
};

// One mouse event handed to an ITrackObject. BeginTrack and Track write the object's hit code
// into it, and Track replaces the point by the movement since the previous point, so callers
// build a fresh event for every call.
struct TrackEvent {
    Point point;               // image coordinates
    unsigned flags = 0;        // MouseKeyFlags
    int hitCode = HIT_NOTHING; // HIT_NOTHING when the caller does not know it
};
