#pragma once

#include <memory>

#include "document/CommandIds.h"
#include "document/CommandTarget.h"
#include "view/CursorId.h"
#include "view/Point.h"

class CAnnotationObject;
class CDCMImageObject;
class CGraphics;
class CImageObject;
class CSelection;
class CToolState;
class CVelmoraDoc;
class ITrackObject;
class IViewHost;

// Tool modes, as the view's tool commands choose them. 2 and 3 are not used.
enum ToolMode : int {
    TOOL_PAN = 0,
    TOOL_SELECT = 1,
    TOOL_WINDOW_LEVEL = 4,
    TOOL_ZOOM = 5,
    TOOL_FRAME = 6,
    TOOL_RECTANGLE = 7,
    TOOL_ELLIPSE = 8,
    TOOL_DISTANCE = 9,
    TOOL_CALIBRATION = 10,
    TOOL_ANGLE = 11,
};

// The Escape key code.
constexpr unsigned KEY_ESCAPE = 27;

// Key flags and point of one mouse event.
struct MouseRecord {
    unsigned flags = 0;
    Point point;
};

// The last release, press and double-click of one button.
struct ButtonRecord {
    MouseRecord up;
    MouseRecord down;
    MouseRecord doubleClick;
};

// Key code, repeat count and flags of one key event.
struct KeyRecord {
    unsigned key = 0;
    unsigned repeat = 0;
    unsigned flags = 0;
};

// The interpreter of mouse and keyboard input on a view's picture. Every view owns one; it records
// each event and hands it to its current state, which knows what the event means in the chosen
// mode. All points are image coordinates. Takes part in command routing after its view, claiming
// the edit commands while a mouse operation is in progress.
//
// A new tool is in select mode (mode 1 with the select state), so "&Select" shows checked and
// presses select, until the user picks another mode.
class CTool : public ICommandTarget {
public:
    CTool();
    // Leaves the current state, which drops an annotation this tool had under construction.
    ~CTool() override;
    CTool(const CTool&) = delete;
    CTool& operator=(const CTool&) = delete;

    // Binds the tool to its view; false for a null view.
    virtual bool SetView(IViewHost* view);
    virtual void OnLButtonDown(unsigned flags, const Point& point);
    virtual void OnLButtonUp(unsigned flags, const Point& point);
    virtual int OnLButtonDblClk(unsigned flags, const Point& point);
    virtual void OnRButtonDown(unsigned flags, const Point& point);
    virtual int OnRButtonUp(unsigned flags, const Point& point);
    virtual int OnRButtonDblClk(unsigned flags, const Point& point);
    virtual void OnMouseMove(unsigned flags, const Point& point);
    // Non-zero lets the platform's default key handling follow.
    virtual int OnKeyDown(unsigned key, unsigned repeat, unsigned flags);
    virtual int OnKeyUp(unsigned key, unsigned repeat, unsigned flags);
    // The cursor the current state wants over `point`; CURSOR_NONE for the view's default.
    virtual CursorId OnSetCursor(const Point& point, unsigned message);
    // Draws what the current state is building; called on every paint after the selection.
    virtual void Draw(std::shared_ptr<CGraphics> graphics);
    // While a mouse operation is in progress the edit commands are disabled and do nothing.
    bool OnCmdMsg(unsigned id, CCmdUI* update) override;

    // Switches mode: step 0 and the new state. The capture and the track object are untouched.
    void SelectMode(CToolState* state, int mode);
    // SelectMode with the state of a mode number; false (nothing changes) for an unknown mode.
    bool SelectMode(int mode);
    // Leaves the current state for another one; the mode, capture and track object stay.
    void SetState(CToolState* next);
    // The state of a mode, or null; and the mode a tool command chooses, or -1.
    static CToolState* StateOfMode(int mode);
    static int ModeOfCommand(unsigned id);

    // Mouse capture of the view window, taken once and released once.
    void Capture();
    void ReleaseCapture();
    // The platform took the capture away (another window grabbed it): forget it without
    // releasing.
    void OnCaptureLost() { hasCapture = false; }

    // A new annotation of the kind the current mode draws; empty in the other modes.
    std::shared_ptr<CAnnotationObject> CreateAnnotation() const;

    // The view, its document and what the states need of it; null without them.
    IViewHost* GetView() const { return view; }
    CVelmoraDoc* GetDocument() const;
    CImageObject* GetCurrentImage() const;
    CDCMImageObject* GetCurrentDicomImage() const;
    CSelection* GetSelection() const;
    // Repaints the view (picture included).
    void Invalidate();
    // Tells the document's observers.
    void Notify(unsigned code);

    int GetMode() const { return mode; }
    CToolState* GetState() const { return state; }
    int GetStep() const { return step; }
    void SetStep(int value) { step = value; }
    bool HasCapture() const { return hasCapture; }
    ITrackObject* GetTrackObject() const { return trackObject; }
    void SetTrackObject(ITrackObject* value) { trackObject = value; }
    const ButtonRecord& GetLeft() const { return left; }
    const ButtonRecord& GetRight() const { return right; }
    const MouseRecord& GetMove() const { return move; }
    const KeyRecord& GetKeyDown() const { return keyDown; }
    const KeyRecord& GetKeyUp() const { return keyUp; }

private:
    IViewHost* view = nullptr;
    ButtonRecord left;
    ButtonRecord right;
    MouseRecord move;
    // 0 idle, 1 a left-button operation, 2 a right-button operation; the angle mode counts its
    // points in it.
    int step = 0;
    KeyRecord keyDown;
    KeyRecord keyUp;
    int mode = TOOL_SELECT;
    CToolState* state;
    bool hasCapture = false;
    ITrackObject* trackObject = nullptr; // the annotation being moved or resized; not owned
};
