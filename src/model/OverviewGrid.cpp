/*
 * Lays out overview children in a grid with a fixed number of columns and draws each one in its
 * cell. LayOutOverviewGrid computes the cells from the children's bounds. DrawOverviewGrid
 * collects the non-null children and their bounds, lays them out across the parent's width, then
 * gives each child its cell, draws it and restores its own bounds.
 */
#include "model/OverviewGrid.h"

#include "app/VLSetting.h"

std::vector<CGridCell> LayOutOverviewGrid(float areaWidth, int columns,
                                          const std::vector<CBounds>& children) {
    if (columns < 1)
        columns = 1;
    const float cellWidth = areaWidth / static_cast<float>(columns);
    std::vector<CGridCell> cells;
    cells.reserve(children.size());
    float x = 0, y = 0;
    for (size_t i = 0; i < children.size(); ++i) {
        const CBounds& own = children[i];
        const float ratio = own.Width() != 0 ? own.Height() / own.Width() : 0.0f;
        CGridCell cell{x, y, cellWidth, ratio * cellWidth};
        cells.push_back(cell);
        // With 3 columns and 4 children, the third child ends the row, and the fourth starts at x
        // 0, lower by the third child's cell height. A row advances by its last cell's height, not
        // its tallest.
        if ((i + 1) % static_cast<size_t>(columns) == 0) {
            x = 0;
            y += cell.height;
        } else {
            x += cellWidth;
        }
    }
    return cells;
}

void DrawOverviewGrid(const CBaseObject& parent, const std::vector<CBaseObject*>& children,
                      const std::shared_ptr<CGraphics>& graphics) {
    std::vector<CBaseObject*> shown;
    std::vector<CBounds> bounds;
    for (CBaseObject* child : children) {
        if (!child)
            continue;
        shown.push_back(child);
        bounds.push_back(child->GetBounds());
    }
    const CBounds area = parent.GetBounds();
    const auto cells =
        LayOutOverviewGrid(area.right - area.left, GetSettings()->GetOverviewColumns(), bounds);
    for (size_t i = 0; i < shown.size(); ++i) {
        shown[i]->SetBounds(cells[i].x, cells[i].y, cells[i].width, cells[i].height);
        shown[i]->Draw(graphics);
        const CBounds& own = bounds[i];
        shown[i]->SetBounds(own.left, own.top, own.right - own.left, own.bottom - own.top);
    }
}
