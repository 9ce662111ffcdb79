#include "document/ClipboardService.h"

namespace {
IClipboardService* installed = nullptr;
}

IClipboardService* GetClipboardService() {
    return installed;
}

void SetClipboardService(IClipboardService* service) {
    installed = service;
}
