#pragma once

#include "document/CmdUI.h"

// Anything that takes part in command routing: the view, its tool, the document, the frames and the
// application.
class ICommandTarget {
public:
    virtual ~ICommandTarget() = default;
    // Offers a command. With `update` null the command is carried out; otherwise its update rule
    // fills `update`. Returns false when the command is not this target's, so routing goes on.
    virtual bool OnCmdMsg(unsigned id, CCmdUI* update) = 0;
};
