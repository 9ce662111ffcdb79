#pragma once

#include <string>

// The grids of viewports a document can show.
enum class LayoutShape { Single, OneByTwo, TwoByOne, TwoByTwo, OneByThree, ThreeByThree };

struct LayoutGrid {
    int rows = 1;
    int columns = 1;
    int Count() const { return rows * columns; }
};

LayoutGrid GridOf(LayoutShape shape);
// The name of a shape as menus and the settings show it: "1x1", "1x2", "2x1", "2x2", "1x3", "3x3"
// (rows by columns).
std::wstring NameOf(LayoutShape shape);
// The shape of a name; `fallback` for anything else (a setting edited by hand).
LayoutShape ShapeOfName(const std::wstring& name, LayoutShape fallback = LayoutShape::Single);
