/*
 * Offers a command, or its update query, to each non-null target in chain order, stopping at the
 * first target that claims it.
 */
#include "document/CommandRouter.h"

bool CCommandRouter::Execute(unsigned id) const {
    for (ICommandTarget* target : chain) {
        if (target && target->OnCmdMsg(id, nullptr))
            return true;
    }
    return false;
}

// Runs the update pass first. A command no target knows, or whose rule disables it, counts as not
// handled and is never executed.
bool CCommandRouter::ExecuteIfEnabled(unsigned id) const {
    CCmdUI state(id);
    if (!Update(state) || !state.IsEnabled())
        return false;
    return Execute(id);
}

bool CCommandRouter::Update(CCmdUI& update) const {
    for (ICommandTarget* target : chain) {
        if (target && target->OnCmdMsg(update.GetId(), &update))
            return true;
    }
    // Nobody carries it out, so nobody may offer it.
    update.Enable(false);
    return false;
}

CCmdUI CCommandRouter::QueryState(unsigned id) const {
    CCmdUI state(id);
    Update(state);
    return state;
}
