#include "document/ExportService.h"

namespace {
std::shared_ptr<IExportService>& Instance() {
    static std::shared_ptr<IExportService> instance;
    return instance;
}
} // namespace

std::shared_ptr<IExportService> GetExportService() {
    return Instance();
}

void SetExportService(std::shared_ptr<IExportService> service) {
    Instance() = std::move(service);
}
