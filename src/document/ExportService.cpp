/*
 * Keeps the process-wide export service in a function-local static shared pointer. Get returns a
 * copy, empty until one is set; Set swaps in a new one and returns the old.
 */
#include "document/ExportService.h"

#include <utility>

namespace {
std::shared_ptr<IExportService>& Instance() {
    static std::shared_ptr<IExportService> instance;
    return instance;
}
} // namespace

std::shared_ptr<IExportService> GetExportService() {
    return Instance();
}

std::shared_ptr<IExportService> SetExportService(std::shared_ptr<IExportService> service) {
    return std::exchange(Instance(), std::move(service));
}
