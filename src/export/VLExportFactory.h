#pragma once

#include "document/ExportService.h"

// The export service the document calls once an export dialog was confirmed: it runs a picture or
// video export manager with the dialog's choices and keeps the summary of the last one; the application
// installs one with SetExportService.
class CVLExportFactory : public IExportService {
public:
    bool ExportPictures(const std::shared_ptr<CBaseObject>& root,
                        const CPictureExportChoice& choice) override;
    bool ExportVideo(const std::shared_ptr<CBaseObject>& root, const CVideoExportChoice& choice) override;
    std::wstring GetLastSummary() const override { return lastSummary; }

private:
    std::wstring lastSummary;
};
