#pragma once

#include <string>

// Measurement units of the settings; the length formatter converts millimetres into them.
enum LengthUnit : int {
    UNIT_CENTIMETER = 0,
    UNIT_MILLIMETER = 1,
    UNIT_INCH = 2,
};

// The length (millimetres) in the unit with two decimals and the unit name: "25.40 mm",
// "2.54 cm", "1.00 inch". Any unit code other than centimetres or inches means millimetres.
std::wstring FormatLength(double millimeters, int unit);
// The same number without the unit name.
std::wstring FormatLengthNumber(double millimeters, int unit);
