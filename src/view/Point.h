#pragma once

// A point in image or window coordinates.
struct Point {
    float x = 0;
    float y = 0;
};
