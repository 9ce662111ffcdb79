/*
 * Builds the image view's command table and carries out its commands; each entry pairs an action
 * with an update handler that enables or checks the menu or toolbar item. Tool modes go to the
 * tool, and zoom and scroll go to the mapping. Repainting, timers, scroll-bar queries and printing
 * go to the host, and cine animation goes to the document. The paused, reverse and timer flags
 * live here and are read by both the animation handlers and the timer tick, so OnTimer steps only
 * an animation started through Play.
 */
#include "view/ViewCommands.h"

#include <algorithm>
#include <cstdint>

#include "app/VLSetting.h"
#include "document/DialogService.h"
#include "document/VelmoraDoc.h"
#include "imaging/DCMImageObject.h"
#include "view/Tool.h"
#include "view/ViewCommandsHost.h"
#include "view/ViewMapping.h"

namespace {

// What a tool-mode command needs of the current object to be enabled.
enum Requirement : int {
    NEEDS_NOTHING,
    NEEDS_IMAGE,
    NEEDS_DICOM,
    NEEDS_MULTI_FRAME,
};

// The animation scope; all patients when the settings cannot be read.
int AnimationScope() {
    const auto settings = GetSettings();
    // The fallback 4 applies whenever GetSettings returns null; any nonzero scope makes CanAnimate
    // true even for a single-frame image.
    return settings ? settings->GetAnimation().target : 4;
}

int FramesPerSecond() {
    const auto settings = GetSettings();
    // Falls back to 25 frames per second, which AnimationPeriod turns into a 40 ms tick.
    return settings ? settings->GetAnimation().framesPerSecond : 25;
}

} // namespace

CViewCommands::CViewCommands(IViewCommandsHost& host, CTool& tool, CViewMapping& mapping)
    : host(host), tool(tool), mapping(mapping) {
    BuildTable();
}

bool CViewCommands::OnCmdMsg(unsigned id, CCmdUI* update) {
    return table.OnCmdMsg(id, update);
}

void CViewCommands::AddToolMode(unsigned id, int mode, int requirement, bool checkable) {
    table.Add(
        id, [this, mode](unsigned) { tool.SelectMode(mode); },
        [this, mode, requirement, checkable](CCmdUI& update) {
            CVelmoraDoc* document = host.GetDocument();
            bool enabled = true;
            switch (requirement) {
            case NEEDS_IMAGE:
                enabled = document && document->GetCurrentImage();
                break;
            case NEEDS_DICOM:
                enabled = document && document->GetCurrentDicomImage();
                break;
            case NEEDS_MULTI_FRAME:
                enabled = IsMultiFrameImage();
                break;
            default:
                break;
            }
            update.Enable(enabled);
            // Only checkable entries show a check, and only while their mode is the tool's current
            // one; the angle entry is registered unchecked, so it never shows one.
            update.SetCheck(checkable && tool.GetMode() == mode);
        });
}

void CViewCommands::BuildTable() {
    AddToolMode(ID_TOOL_SELECT, TOOL_SELECT, NEEDS_NOTHING, true);
    AddToolMode(ID_TOOL_PAN, TOOL_PAN, NEEDS_NOTHING, true);
    AddToolMode(ID_TOOL_WINDOW_LEVEL, TOOL_WINDOW_LEVEL, NEEDS_DICOM, true);
    AddToolMode(ID_TOOL_ZOOM, TOOL_ZOOM, NEEDS_IMAGE, true);
    AddToolMode(ID_TOOL_FRAME, TOOL_FRAME, NEEDS_MULTI_FRAME, true);
    AddToolMode(ID_MEASURE_RECTANGLE, TOOL_RECTANGLE, NEEDS_IMAGE, true);
    AddToolMode(ID_MEASURE_ELLIPSE, TOOL_ELLIPSE, NEEDS_IMAGE, true);
    AddToolMode(ID_MEASURE_DISTANCE, TOOL_DISTANCE, NEEDS_IMAGE, true);
    AddToolMode(ID_TOOL_CALIBRATION, TOOL_CALIBRATION, NEEDS_IMAGE, true);
    AddToolMode(ID_MEASURE_ANGLE, TOOL_ANGLE, NEEDS_NOTHING, false);

    table.Add(
        ID_VIEW_OVERLAY,
        [this](unsigned) {
            overlayVisible = !overlayVisible;
            host.Invalidate();
        },
        [this](CCmdUI& update) { update.SetCheck(overlayVisible); });

    table.Add(
        ID_VIEW_FIT, [this](unsigned) { mapping.FitToWindow(); },
        [this](CCmdUI& update) { update.SetCheck(mapping.IsFitToWindow()); });
    table.Add(
        ID_VIEW_ACTUAL_SIZE, [this](unsigned) { mapping.ActualSize(); },
        [this](CCmdUI& update) { update.SetCheck(mapping.IsActualSize()); });
    table.Add(ID_VIEW_CUSTOM_ZOOM, [this](unsigned) { CustomZoom(); });
    table.Add(ID_VIEW_ZOOM_SLIDER,
              [this](unsigned) { mapping.SetZoomFromSlider(host.GetZoomSliderPosition()); });

    const auto running = [this] {
        CVelmoraDoc* document = host.GetDocument();
        return document && document->IsAnimationRunning();
    };
    table.Add(
        ID_ANIM_PLAY, [this](unsigned) { Play(false); },
        [this, running](CCmdUI& update) {
            const bool enabled = CanAnimate();
            update.Enable(enabled);
            // Play is checked only for a running, forward, unpaused animation; reverse mirrors it
            // with reversePlay set, pause is checked while running and paused in either direction,
            // and stop is never checked.
            update.SetCheck(enabled && running() && !paused && !reversePlay);
        });
    table.Add(
        ID_ANIM_REVERSE, [this](unsigned) { Play(true); },
        [this, running](CCmdUI& update) {
            const bool enabled = CanAnimate();
            update.Enable(enabled);
            update.SetCheck(enabled && running() && reversePlay && !paused);
        });
    table.Add(
        ID_ANIM_PAUSE, [this](unsigned) { TogglePause(); },
        [this, running](CCmdUI& update) {
            const bool enabled = CanAnimate();
            update.Enable(enabled);
            update.SetCheck(enabled && running() && paused);
        });
    table.Add(
        ID_ANIM_STOP, [this](unsigned) { Stop(); },
        [this](CCmdUI& update) {
            update.Enable(CanAnimate());
            update.SetCheck(false);
        });
    table.Add(ID_ANIM_OPTIONS, [this](unsigned) { ShowAnimationOptions(); });

    table.Add(ID_FILE_PRINT, [this](unsigned) { host.Print(false); });
    table.Add(ID_FILE_PRINT_DIRECT, [this](unsigned) { host.Print(true); });
    table.Add(ID_FILE_PRINT_PREVIEW, [this](unsigned) { host.PrintPreview(); });
}

void CViewCommands::CustomZoom() {
    // The dialog starts from the current mode, the current zoom percent and the fit percent;
    // fitChosen and percent are applied as they stand only when it returns true.
    bool fitChosen = mapping.IsFitToWindow();
    int percent = mapping.GetZoomPercent();
    const int fitPercent = mapping.GetFitPercent();
    if (GetDialogService().AskCustomZoom(fitChosen, percent, fitPercent))
        mapping.ApplyCustomZoom(fitChosen, percent);
}

bool CViewCommands::IsMultiFrameImage() const {
    CVelmoraDoc* document = host.GetDocument();
    CDCMImageObject* image = document ? document->GetCurrentDicomImage() : nullptr;
    // A missing document, a current object that is not a DICOM image, or a single frame all give
    // false.
    return image && image->GetFrameCount() > 1;
}

bool CViewCommands::CanAnimate() const {
    return IsMultiFrameImage() || AnimationScope() != 0;
}

int CViewCommands::AnimationPeriod(int framesPerSecond) {
    // Example: 25 fps gives 40 ms; 0 or a negative rate counts as 1 and gives 1000 ms; 3000 fps
    // gives 0, which is raised to 1.
    return std::max(1, 1000 / std::max(1, framesPerSecond));
}

void CViewCommands::StartTimer() {
    host.StartAnimationTimer(AnimationPeriod(FramesPerSecond()));
    timerRunning = true;
}

void CViewCommands::Play(bool reverse) {
    reversePlay = reverse;
    paused = false;
    CVelmoraDoc* document = host.GetDocument();
    // Direction and pause are set first, so a call during a running animation only turns or
    // resumes it; the document animation and the timer start only when nothing runs.
    if (document && !document->IsAnimationRunning()) {
        document->StartAnimation();
        StartTimer();
    }
}

void CViewCommands::Stop() {
    CVelmoraDoc* document = host.GetDocument();
    if (!document || !document->IsAnimationRunning())
        return;
    document->StopAnimation();
    host.StopAnimationTimer();
    timerRunning = false;
    reversePlay = false;
    paused = false;
}

void CViewCommands::OnTimer() {
    // A tick that was already queued when the timer stopped must not move the picture.
    if (!timerRunning || paused)
        return;
    CVelmoraDoc* document = host.GetDocument();
    if (!document || !document->IsAnimationRunning())
        return;
    // A false step ends the animation through Stop, which also stops the timer and resets
    // direction and pause.
    if (!document->AnimationStep(reversePlay))
        Stop();
}

void CViewCommands::ShowAnimationOptions() {
    CVelmoraDoc* document = host.GetDocument();
    GetDialogService().ShowOptions(IDialogService::kPageAnimation, document);
    // Restarting the timer picks up a frame rate changed on the options page; with no running
    // animation the new rate waits for the next Play.
    if (document && document->IsAnimationRunning()) {
        host.StopAnimationTimer();
        StartTimer();
    }
}

int CViewCommands::WheelLines(int delta, int wheelScrollLines) {
    // A page per notch: only the direction counts (the all-bits value would flip the sign).
    if (wheelScrollLines == kWheelPageScroll)
        return delta < 0 ? 1 : (delta > 0 ? -1 : 0);
    // The product is taken in 64 bits so delta times the lines setting cannot overflow int.
    // Example with 3 lines: delta 120 gives -360, and (-360 - 60) / 120 = -3; delta 20 gives -60,
    // rounded to -1; delta 10 gives -30, rounded to 0.
    const int64_t product = -static_cast<int64_t>(delta) * wheelScrollLines;
    const int64_t rounded = product >= 0 ? (product + 60) / 120 : (product - 60) / 120;
    return static_cast<int>(rounded);
}

bool CViewCommands::OnMouseWheel(unsigned flags, int delta, int wheelScrollLines) {
    if (flags & MOUSE_CONTROL) {
        mapping.WheelZoom(delta);
        return true;
    }
    if (flags & MOUSE_SHIFT)
        return false;
    const int lines = WheelLines(delta, wheelScrollLines);
    // A turn too small to make a line (a fine-grained wheel) moves nothing, rather than stepping
    // back one image.
    if (lines == 0)
        return true;
    const bool byPage = lines == -1 || wheelScrollLines == kWheelPageScroll;
    // Positive lines, from a turn towards the user, scroll down; negative ones scroll up.
    const int request = byPage ? (lines > 0 ? SCROLL_PAGE_DOWN : SCROLL_PAGE_UP)
                               : (lines > 0 ? SCROLL_LINE_DOWN : SCROLL_LINE_UP);
    // The vertical bar has priority and is painted at once; the horizontal bar scrolls only when
    // no vertical bar is shown.
    if (host.HasScrollBar(false)) {
        mapping.OnScroll(false, request, 0);
        host.UpdateNow();
        return true;
    }
    if (host.HasScrollBar(true)) {
        mapping.OnScroll(true, request, 0);
        return true;
    }
    CVelmoraDoc* document = host.GetDocument();
    if (!document)
        return true;
    // Without a scroll bar the wheel steps through the document: the planes of a multi-frame
    // image, otherwise one image at a time.
    if (IsMultiFrameImage()) {
        if (lines > 0)
            document->NextPlane(true);
        else
            document->PreviousPlane(true);
    } else if (lines > 0) {
        document->NextImage(true, 1);
    } else {
        document->PreviousImage(true, 1);
    }
    return true;
}
