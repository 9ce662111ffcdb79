#include "dialogs/VLNumberEdit.h"

#include "dialogs/DialogFields.h"

CVLNumberEdit::CVLNumberEdit(wxWindow* parent, wxWindowID id, const wxString& value, const wxPoint& pos,
                             const wxSize& size, long style)
    : wxTextCtrl(parent, id, value, pos, size, style), decimalSeparator(LocaleDecimalSeparator()) {
    Bind(wxEVT_CHAR, &CVLNumberEdit::OnChar, this);
}

bool CVLNumberEdit::IsAcceptedChar(int unicodeKey, int modifiers, wxChar decimalSeparator) {
    // Arrows, Home, End, function keys: nothing is typed.
    if (unicodeKey == WXK_NONE)
        return true;
    if (unicodeKey >= '0' && unicodeKey <= '9')
        return true;
    if (decimalSeparator && unicodeKey == static_cast<int>(decimalSeparator))
        return true;
    // Backspace, Tab, Enter, Escape and Delete edit or navigate.
    if (unicodeKey < WXK_SPACE || unicodeKey == WXK_DELETE)
        return true;
    // Ctrl shortcuts (copy, paste, select all) and Alt mnemonics; Ctrl+Alt is how some keyboards
    // type characters, so it counts as typing.
    const bool control = (modifiers & (wxMOD_CONTROL | wxMOD_RAW_CONTROL)) != 0;
    const bool alt = (modifiers & wxMOD_ALT) != 0;
    return control != alt;
}

void CVLNumberEdit::OnChar(wxKeyEvent& event) {
    if (IsAcceptedChar(event.GetUnicodeKey(), event.GetModifiers(), decimalSeparator))
        event.Skip();
}
