/*
 * Links an edit field and a spin button through two lambdas that share a heap flag. follow moves
 * the spin to the number typed in the field, and write puts a spin position into the field. For
 * example, with a range of 0 to 5, typing "7.9" truncates to 7 and clamps to 5. While write sets
 * the field, the flag stops the resulting text event from calling follow.
 */
#include "dialogs/SpinBuddy.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <wx/spinbutt.h>
#include <wx/textctrl.h>

#include "dialogs/DialogFields.h"

void BindSpinBuddy(wxTextCtrl* edit, wxSpinButton* spin, std::function<void()> beforeStep) {
    // Set while the field is written from the spin, so that the write does not move the spin back.
    auto writing = std::make_shared<bool>(false);

    auto follow = [edit, spin, writing]() {
        if (*writing)
            return;
        double number = 0;
        // Text that does not parse, such as an empty field, leaves the spin where it is.
        if (!ParseDecimal(edit->GetValue(), number))
            return;
        const double clamped = std::clamp(std::trunc(number), double(spin->GetMin()), double(spin->GetMax()));
        spin->SetValue(static_cast<int>(clamped));
    };
    auto write = [edit, spin, writing, beforeStep](int position) {
        position = std::clamp(position, spin->GetMin(), spin->GetMax());
        // The spin is set only when the clamped position differs, for example when a key stepped
        // it past its limit.
        if (spin->GetValue() != position)
            spin->SetValue(position);
        if (beforeStep)
            beforeStep();
        *writing = true;
        edit->SetValue(wxString::Format("%d", position));
        *writing = false;
    };

    // Syncs the spin once with the field's starting text.
    follow();
    edit->Bind(wxEVT_TEXT, [follow](wxCommandEvent& event) {
        follow();
        event.Skip();
    });
    spin->Bind(wxEVT_SPIN, [write](wxSpinEvent& event) { write(event.GetPosition()); });
    edit->Bind(wxEVT_KEY_DOWN, [spin, write](wxKeyEvent& event) {
        // Up and Down step from the spin's current value, and the step is clamped by write. At the
        // maximum, Up still rewrites the field with the maximum. Other keys, and arrows with
        // modifiers, pass on unchanged.
        if (event.GetKeyCode() == WXK_UP && !event.HasAnyModifiers())
            write(spin->GetValue() + 1);
        else if (event.GetKeyCode() == WXK_DOWN && !event.HasAnyModifiers())
            write(spin->GetValue() - 1);
        else
            event.Skip();
    });
}
