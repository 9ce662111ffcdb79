#pragma once

#include "annotation/TrackEvent.h"
#include "document/CommandIds.h"
#include "document/CommandTable.h"
#include "document/CommandTarget.h"

class CTool;
class CViewMapping;
class IViewCommandsHost;

// The image view's command table and the parts of the view that decide without a window: the tool
// modes, the overlay toggle, the zoom commands, cine animation with its timer tick, printing, and
// what a turn of the mouse wheel does.
class CViewCommands : public ICommandTarget {
public:
    // A wheel-scroll-lines setting that asks for a page per notch (all bits set).
    static constexpr int kWheelPageScroll = -1;

    // None of the three is owned; all must outlive this table.
    CViewCommands(IViewCommandsHost& host, CTool& tool, CViewMapping& mapping);
    CViewCommands(const CViewCommands&) = delete;
    CViewCommands& operator=(const CViewCommands&) = delete;

    bool OnCmdMsg(unsigned id, CCmdUI* update) override;

    bool IsOverlayVisible() const { return overlayVisible; }

    // Animation: play forwards or backwards (a running animation only changes direction and
    // leaves a pause), toggle the pause, stop (back to where it started; nothing without a running
    // animation), one timer tick, and the options page after which a new frame rate applies.
    void Play(bool reverse);
    void TogglePause() { paused = !paused; }
    void Stop();
    void OnTimer();
    void ShowAnimationOptions();
    bool IsPaused() const { return paused; }
    bool IsReversePlay() const { return reversePlay; }
    bool IsTimerRunning() const { return timerRunning; }
    // Whether the animation commands are enabled: a multi-frame current image, or an animation
    // scope beyond the frames of one image.
    bool CanAnimate() const;
    // The timer period for a frame rate: 1000 / rate milliseconds, the rate taken as at least 1
    // and the period as at least 1.
    static int AnimationPeriod(int framesPerSecond);

    // A wheel turn with the mouse-key flags (MouseKeyFlags) and the wheel delta (120 a notch, positive away
    // from the user): Ctrl zooms, Shift is left to others (false), otherwise a shown scroll bar scrolls, else
    // the plane (multi-frame image) or the image of the series steps, wrapping.
    bool OnMouseWheel(unsigned flags, int delta, int wheelScrollLines = 3);
    // Lines to scroll for a wheel delta: -delta x lines / 120, rounded half away from zero; with
    // kWheelPageScroll only the direction (1 or -1).
    static int WheelLines(int delta, int wheelScrollLines);

    // The current object is a DICOM image with more than one frame.
    bool IsMultiFrameImage() const;

private:
    void BuildTable();
    void AddToolMode(unsigned id, int mode, int requirement, bool checkable);
    void StartTimer();
    void CustomZoom();

    IViewCommandsHost& host;
    CTool& tool;
    CViewMapping& mapping;
    CCommandTable table;
    bool overlayVisible = true;
    bool reversePlay = false;
    bool paused = false;
    bool timerRunning = false;
};
