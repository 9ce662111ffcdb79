/*
 * Keeps one entry per id in a map and answers routing from it. A later Add, AddRange or AddUpdate
 * for the same id replaces the earlier entry.
 */
#include "document/CommandTable.h"

void CCommandTable::Add(unsigned id, Handler handler, UpdateRule update) {
    entries[id] = Entry{std::move(handler), std::move(update)};
}

void CCommandTable::AddRange(unsigned first, unsigned last, Handler handler, UpdateRule update) {
    for (unsigned id = first; id <= last && id >= first; ++id)
        entries[id] = Entry{handler, update};
}

void CCommandTable::AddUpdate(unsigned id, UpdateRule update) {
    entries[id] = Entry{nullptr, std::move(update)};
}

bool CCommandTable::OnCmdMsg(unsigned id, CCmdUI* update) {
    auto found = entries.find(id);
    if (found == entries.end())
        return false;
    const Entry& entry = found->second;
    if (update) {
        // Without an update rule the entry is enabled exactly when it has a handler, so an entry
        // added with a null handler shows as disabled.
        if (entry.update)
            entry.update(*update);
        else
            update->Enable(static_cast<bool>(entry.handler));
        return true;
    }
    // An entry without a handler still returns true, which ends routing, so later targets never
    // carry the command out.
    if (entry.handler)
        entry.handler(id);
    return true;
}
