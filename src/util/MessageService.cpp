/*
 * Keeps a process-wide pointer to the installed message service, falling back to one that prints
 * to standard error when none is installed.
 */
#include "util/MessageService.h"

#include <cstdio>
#include <utility>

#include "util/Utf8.h"

namespace {

class CStderrMessageService : public IMessageService {
public:
    void ShowMessage(const std::wstring& text) override {
        std::fprintf(stderr, "%s\n", WideToUtf8(text).c_str());
    }
    bool AskYesNo(const std::wstring& text) override {
        ShowMessage(text);
        // With no one to answer, every question is taken as no.
        return false;
    }
};

CStderrMessageService fallbackService;
IMessageService* currentService = nullptr;

} // namespace

IMessageService& GetMessageService() {
    return currentService ? *currentService : fallbackService;
}

IMessageService* SetMessageService(IMessageService* service) {
    // Returns the previous pointer so that a scoped holder can put it back.
    return std::exchange(currentService, service);
}
