#pragma once

#include <string>
#include <vector>

#include "model/Progress.h"
#include "util/MessageService.h"

// Collects the messages shown to the user while it lives.
class CMessageRecorder : public IMessageService {
public:
    CMessageRecorder() { SetMessageService(this); }
    ~CMessageRecorder() override { SetMessageService(nullptr); }
    void ShowMessage(const std::wstring& text) override { messages.push_back(text); }
    bool AskYesNo(const std::wstring& text) override {
        messages.push_back(text);
        return false;
    }
    std::vector<std::wstring> messages;
};

// Records what a progress indicator shows while it lives.
class CProgressRecorder : public IProgressHost {
public:
    CProgressRecorder() { SetProgressHost(this); }
    ~CProgressRecorder() override { SetProgressHost(nullptr); }
    void StartProgress(int min, int max) override {
        ++starts;
        minimum = min;
        maximum = max;
        position = min;
    }
    void SetProgressPos(int value) override { position = value; }
    void SetProgressRange(int min, int max) override {
        minimum = min;
        maximum = max;
    }
    void EndProgress() override { ++ends; }
    int starts = 0, ends = 0, minimum = 0, maximum = 0, position = 0;
};
