#pragma once

#include "util/ScopedService.h"

// Shows the wait cursor while a blocking command runs. The GUI installs a host; without one the
// cursor calls do nothing.
class IBusyCursorHost {
public:
    virtual ~IBusyCursorHost() = default;
    virtual void BeginBusy() = 0;
    virtual void EndBusy() = 0;
};

// Installs the host and returns the one it replaced.
IBusyCursorHost* SetBusyCursorHost(IBusyCursorHost* host);
IBusyCursorHost* GetBusyCursorHost();
using CScopedBusyCursorHost = TScopedService<IBusyCursorHost*, SetBusyCursorHost>;

// The wait cursor for the lifetime of this object.
class CBusyCursor {
public:
    CBusyCursor();
    ~CBusyCursor();
    CBusyCursor(const CBusyCursor&) = delete;
    CBusyCursor& operator=(const CBusyCursor&) = delete;

private:
    IBusyCursorHost* host;
};
