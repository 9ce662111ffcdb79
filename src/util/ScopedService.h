#pragma once

#include <utility>

// Installs a process-wide service for the life of the scope, then puts back the one it replaced, so
// whoever lends a service (a test, a window) needs to know nothing of what was there before. `Set`
// installs a service and returns the one it replaced.
template <typename Service, Service (*Set)(Service)> class TScopedService {
public:
    explicit TScopedService(Service service) : previous(Set(std::move(service))) {}
    ~TScopedService() { Set(std::move(previous)); }
    TScopedService(const TScopedService&) = delete;
    TScopedService& operator=(const TScopedService&) = delete;

private:
    Service previous;
};
