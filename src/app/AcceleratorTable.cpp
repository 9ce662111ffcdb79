#include "app/AcceleratorTable.h"

#include <wx/defs.h>

const std::vector<CAccelerator>& GetAccelerators() {
    static const std::vector<CAccelerator> table = {
        {'O', ACCEL_MOD_CTRL, 57601},        {'S', ACCEL_MOD_CTRL, 57603},
        {'P', ACCEL_MOD_CTRL, 57607},        {'N', ACCEL_MOD_CTRL, 57600},
        {'C', ACCEL_MOD_CTRL, 57634},        {WXK_INSERT, ACCEL_MOD_CTRL, 57634},
        {'X', ACCEL_MOD_CTRL, 57635},        {WXK_DELETE, ACCEL_MOD_SHIFT, 57635},
        {'V', ACCEL_MOD_CTRL, 57637},        {WXK_INSERT, ACCEL_MOD_SHIFT, 57637},
        {'Z', ACCEL_MOD_CTRL, 57643},        {WXK_BACK, ACCEL_MOD_ALT, 57643},
        {WXK_F1, ACCEL_MOD_NONE, 57670},     {WXK_F1, ACCEL_MOD_SHIFT, 57669},
        {WXK_F6, ACCEL_MOD_NONE, 57680},     {WXK_F6, ACCEL_MOD_SHIFT, 57681},
        {WXK_ESCAPE, ACCEL_MOD_NONE, 32798}, {WXK_DOWN, ACCEL_MOD_NONE, 40036},
        {WXK_UP, ACCEL_MOD_NONE, 40037},     {WXK_F3, ACCEL_MOD_NONE, 32808},
        {WXK_RIGHT, ACCEL_MOD_NONE, 32808},  {WXK_F2, ACCEL_MOD_NONE, 32807},
        {WXK_LEFT, ACCEL_MOD_NONE, 32807},   {WXK_DELETE, ACCEL_MOD_NONE, 40046},
    };
    return table;
}

unsigned FindAccelerator(int key, unsigned modifiers) {
    if (key >= 'a' && key <= 'z')
        key -= 'a' - 'A';
    // The keypad's arrows and Delete (Num Lock off) act as the main ones.
    switch (key) {
    case WXK_NUMPAD_UP:
        key = WXK_UP;
        break;
    case WXK_NUMPAD_DOWN:
        key = WXK_DOWN;
        break;
    case WXK_NUMPAD_LEFT:
        key = WXK_LEFT;
        break;
    case WXK_NUMPAD_RIGHT:
        key = WXK_RIGHT;
        break;
    case WXK_NUMPAD_DELETE:
        key = WXK_DELETE;
        break;
    case WXK_NUMPAD_INSERT:
        key = WXK_INSERT;
        break;
    default:
        break;
    }
    for (const auto& entry : GetAccelerators())
        if (entry.key == key && entry.modifiers == modifiers)
            return entry.command;
    return 0;
}
