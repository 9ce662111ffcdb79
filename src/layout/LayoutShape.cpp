/*
 * Maps each layout shape to its grid through one table, and a name back to a shape by comparing it
 * with the name of each table entry.
 */
#include "layout/LayoutShape.h"

#include <utility>

namespace {

const std::pair<LayoutShape, LayoutGrid> kShapes[] = {
    {LayoutShape::Single, {1, 1}},   {LayoutShape::OneByTwo, {1, 2}},   {LayoutShape::TwoByOne, {2, 1}},
    {LayoutShape::TwoByTwo, {2, 2}}, {LayoutShape::OneByThree, {1, 3}}, {LayoutShape::ThreeByThree, {3, 3}},
};

} // namespace

LayoutGrid GridOf(LayoutShape shape) {
    for (const auto& [s, grid] : kShapes)
        if (s == shape)
            return grid;
    // A shape missing from the table gets the default 1 by 1 grid.
    return {};
}

std::wstring NameOf(LayoutShape shape) {
    const LayoutGrid grid = GridOf(shape);
    // Rows come first, so OneByThree gives "1x3".
    return std::to_wstring(grid.rows) + L"x" + std::to_wstring(grid.columns);
}

LayoutShape ShapeOfName(const std::wstring& name, LayoutShape fallback) {
    for (const auto& entry : kShapes)
        if (NameOf(entry.first) == name)
            return entry.first;
    return fallback;
}
