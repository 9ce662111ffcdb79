#pragma once

#include <string>
#include <vector>

#include "app/CommandCatalogue.h"

// One tool bar of the main frame: its resource number, its name (shown in the tool-bar list and
// used to save its place) and its buttons, 0 standing for a separator.
struct CToolbarResource {
    unsigned resource = 0;
    std::wstring name;
    std::vector<unsigned> buttons;
};

// The eight tool bars in the order they are created: Standard, View Toolbar, Shape Toolbar,
// Full Screen, Orientation Toolbar, Windowing Toolbar, Animation, Frame.
const std::vector<CToolbarResource>& GetToolbarResources();
