/*
 * Holds the one installed clipboard service; installing a new one hands back the previous one so
 * it can be restored.
 */
#include "document/ClipboardService.h"

#include <utility>

namespace {
IClipboardService* installed = nullptr;
}

IClipboardService* GetClipboardService() {
    return installed;
}

IClipboardService* SetClipboardService(IClipboardService* service) {
    return std::exchange(installed, service);
}
