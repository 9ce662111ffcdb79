#pragma once

#include <string>
#include <vector>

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

// The short label of a command for tool tips and tool bars: its menu text without the mnemonic
// '&', the accelerator after the tab and a trailing "..."; empty for a command no menu names and
// no tool-bar label covers.
std::wstring GetCommandLabel(unsigned id);
