#pragma once

#include "util/MessageService.h"

// The core's messages as modal message boxes.
class CMessageBoxService : public IMessageService {
public:
    void ShowMessage(const std::wstring& text) override;
    bool AskYesNo(const std::wstring& text) override;
};
