/*
 * Counts each stored instance and passes the file and the running counts to the callback, one call
 * at a time.
 */
#include "archive/RetrieveMonitor.h"

void CRetrieveMonitor::InstanceStored(const std::wstring& path) {
    std::lock_guard<std::mutex> lock(callbackMutex);
    const int count = ++received;
    if (onInstance)
        onInstance(path, count, expected);
}
