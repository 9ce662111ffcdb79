#pragma once

#include <memory>

#include "annotation/TrackEvent.h"
#include "view/CursorId.h"
#include "view/Point.h"

class CGraphics;

// What HitTestInto reports: the hit code and a detail that is always 0.
struct TrackHit {
    int hitCode = HIT_NOTHING;
    int detail = 0;
};

// Something the select and transform tool states can drag: hit tests, handles, cursors and the
// begin / follow / end cycle of a mouse drag.
class ITrackObject {
public:
    virtual ~ITrackObject() = default;

    // Starts a drag at the event's point: 2 when it hits nothing (refused), 1 for the body (a
    // move), 0 for a handle (a resize).
    virtual int BeginTrack(TrackEvent& event) = 0;
    // Follows the mouse to the event's point; -1 when no drag was begun, else 0.
    virtual int Track(TrackEvent& event) = 0;
    virtual int EndTrack(TrackEvent& event) = 0;
    // Escape during a drag: the object keeps the geometry the drag gave it.
    virtual int CancelTrack() = 0;
    virtual void DrawHandles(std::shared_ptr<CGraphics> graphics) = 0;
    virtual CursorId QueryCursor(const Point& point) = 0;
    virtual int HitTest(const Point& point) = 0;
    virtual int HitTestInto(const Point& point, TrackHit& result) = 0;
    // -1 when the press on the object is accepted.
    virtual int AcceptPress(TrackEvent& event) = 0;
};
