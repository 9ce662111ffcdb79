#include "util/LengthFormat.h"

#include <locale>
#include <sstream>

static double ConvertLength(double millimeters, int unit) {
    switch (unit) {
    case UNIT_CENTIMETER:
        return millimeters / 10;
    case UNIT_INCH:
        return millimeters / 10 * 0.3937008;
    default:
        return millimeters;
    }
}

static const wchar_t* UnitName(int unit) {
    switch (unit) {
    case UNIT_CENTIMETER:
        return L" cm";
    case UNIT_INCH:
        return L" inch";
    default:
        return L" mm";
    }
}

std::wstring FormatLengthNumber(double millimeters, int unit) {
    // Always a decimal point, whatever locale the application runs under.
    std::wostringstream text;
    text.imbue(std::locale::classic());
    text.setf(std::ios::fixed);
    text.precision(2);
    text << ConvertLength(millimeters, unit);
    return text.str();
}

std::wstring FormatLength(double millimeters, int unit) {
    return FormatLengthNumber(millimeters, unit) + UnitName(unit);
}
