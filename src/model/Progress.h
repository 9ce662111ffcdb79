#pragma once

#include "util/ScopedService.h"

// What shows progress to the user: the status-bar gauge in the viewer. Installed by the GUI;
// without a host every CProgress call does nothing (command line, tests).
class IProgressHost {
public:
    virtual ~IProgressHost() = default;
    virtual void StartProgress(int minimum, int maximum) = 0;
    virtual void SetProgressPos(int position) = 0;
    virtual void SetProgressRange(int minimum, int maximum) = 0;
    virtual void EndProgress() = 0;
};

// Installs the host and returns the one it replaced.
IProgressHost* SetProgressHost(IProgressHost* host);
IProgressHost* GetProgressHost();
using CScopedProgressHost = TScopedService<IProgressHost*, SetProgressHost>;

// While one lives, progress made on its thread goes to no host: background work must not drive
// the window thread's gauge.
class CScopedSilentProgress {
public:
    CScopedSilentProgress();
    ~CScopedSilentProgress();
    CScopedSilentProgress(const CScopedSilentProgress&) = delete;
    CScopedSilentProgress& operator=(const CScopedSilentProgress&) = delete;

private:
    bool previous;
};

// A progress indicator with a range; finds the host when it is created and ends itself when destroyed.
class CProgress {
public:
    CProgress(int minimum, int maximum, int step = 1, bool infinite = false);
    ~CProgress();
    CProgress(const CProgress&) = delete;
    CProgress& operator=(const CProgress&) = delete;

    void Start();
    void StepIt();
    void SetPos(int position);
    void ExtendRange(int count);
    void End();

    int GetPos() const { return position; }
    int GetMax() const { return maximum; }

private:
    IProgressHost* host;
    int minimum;
    int maximum;
    int step;
    int position;
    bool started = false;
};
