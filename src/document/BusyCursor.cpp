/*
 * Holds the one installed wait-cursor host. Each CBusyCursor keeps the host current at its
 * construction, so it ends busy on that same host even if another was installed meanwhile.
 */
#include "document/BusyCursor.h"

#include <utility>

namespace {
IBusyCursorHost* installed = nullptr;
}

IBusyCursorHost* SetBusyCursorHost(IBusyCursorHost* host) {
    return std::exchange(installed, host);
}

IBusyCursorHost* GetBusyCursorHost() {
    return installed;
}

CBusyCursor::CBusyCursor() : host(installed) {
    if (host)
        host->BeginBusy();
}

CBusyCursor::~CBusyCursor() {
    if (host)
        host->EndBusy();
}
