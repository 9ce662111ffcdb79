#pragma once

// Who finishes a document's image steps: the window, once the input waiting behind a step has been
// handled, so that steps coming faster than images load end where the reader is.
class IStepScheduler {
public:
    virtual ~IStepScheduler() = default;
    // Calls the document's FinishSteps later, once; the document asks again after that call.
    virtual void ScheduleFinishSteps() = 0;
};
