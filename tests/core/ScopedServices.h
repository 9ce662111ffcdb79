#pragma once

#include <string>
#include <vector>

#include "app/UrlOpener.h"
#include "document/BusyCursor.h"
#include "model/Progress.h"
#include "util/MessageService.h"

// Recorders of the process-wide services, one per service. Each installs itself when made and puts
// back the service it replaced when it ends, so tests nest and never leave a dangling service.

// Collects the messages shown to the user; questions are recorded too and get `answer`.
class CMessageRecorder : public IMessageService {
public:
    void ShowMessage(const std::wstring& text) override { messages.push_back(text); }
    bool AskYesNo(const std::wstring& text) override {
        messages.push_back(text);
        return answer;
    }
    std::vector<std::wstring> messages;
    bool answer = false;

private:
    CScopedMessageService scope{this};
};

// Records what a progress indicator shows.
class CProgressRecorder : public IProgressHost {
public:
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

private:
    CScopedProgressHost scope{this};
};

// Records the wait cursor: how often it was begun and how deep it is now.
class CBusyCursorRecorder : public IBusyCursorHost {
public:
    void BeginBusy() override {
        ++begun;
        ++depth;
        calls.push_back("begin");
    }
    void EndBusy() override {
        --depth;
        calls.push_back("end");
    }
    int begun = 0, depth = 0;
    std::vector<std::string> calls;

private:
    CScopedBusyCursorHost scope{this};
};

// Records the web addresses handed to the browser; each opening answers `result`.
class CUrlRecorder {
public:
    std::vector<std::wstring> opened;
    bool result = true;

private:
    CScopedUrlOpener scope{[this](const std::wstring& url) {
        opened.push_back(url);
        return result;
    }};
};
