#include "document/BusyCursor.h"

namespace {
IBusyCursorHost* installed = nullptr;
}

void SetBusyCursorHost(IBusyCursorHost* host) {
    installed = host;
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
