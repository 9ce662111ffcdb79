#pragma once

#include <cstdint>

#include <wx/colour.h>
#include <wx/string.h>

class wxColourPickerCtrl;
class wxFlexGridSizer;
class wxWindow;

// Settings colours (red in the lowest byte) to and from the toolkit's colours.
wxColour ToWxColour(uint32_t color);
uint32_t FromWxColour(const wxColour& colour);

// A "label  [colour button]" row of a two-column grid; the button is named `name`.
wxColourPickerCtrl* AddColorRow(wxWindow* parent, wxFlexGridSizer* grid, const wxString& label,
                                const wxString& name, uint32_t color);
