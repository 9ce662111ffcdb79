#pragma once

class CVelmoraDoc;

// What the image view's command table needs of its window: the document, the animation timer,
// repainting, the scroll bars the wheel decides on, the status-bar slider and printing. The image
// view implements it; tests use a fake.
class IViewCommandsHost {
public:
    virtual ~IViewCommandsHost() = default;

    // The document shown; null when there is none.
    virtual CVelmoraDoc* GetDocument() = 0;
    // The animation timer: started (or restarted) with a period in milliseconds, always positive.
    virtual void StartAnimationTimer(int periodMilliseconds) = 0;
    virtual void StopAnimationTimer() = 0;
    // Marks the picture dirty and schedules a repaint of the whole client area.
    virtual void Invalidate() = 0;
    // Paints what is pending at once (after a wheel scroll).
    virtual void UpdateNow() = 0;
    // Whether the scroll bar of an axis is shown.
    virtual bool HasScrollBar(bool horizontal) = 0;
    // The position of the status-bar zoom slider (0 to 400) that sent the slider command.
    virtual int GetZoomSliderPosition() = 0;
    // Printing of the document: through the print dialog, directly, or as a preview.
    virtual void Print(bool direct) = 0;
    virtual void PrintPreview() = 0;
};
