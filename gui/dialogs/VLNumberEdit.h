#pragma once

#include <wx/textctrl.h>

// An edit field for numbers: of the typed characters it takes only the digits 0 to 9, the locale's
// decimal separator (when that is a single character) and backspace. Keys that do not type text
// (Tab, Enter, Escape, arrows, Home, End, Delete, and shortcuts with Ctrl or Alt) keep working.
class CVLNumberEdit : public wxTextCtrl {
public:
    CVLNumberEdit(wxWindow* parent, wxWindowID id, const wxString& value = wxString(),
                  const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize, long style = 0);

    // Whether a character event reaches the field: `unicodeKey` is the typed character (WXK_NONE for
    // keys that type none), `modifiers` the wxMOD_ flags; `decimalSeparator` 0 when the locale has
    // none of one character.
    static bool IsAcceptedChar(int unicodeKey, int modifiers, wxChar decimalSeparator);

private:
    void OnChar(wxKeyEvent& event);

    wxChar decimalSeparator;
};
