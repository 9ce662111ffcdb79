// velmora-cli-all has every command linked in: it runs each one itself.
#include "CliCommand.h"

bool CliHandOver(const std::string&, const std::vector<std::string>&, int&) {
    return false;
}
