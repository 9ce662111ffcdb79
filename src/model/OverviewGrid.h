#pragma once

#include <memory>
#include <vector>

#include "model/BaseObject.h"

// Where one child of an overview grid is drawn, in the parent's drawing units.
struct CGridCell {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
};

// The cells of a grid of `columns` cells a row across `areaWidth`, starting at (0, 0). Each cell keeps
// its child's height-to-width ratio; a row ends after every `columns`-th child and the next starts below
// it by that child's cell height. A child without width gets a cell of height 0.
std::vector<CGridCell> LayOutOverviewGrid(float areaWidth, int columns, const std::vector<CBounds>& children);

// Draws the children of `parent` in that grid, with the overview column count of the settings: each
// child is moved into its cell, drawn and given its own bounds back. Null children are skipped.
void DrawOverviewGrid(const CBaseObject& parent, const std::vector<CBaseObject*>& children,
                      const std::shared_ptr<CGraphics>& graphics);
