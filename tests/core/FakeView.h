/*
 * Stands in for the image view in tool and mapping tests. It reports a settable client size and
 * the current object's bounds, and it keeps scroll positions so the real CViewMapping built on it
 * reads back what it sets. Repaints, mouse captures and cursor changes are only counted or
 * recorded for the test to check, and an unbalanced capture or release fails the running test.
 */
#pragma once

#include <vector>

#include <gtest/gtest.h>

#include "document/VelmoraDoc.h"
#include "model/BaseObject.h"
#include "view/MappingHost.h"
#include "view/RectF.h"
#include "view/ViewHost.h"
#include "view/ViewMapping.h"

// The image view as the tool and the mapping see it: a client area, two scroll bars with a real
// mapping over them, and records of repaints, captures and cursors.
class CFakeView : public IViewHost, public IMappingHost {
public:
    // The document may be null; GetObjectBounds then reports that there are no bounds.
    explicit CFakeView(CVelmoraDoc* document) : document(document) {}

    void GetClientSize(int& width, int& height) override {
        width = clientWidth;
        height = clientHeight;
    }
    bool GetObjectBounds(RectF& bounds) override {
        // Without a current object it returns false and leaves `bounds` untouched.
        CBaseObject* object = document ? document->GetCurrentObject() : nullptr;
        if (!object)
            return false;
        const CBounds b = object->GetBounds();
        bounds = RectF{b.left, b.top, b.right, b.bottom};
        return true;
    }
    // Range, scroll bar visibility and window scrolling are ignored; only the positions matter to
    // the mapping.
    void SetScrollRange(bool, int, int) override {}
    int GetScrollPos(bool horizontal) override { return horizontal ? positionX : positionY; }
    void SetScrollPos(bool horizontal, int position) override {
        (horizontal ? positionX : positionY) = position;
    }
    void ShowScrollBar(bool, bool) override {}
    void ScrollWindow(int, int) override {}
    // Both kinds of repaint request add to the same counter, so tests check the total only.
    void InvalidatePicture() override { ++invalidates; }
    void ShowZoom(float) override {}

    CViewMapping& GetMapping() override { return mapping; }
    void Invalidate() override { ++invalidates; }
    // A second capture without a release is reported as a test failure, and so is a release
    // without a capture.
    void CaptureMouse() override {
        EXPECT_FALSE(captured) << "captured twice";
        captured = true;
        ++captures;
    }
    void ReleaseMouse() override {
        EXPECT_TRUE(captured) << "released without a capture";
        captured = false;
    }
    void SetCursor(CursorId cursor) override { cursors.push_back(cursor); }
    CVelmoraDoc* GetDocument() override { return document; }

    CVelmoraDoc* document;
    // The mapping is built with this view as its host, so it reads the client size, bounds and
    // scroll positions from the fields below.
    CViewMapping mapping{*this};
    // Defaults of 64 by 64 pixels; tests set other sizes before using the mapping.
    int clientWidth = 64;
    int clientHeight = 64;
    int positionX = 0;
    int positionY = 0;
    int invalidates = 0;
    int captures = 0;
    bool captured = false;
    std::vector<CursorId> cursors;
};
