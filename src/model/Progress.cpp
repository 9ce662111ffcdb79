/*
 * Keeps the process-wide progress host and a per-thread silence flag, and forwards CProgress calls
 * to the host. A CProgress captures the host when it is constructed, or none while silenced, so
 * silencing later does not affect it. Apart from Start, calls reach the host only between Start
 * and End.
 */
#include "model/Progress.h"

#include <utility>

namespace {
IProgressHost* progressHost = nullptr;
thread_local bool silent = false;
} // namespace

IProgressHost* SetProgressHost(IProgressHost* host) {
    return std::exchange(progressHost, host);
}

IProgressHost* GetProgressHost() {
    return progressHost;
}

// The flag in force before is saved, so nested silencers restore the outer state.
CScopedSilentProgress::CScopedSilentProgress() : previous(std::exchange(silent, true)) {}

CScopedSilentProgress::~CScopedSilentProgress() {
    silent = previous;
}

CProgress::CProgress(int minimum, int maximum, int step, bool)
    : host(silent ? nullptr : progressHost), minimum(minimum), maximum(maximum), step(step),
      position(minimum) {}

CProgress::~CProgress() {
    End();
}

void CProgress::Start() {
    position = minimum;
    started = true;
    if (host)
        host->StartProgress(minimum, maximum);
}

void CProgress::StepIt() {
    SetPos(position + step);
}

void CProgress::SetPos(int value) {
    position = value;
    if (host && started)
        host->SetProgressPos(position);
}

void CProgress::ExtendRange(int count) {
    maximum += count;
    if (host && started)
        host->SetProgressRange(minimum, maximum);
}

void CProgress::End() {
    if (host && started)
        host->EndProgress();
    started = false;
}
