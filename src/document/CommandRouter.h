#pragma once

#include <vector>

#include "document/CommandTarget.h"

// Offers a command to a chain of targets, first to last, until one handles it. The chain is built
// by the GUI for the active window in this order: view, its tool, the view's table, the document
// (which asks its selection first, then its own table), the child frame, the main frame, the
// application. Null entries are skipped, so a chain can be built without a document.
class CCommandRouter {
public:
    CCommandRouter() = default;
    explicit CCommandRouter(std::vector<ICommandTarget*> chain) : chain(std::move(chain)) {}

    void SetChain(std::vector<ICommandTarget*> targets) { chain = std::move(targets); }
    void Append(ICommandTarget* target) { chain.push_back(target); }
    const std::vector<ICommandTarget*>& GetChain() const { return chain; }

    // Carries the command out whatever its update rule says (a menu item that could be clicked);
    // false when no target handled it.
    bool Execute(unsigned id) const;
    // Carries the command out only when its update rule enables it: accelerators and keys, which
    // reach commands whose menu items are greyed.
    bool ExecuteIfEnabled(unsigned id) const;
    // Applies the update rule of the first target that knows the command. A command that no
    // target knows is disabled. Returns whether a target knew it.
    bool Update(CCmdUI& update) const;
    // Convenience for tests and tool-bar code: the state of one command.
    CCmdUI QueryState(unsigned id) const;

private:
    std::vector<ICommandTarget*> chain;
};
