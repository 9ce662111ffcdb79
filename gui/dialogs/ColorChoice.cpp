/*
 * Converts between the settings' packed colour value and wxColour, and adds labelled colour-picker
 * rows to two-column option grids.
 */
#include "dialogs/ColorChoice.h"

#include <wx/clrpicker.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

// Red is in bits 0 to 7, green in 8 to 15 and blue in 16 to 23; the top byte is ignored. Example:
// 0x00FF8000 gives red 0, green 0x80, blue 0xFF.
wxColour ToWxColour(uint32_t color) {
    return wxColour(static_cast<unsigned char>(color & 0xFF), static_cast<unsigned char>((color >> 8) & 0xFF),
                    static_cast<unsigned char>((color >> 16) & 0xFF));
}

// The colour's alpha is dropped, so the top byte of the result is always zero.
uint32_t FromWxColour(const wxColour& colour) {
    return static_cast<uint32_t>(colour.Red()) | (static_cast<uint32_t>(colour.Green()) << 8) |
           (static_cast<uint32_t>(colour.Blue()) << 16);
}

// The label and the picker are added one after the other, so they share a row only in a two-column
// grid.
wxColourPickerCtrl* AddColorRow(wxWindow* parent, wxFlexGridSizer* grid, const wxString& label,
                                const wxString& name, uint32_t color) {
    grid->Add(new wxStaticText(parent, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    auto* picker = new wxColourPickerCtrl(parent, wxID_ANY, ToWxColour(color), wxDefaultPosition,
                                          wxDefaultSize, wxCLRP_DEFAULT_STYLE, wxDefaultValidator, name);
    grid->Add(picker, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    return picker;
}
