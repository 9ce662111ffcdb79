/*
 * Parses and formats the numbers in dialog edit fields, and turns a failed read into a message
 * plus a return of focus to the field. ParseInteger and ParseDecimal first strip surrounding
 * spaces and tabs, then accept only a narrow plain-digit syntax. The Read*Field functions wrap the
 * parsers and add the range check. On any failure they go through Refuse, which reports the
 * problem via the message service and focuses the field with its text selected. FormatDecimal
 * always writes '.', whereas ParseDecimal also accepts the locale's separator.
 */
#include "dialogs/DialogFields.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <locale>
#include <sstream>

#include <wx/intl.h>
#include <wx/textctrl.h>

#include "util/MessageService.h"

namespace {

bool IsBlank(wxChar c) {
    return c == ' ' || c == '\t';
}

// Only spaces and tabs are stripped; a newline or other white space stays and makes both parsers
// fail. All-blank text becomes empty.
wxString Trimmed(const wxString& text) {
    size_t begin = 0;
    size_t end = text.length();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// Shows the refusal and hands the field back to the user.
void Refuse(wxTextCtrl* edit, const wxString& fieldName, const wxString& message) {
    // With a name the message reads e.g. "Width: Please enter an integer."; an empty name gives
    // the bare message.
    const wxString text = fieldName.empty() ? message : fieldName + ": " + message;
    GetMessageService().ShowMessage(text.ToStdWstring());
    // A null edit still gets the message, just no focus change.
    if (edit) {
        edit->SetFocus();
        edit->SelectAll();
    }
}

} // namespace

bool ParseInteger(const wxString& text, int& value) {
    const wxString trimmed = Trimmed(text);
    size_t i = 0;
    bool negative = false;
    // At most one sign is taken, so "+-5" fails at the digit check below.
    if (i < trimmed.length() && (trimmed[i] == '+' || trimmed[i] == '-')) {
        negative = trimmed[i] == '-';
        ++i;
    }
    // Empty text or a lone sign is refused here.
    if (i == trimmed.length())
        return false;
    long long result = 0;
    for (; i < trimmed.length(); ++i) {
        const wxChar c = trimmed[i];
        if (c < '0' || c > '9')
            return false;
        result = result * 10 + (c - '0');
        // Stopping once past INT_MAX + 1 keeps the long long from overflowing on long digit runs;
        // INT_MAX + 1 itself is let through so that "-2147483648" can still become INT_MIN.
        if (result > static_cast<long long>(INT_MAX) + 1)
            return false;
    }
    if (negative)
        result = -result;
    // The positive 2147483648 let through above is refused here.
    if (result < INT_MIN || result > INT_MAX)
        return false;
    value = static_cast<int>(result);
    return true;
}

bool ParseDecimal(const wxString& text, double& value) {
    wxString trimmed = Trimmed(text);
    if (trimmed.empty())
        return false;
    const wxChar separator = LocaleDecimalSeparator();
    // "40,5" under a comma locale becomes "40.5"; text that already holds a '.' keeps its commas,
    // which the check below then refuses.
    if (separator && separator != '.' && trimmed.find('.') == wxString::npos)
        trimmed.Replace(wxString(separator), ".");
    // Only plain decimal notation: no hexadecimal, no "inf" or "nan" words.
    for (const wxUniChar c : trimmed) {
        const bool allowed =
            (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-' || c == 'e' || c == 'E';
        if (!allowed)
            return false;
    }
    double result = 0;
    // ToCDouble reads with '.' only; a value overflowing to infinity, such as "1e999", is refused
    // either by the conversion or by isfinite.
    if (!trimmed.ToCDouble(&result) || !std::isfinite(result))
        return false;
    value = result;
    return true;
}

wxString FormatDecimal(double value) {
    std::ostringstream stream;
    // The classic locale gives '.' and no digit grouping whatever the user's locale; precision 15
    // in default notation drops trailing zeros, and very large values come out as e.g. "1e+20".
    stream.imbue(std::locale::classic());
    stream.precision(15);
    stream << value;
    return wxString::FromUTF8(stream.str());
}

wxChar LocaleDecimalSeparator() {
    const wxString separator = wxLocale::GetInfo(wxLOCALE_DECIMAL_POINT, wxLOCALE_CAT_NUMBER);
    // An empty or multi-character separator yields 0, which ParseDecimal treats as having none.
    return separator.length() == 1 ? static_cast<wxChar>(separator[0]) : 0;
}

bool ReadIntegerField(wxTextCtrl* edit, const wxString& fieldName, int minimum, int maximum, int& value) {
    int result = 0;
    // Syntax is checked before range, so "abc" never gets the range message.
    if (!edit || !ParseInteger(edit->GetValue(), result)) {
        Refuse(edit, fieldName, "Please enter an integer.");
        return false;
    }
    if (result < minimum || result > maximum) {
        Refuse(edit, fieldName,
               wxString::Format("Please enter an integer between %d and %d.", minimum, maximum));
        return false;
    }
    value = result;
    return true;
}

bool ReadIntegerField(wxTextCtrl* edit, const wxString& fieldName, int& value) {
    // The whole int range, so only unparsable text is refused.
    return ReadIntegerField(edit, fieldName, INT_MIN, INT_MAX, value);
}

bool ReadDecimalField(wxTextCtrl* edit, const wxString& fieldName, double& value) {
    double result = 0;
    if (!edit || !ParseDecimal(edit->GetValue(), result)) {
        Refuse(edit, fieldName, "Please enter a number.");
        return false;
    }
    value = result;
    return true;
}
