#pragma once

#include <cstddef>

#include "view/MappingHost.h"
#include "view/ViewMapping.h"

class CVelmoraView;

// The zoom, pan and fit of one viewport of the image view while another is active: a mapping whose
// window is the viewport's cell. It has no scroll bars of its own (the positions are kept for when
// the viewport becomes active and the view's bars take them over) and repaints through the view.
class CViewportMapping : public IMappingHost {
public:
    CViewportMapping(CVelmoraView& view, size_t index);
    CViewportMapping(const CViewportMapping&) = delete;
    CViewportMapping& operator=(const CViewportMapping&) = delete;

    CViewMapping& GetMapping() { return mapping; }

    // IMappingHost
    void GetClientSize(int& width, int& height) override;
    bool GetObjectBounds(RectF& bounds) override;
    void SetScrollRange(bool, int, int) override {}
    int GetScrollPos(bool horizontal) override { return horizontal ? scrollX : scrollY; }
    void SetScrollPos(bool horizontal, int position) override { (horizontal ? scrollX : scrollY) = position; }
    void ShowScrollBar(bool, bool) override {}
    void ScrollWindow(int, int) override {}
    void InvalidatePicture() override;
    void ShowZoom(float) override {}

private:
    CVelmoraView& view;
    size_t index;
    int scrollX = 0;
    int scrollY = 0;
    CViewMapping mapping{*this};
};
