#pragma once

#include <wx/string.h>

class wxTextCtrl;

// Reading and writing the numbers of the small dialogs' edit fields, and the standard messages a
// dialog shows when a field holds no valid number.

// An integer: optional white space, an optional sign, decimal digits, optional white space. False for
// anything else, including a value outside the range of int.
bool ParseInteger(const wxString& text, int& value);
// A decimal number written with '.' or with the locale's decimal separator, with optional white
// space around it. False for anything else and for infinities and NaN.
bool ParseDecimal(const wxString& text, double& value);
// A decimal number the way the dialogs show it: '.' as separator, up to 15 significant digits,
// no trailing zeros ("40", "40.5", "-1000").
wxString FormatDecimal(double value);
// The locale's decimal separator when it is a single character, otherwise 0.
wxChar LocaleDecimalSeparator();

// Read an integer field inside [minimum, maximum]. On failure the standard message is shown
// ("Please enter an integer." or "Please enter an integer between 10 and 400."), prefixed by
// `fieldName` when one is given, the field gets the focus with its text selected, and false is
// returned.
bool ReadIntegerField(wxTextCtrl* edit, const wxString& fieldName, int minimum, int maximum, int& value);
bool ReadIntegerField(wxTextCtrl* edit, const wxString& fieldName, int& value);
// Read a decimal field; on failure "Please enter a number." is shown the same way.
bool ReadDecimalField(wxTextCtrl* edit, const wxString& fieldName, double& value);
