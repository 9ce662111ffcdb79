#pragma once

#include <functional>
#include <map>

#include "document/CommandTarget.h"

// A command target made of entries: a handler and an optional update rule per command id or id
// range. An entry without an update rule is enabled whenever it is asked.
class CCommandTable : public ICommandTarget {
public:
    using Handler = std::function<void(unsigned id)>;
    using UpdateRule = std::function<void(CCmdUI& update)>;

    // Adds or replaces the entry of one id.
    void Add(unsigned id, Handler handler, UpdateRule update = nullptr);
    // Adds an entry for every id from `first` to `last`, both included.
    void AddRange(unsigned first, unsigned last, Handler handler, UpdateRule update = nullptr);
    // An entry with an update rule only (status panes, combo boxes): executing it does nothing but
    // still counts as handled.
    void AddUpdate(unsigned id, UpdateRule update);

    bool Contains(unsigned id) const { return entries.count(id) != 0; }
    bool OnCmdMsg(unsigned id, CCmdUI* update) override;

private:
    struct Entry {
        Handler handler;
        UpdateRule update;
    };
    std::map<unsigned, Entry> entries;
};
