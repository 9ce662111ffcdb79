#pragma once

#include <memory>
#include <string>

#include "document/DialogService.h"
#include "util/ScopedService.h"

class CBaseObject;

// What the document asks of the export subsystem after an export dialog was confirmed.
class IExportService {
public:
    virtual ~IExportService() = default;
    virtual bool ExportPictures(const std::shared_ptr<CBaseObject>& root,
                                const CPictureExportChoice& choice) = 0;
    virtual bool ExportVideo(const std::shared_ptr<CBaseObject>& root, const CVideoExportChoice& choice) = 0;
    // What the last export wrote and skipped, for the message at its end; empty when unknown.
    virtual std::wstring GetLastSummary() const { return {}; }
};

// The process-wide export service; empty until one is installed (then the export commands stop
// after their dialog). Set returns the service it replaced.
std::shared_ptr<IExportService> GetExportService();
std::shared_ptr<IExportService> SetExportService(std::shared_ptr<IExportService> service);
using CScopedExportService = TScopedService<std::shared_ptr<IExportService>, SetExportService>;
