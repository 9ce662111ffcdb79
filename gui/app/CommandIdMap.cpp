/*
 * Maps command numbers to wx ids and back, using two process-wide tables filled lazily. Commands
 * up to 32766 are their own wx id. Larger ones get an automatic id on first use and keep it.
 */
#include "app/CommandIdMap.h"

#include <map>

#include <wx/window.h>

namespace {

constexpr unsigned kLargestPlainId = 32766;

std::map<unsigned, int>& CommandToWx() {
    static std::map<unsigned, int> table;
    return table;
}

std::map<int, unsigned>& WxToCommand() {
    static std::map<int, unsigned> table;
    return table;
}

} // namespace

int ToWxId(unsigned command) {
    if (command <= kLargestPlainId)
        return static_cast<int>(command);
    auto found = CommandToWx().find(command);
    if (found != CommandToWx().end())
        return found->second;
    // The reserved id is never released here, so a command keeps the same id for the life of the
    // process.
    const int id = wxWindow::NewControlId();
    CommandToWx()[command] = id;
    WxToCommand()[id] = command;
    return id;
}

unsigned ToCommandId(int wxId) {
    auto found = WxToCommand().find(wxId);
    if (found != WxToCommand().end())
        return found->second;
    return wxId > 0 ? static_cast<unsigned>(wxId) : 0;
}
