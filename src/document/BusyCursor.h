#pragma once

// Shows the wait cursor while a blocking command runs. The GUI installs a host; without one the
// cursor calls do nothing.
class IBusyCursorHost {
public:
    virtual ~IBusyCursorHost() = default;
    virtual void BeginBusy() = 0;
    virtual void EndBusy() = 0;
};

void SetBusyCursorHost(IBusyCursorHost* host);
IBusyCursorHost* GetBusyCursorHost();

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
