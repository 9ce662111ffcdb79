/*
 * Routes each view's mouse and key input. Every handler first stores the event in the tool's
 * records, then passes it with the tool to the current shared state, so states can read the press
 * point later. Mode selection maps a command to a mode and a mode to a state singleton, and a
 * switch calls Leave on the old state before the new one takes over. The tool takes and releases
 * the mouse capture at most once each. It reaches the document, image and selection through its
 * view, and gets null when any link is missing.
 */
#include "view/Tool.h"

#include "annotation/AnnotationObject.h"
#include "document/VelmoraDoc.h"
#include "view/AngleState.h"
#include "view/CalibrateState.h"
#include "view/CreateState.h"
#include "view/FrameState.h"
#include "view/HandState.h"
#include "view/ProbeState.h"
#include "view/SelectState.h"
#include "view/VLFactory.h"
#include "view/ViewHost.h"
#include "view/WindowState.h"
#include "view/ZoomState.h"

// Starting in the select state keeps state non-null; every handler dereferences it without a
// check.
CTool::CTool() : state(CSelectState::GetInstance()) {}

CTool::~CTool() {
    // The states outlive the tool: drop whatever it was building there.
    state->Leave(*this, nullptr);
}

bool CTool::SetView(IViewHost* value) {
    if (!value)
        return false;
    view = value;
    return true;
}

void CTool::OnLButtonDown(unsigned flags, const Point& point) {
    // The record is written before the state runs, so the select state's drag reads this press
    // from GetLeft().down.
    left.down = MouseRecord{flags, point};
    state->OnLButtonDown(*this, flags, point);
}

void CTool::OnLButtonUp(unsigned flags, const Point& point) {
    left.up = MouseRecord{flags, point};
    state->OnLButtonUp(*this, flags, point);
}

int CTool::OnLButtonDblClk(unsigned flags, const Point& point) {
    left.doubleClick = MouseRecord{flags, point};
    return state->OnLButtonDblClk(*this, flags, point);
}

void CTool::OnRButtonDown(unsigned flags, const Point& point) {
    right.down = MouseRecord{flags, point};
    state->OnRButtonDown(*this, flags, point);
}

int CTool::OnRButtonUp(unsigned flags, const Point& point) {
    right.up = MouseRecord{flags, point};
    return state->OnRButtonUp(*this, flags, point);
}

int CTool::OnRButtonDblClk(unsigned flags, const Point& point) {
    right.doubleClick = MouseRecord{flags, point};
    return state->OnRButtonDblClk(*this, flags, point);
}

void CTool::OnMouseMove(unsigned flags, const Point& point) {
    move = MouseRecord{flags, point};
    state->OnMouseMove(*this, flags, point);
}

int CTool::OnKeyDown(unsigned key, unsigned repeat, unsigned flags) {
    keyDown = KeyRecord{key, repeat, flags};
    return state->OnKeyDown(*this, key, repeat, flags);
}

int CTool::OnKeyUp(unsigned key, unsigned repeat, unsigned flags) {
    keyUp = KeyRecord{key, repeat, flags};
    return state->OnKeyUp(*this, key, repeat, flags);
}

CursorId CTool::OnSetCursor(const Point& point, unsigned message) {
    return state->QueryCursor(*this, point, message);
}

void CTool::Draw(std::shared_ptr<CGraphics> graphics) {
    state->Draw(*this, std::move(graphics));
}

bool CTool::OnCmdMsg(unsigned id, CCmdUI* update) {
    // Example: at step 1 with an id inside the edit range, the update UI is disabled and true
    // claims the command; at step 0 the command goes on to other targets.
    if (step == 0 || id < ID_EDIT_FIRST || id > ID_EDIT_LAST)
        return false;
    if (update)
        update->Enable(false);
    return true;
}

void CTool::SelectMode(CToolState* next, int newMode) {
    mode = newMode;
    // Step is reset before the state switch, so the old state's Leave already sees step 0.
    step = 0;
    SetState(next);
}

bool CTool::SelectMode(int newMode) {
    CToolState* next = StateOfMode(newMode);
    if (!next)
        return false;
    SelectMode(next, newMode);
    return true;
}

void CTool::SetState(CToolState* next) {
    if (!next)
        return;
    // Leave runs while state still points at the old state, so the shape build state can drop what
    // this tool held.
    state->Leave(*this, next);
    state = next;
}

CToolState* CTool::StateOfMode(int value) {
    switch (value) {
    case TOOL_PAN:
        return CHandState::GetInstance();
    case TOOL_SELECT:
        return CSelectState::GetInstance();
    case TOOL_WINDOW_LEVEL:
        return CWindowState::GetInstance();
    case TOOL_ZOOM:
        return CZoomState::GetInstance();
    case TOOL_FRAME:
        return CFrameState::GetInstance();
    // Rectangle, ellipse and distance share one create state; CreateAnnotation tells their shapes
    // apart by the mode.
    case TOOL_RECTANGLE:
    case TOOL_ELLIPSE:
    case TOOL_DISTANCE:
        return CCreateState::GetInstance();
    case TOOL_CALIBRATION:
        return CCalibrateState::GetInstance();
    case TOOL_ANGLE:
        return CAngleState::GetInstance();
    case TOOL_PIXEL_PROBE:
        return CProbeState::GetInstance();
    default:
        return nullptr;
    }
}

int CTool::ModeOfCommand(unsigned id) {
    switch (id) {
    case ID_TOOL_PAN:
        return TOOL_PAN;
    case ID_TOOL_SELECT:
        return TOOL_SELECT;
    case ID_TOOL_WINDOW_LEVEL:
        return TOOL_WINDOW_LEVEL;
    case ID_TOOL_ZOOM:
        return TOOL_ZOOM;
    case ID_TOOL_FRAME:
        return TOOL_FRAME;
    case ID_MEASURE_RECTANGLE:
        return TOOL_RECTANGLE;
    case ID_MEASURE_ELLIPSE:
        return TOOL_ELLIPSE;
    case ID_MEASURE_DISTANCE:
        return TOOL_DISTANCE;
    case ID_TOOL_CALIBRATION:
        return TOOL_CALIBRATION;
    case ID_MEASURE_ANGLE:
        return TOOL_ANGLE;
    case ID_MEASURE_PIXEL:
        return TOOL_PIXEL_PROBE;
    default:
        return -1;
    }
}

void CTool::Capture() {
    // The flag stops a second Capture from calling the view again; it is set even without a view.
    if (hasCapture)
        return;
    hasCapture = true;
    if (view)
        view->CaptureMouse();
}

void CTool::ReleaseCapture() {
    if (!hasCapture)
        return;
    hasCapture = false;
    if (view)
        view->ReleaseMouse();
}

std::shared_ptr<CAnnotationObject> CTool::CreateAnnotation() const {
    // Calibration and angle have states of their own but still map to annotation kinds here; pan,
    // select and the other modes give an empty pointer.
    int kind = -1;
    switch (mode) {
    case TOOL_RECTANGLE:
        kind = ANNOTATION_RECTANGLE;
        break;
    case TOOL_ELLIPSE:
        kind = ANNOTATION_ELLIPSE;
        break;
    case TOOL_DISTANCE:
        kind = ANNOTATION_DISTANCE;
        break;
    case TOOL_CALIBRATION:
        kind = ANNOTATION_CALIBRATION;
        break;
    case TOOL_ANGLE:
        kind = ANNOTATION_ANGLE;
        break;
    default:
        return nullptr;
    }
    return GetFactory()->CreateObject(kind);
}

CVelmoraDoc* CTool::GetDocument() const {
    return view ? view->GetDocument() : nullptr;
}

CImageObject* CTool::GetCurrentImage() const {
    CVelmoraDoc* document = GetDocument();
    return document ? document->GetCurrentImage() : nullptr;
}

CDCMImageObject* CTool::GetCurrentDicomImage() const {
    CVelmoraDoc* document = GetDocument();
    return document ? document->GetCurrentDicomImage() : nullptr;
}

CSelection* CTool::GetSelection() const {
    CVelmoraDoc* document = GetDocument();
    return document ? &document->GetSelection() : nullptr;
}

void CTool::Invalidate() {
    if (view)
        view->Invalidate();
}

void CTool::Notify(unsigned code) {
    // Without a view or document nobody is told.
    if (CVelmoraDoc* document = GetDocument())
        document->NotifyAll(code);
}
