#pragma once

#include <string>

#include "util/ScopedService.h"

// Shows the modal messages the user must see. The GUI installs a message-box implementation;
// without one, messages go to standard error so that none is lost (command line, tests).
class IMessageService {
public:
    virtual ~IMessageService() = default;
    // A modal message with an OK button.
    virtual void ShowMessage(const std::wstring& text) = 0;
    // A yes/no question; true for yes.
    virtual bool AskYesNo(const std::wstring& text) = 0;
};

// The process-wide service; never null. Passing null restores the standard-error fallback. Set
// returns the service it replaced (null for the fallback).
IMessageService& GetMessageService();
IMessageService* SetMessageService(IMessageService* service);
using CScopedMessageService = TScopedService<IMessageService*, SetMessageService>;
