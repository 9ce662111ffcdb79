/*
 * Turns millimetre measurements into display text. A unit code picks a divisor, the number is
 * printed with two fixed decimals in the classic locale, and the basis adds a qualifier or
 * switches to pixels. Lengths are divided once by the unit's size and areas by its square; pixel
 * values are not converted.
 */
#include "util/LengthFormat.h"

#include <locale>
#include <sstream>

namespace {

constexpr double millimetresPerInch = 25.4;

// Millimetres per unit; an unknown code falls back to 1, which means millimetres.
double UnitLength(int unit) {
    switch (unit) {
    case UNIT_CENTIMETER:
        return 10;
    case UNIT_INCH:
        return millimetresPerInch;
    default:
        return 1;
    }
}

std::wstring Fixed(double value) {
    // Always a decimal point, whatever locale the application runs under.
    std::wostringstream text;
    text.imbue(std::locale::classic());
    text.setf(std::ios::fixed);
    text.precision(2);
    text << value;
    return text.str();
}

std::wstring Qualifier(LengthBasis basis) {
    switch (basis) {
    case LengthBasis::Detector:
        return L" (detector)";
    case LengthBasis::Calibrated:
        return L" (calibrated)";
    default:
        // Pixels and plain millimetres carry no qualifier.
        return L"";
    }
}

std::wstring BaseUnitName(int unit, LengthBasis basis) {
    if (basis == LengthBasis::Pixels)
        return L"px";
    switch (unit) {
    case UNIT_CENTIMETER:
        return L"cm";
    case UNIT_INCH:
        return L"inch";
    default:
        return L"mm";
    }
}

} // namespace

std::wstring FormatLengthNumber(double millimeters, int unit) {
    return Fixed(millimeters / UnitLength(unit));
}

std::wstring LengthUnitName(int unit, LengthBasis basis) {
    return BaseUnitName(unit, basis) + Qualifier(basis);
}

std::wstring AreaUnitName(int unit, LengthBasis basis) {
    return BaseUnitName(unit, basis) + L"\u00B2" + Qualifier(basis);
}

std::wstring FormatLength(double value, int unit, LengthBasis basis) {
    // For example, 25.4 with UNIT_INCH gives 25.4 / 25.4 = 1, shown as "1.00 inch".
    const double shown = basis == LengthBasis::Pixels ? value : value / UnitLength(unit);
    return Fixed(shown) + L" " + LengthUnitName(unit, basis);
}

std::wstring FormatArea(double value, int unit, LengthBasis basis) {
    const double side = basis == LengthBasis::Pixels ? 1 : UnitLength(unit);
    // For example, 400 mm² in centimetres gives 400 / (10 × 10) = 4, shown as "4.00 cm²".
    return Fixed(value / (side * side)) + L" " + AreaUnitName(unit, basis);
}

std::wstring FormatGroupedCount(unsigned long long value) {
    std::wstring digits = std::to_wstring(value);
    // Inserts from the right, every three digits while more than three remain: "1234567" gets a
    // comma at 4, then at 1, giving "1,234,567"; "123" gets none.
    for (size_t i = digits.size(); i > 3; i -= 3)
        digits.insert(i - 3, 1, L',');
    return digits;
}
