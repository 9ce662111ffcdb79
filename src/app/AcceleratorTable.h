#pragma once

#include <vector>

#include "app/CommandCatalogue.h"

// One key of the main accelerator table: a wx key code (an upper-case letter or a WXK_ value), the
// exact modifiers and the command it sends.
struct CAccelerator {
    int key = 0;
    unsigned modifiers = ACCEL_MOD_NONE;
    unsigned command = 0;
};

// The main frame's accelerators: every key of every command of the catalogue.
const std::vector<CAccelerator>& GetAccelerators();

// The command of a key with exactly these modifiers; 0 when the key is no accelerator. Letters
// match in either case.
unsigned FindAccelerator(int key, unsigned modifiers);
