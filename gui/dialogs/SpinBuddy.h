#pragma once

#include <functional>

class wxSpinButton;
class wxTextCtrl;

// Pairs a spin button with the edit field beside it: the spin's position follows the number typed
// in the field (truncated and held inside the spin's range), and every step of the spin, or of the
// Up and Down keys in the field, writes the new position into the field as an integer. `beforeStep`
// (may be empty) runs before the field is written, so the field's change handler sees its effect.
void BindSpinBuddy(wxTextCtrl* edit, wxSpinButton* spin, std::function<void()> beforeStep = {});
