/*
 * The probe mode's shared instance only supplies the cross-hair cursor.
 */
#include "view/ProbeState.h"

CProbeState* CProbeState::GetInstance() {
    static CProbeState instance;
    return &instance;
}

CursorId CProbeState::QueryCursor(CTool&, const Point&, unsigned) {
    return CURSOR_CROSS;
}
