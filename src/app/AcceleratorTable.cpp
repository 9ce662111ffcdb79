/*
 * Flattens the command catalogue's key bindings into one table on first use, and finds the command
 * for a key press after folding lower-case letters and keypad keys.
 */
#include "app/AcceleratorTable.h"

#include <wx/defs.h>

const std::vector<CAccelerator>& GetAccelerators() {
    // Built on the first call and kept; a command with several keys gets one entry per key.
    static const std::vector<CAccelerator> table = [] {
        std::vector<CAccelerator> accelerators;
        for (const CCommandInfo& command : GetCommandCatalogue())
            for (const CKeyBinding& key : command.keys)
                accelerators.push_back({key.key, key.modifiers, command.id});
        return accelerators;
    }();
    return table;
}

unsigned FindAccelerator(int key, unsigned modifiers) {
    // 'o' becomes 'O', the form the table stores.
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
    // The first match in catalogue order wins when a key is bound twice.
    for (const auto& entry : GetAccelerators())
        if (entry.key == key && entry.modifiers == modifiers)
            return entry.command;
    return 0;
}
