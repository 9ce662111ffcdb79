#pragma once

#include "layout/LayoutShape.h"

// The layout the last document chose ("view_layout" in the settings store: "1x1", "2x2", ...): the
// layout of the next document. 1x1 until one is chosen, or when the stored name is unknown.
LayoutShape GetDefaultLayoutShape();
void RememberLayoutShape(LayoutShape shape);
