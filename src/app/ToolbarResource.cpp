/*
 * Keeps the fixed table of the main frame's tool bars, built once on first call as a
 * function-local static and returned by reference, so every caller shares one table that lives
 * until program exit. Order is creation order, and because 0 marks a separator, a command ID of 0
 * in a button list would turn into one.
 */
#include "app/ToolbarResource.h"

#include "document/CommandIds.h"

const std::vector<CToolbarResource>& GetToolbarResources() {
    constexpr unsigned kSeparator = 0;
    // Resource numbers are not ascending in this order, so finding an entry by number needs a
    // search rather than an index.
    static const std::vector<CToolbarResource> toolbars = {
        {128,
         L"Standard",
         {ID_FILE_OPEN, ID_FILE_SAVE, kSeparator, ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE, kSeparator,
          ID_FILE_PRINT, kSeparator, ID_DEFAULT_HELP}},
        {130,
         L"View Toolbar",
         {ID_TOOL_PAN, ID_TOOL_ZOOM, kSeparator, ID_VIEW_ACTUAL_SIZE, ID_VIEW_FIT, kSeparator, ID_LAYOUT_MENU,
          ID_SYNC_VIEWPORTS}},
        {131,
         L"Shape Toolbar",
         {ID_TOOL_SELECT, ID_MEASURE_DISTANCE, ID_MEASURE_RECTANGLE, ID_MEASURE_ELLIPSE, ID_MEASURE_ANGLE,
          ID_MEASURE_PIXEL}},
        {143, L"Full Screen", {ID_FULL_SCREEN}},
        {137,
         L"Orientation Toolbar",
         {ID_FLIP_HORIZONTAL, ID_FLIP_VERTICAL, ID_ROTATE_LEFT, ID_ROTATE_RIGHT, ID_RESTORE_ORIENTATION}},
        {132, L"Windowing Toolbar", {ID_TOOL_WINDOW_LEVEL, ID_WINDOW_EDIT, ID_SAVE_PRESET, ID_PRESET_COMBO}},
        {156, L"Animation", {ID_ANIM_PLAY, ID_ANIM_PAUSE, ID_ANIM_STOP, ID_ANIM_REVERSE, ID_ANIM_OPTIONS}},
        {191, L"Frame", {ID_PREVIOUS_PLANE, ID_NEXT_PLANE}},
    };
    return toolbars;
}
