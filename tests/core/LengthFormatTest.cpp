/*
 * Checks the text the length formatters produce. Parameterised cases convert a millimetre value
 * into the chosen unit and round it to two decimals. One test swaps the global locale for one with
 * decimal commas and checks that the output still uses a point. A table then pairs each length
 * basis with its length text and its area text. FormatLengthNumber gives only the number, while
 * FormatLength, FormatArea and the unit-name functions add the unit and any basis suffix after it.
 */
#include <gtest/gtest.h>
#include <locale>

#include "CaseName.h"
#include "util/LengthFormat.h"

namespace {
// One conversion: a value in millimetres, a unit code, the expected bare number and the expected
// full text, which also names the case through CaseName.
struct LengthCase {
    double millimeters;
    int unit;
    const wchar_t* number;
    const wchar_t* text;
};
} // namespace

class FormatLengthTest : public testing::TestWithParam<LengthCase> {};

TEST_P(FormatLengthTest, ConvertsAndRoundsToTwoDecimals) {
    const LengthCase& c = GetParam();
    EXPECT_EQ(FormatLengthNumber(c.millimeters, c.unit), c.number);
    EXPECT_EQ(FormatLength(c.millimeters, c.unit), c.text);
}

// The float 25.4f widens to about 25.3999996, which still rounds to 1.00 inch; -3.456 rounds to
// -3.46, and 123456.789 keeps every integer digit before its two decimals.
INSTANTIATE_TEST_SUITE_P(
    LengthFormat, FormatLengthTest,
    testing::Values(LengthCase{25.4, UNIT_INCH, L"1.00", L"1.00 inch"},
                    LengthCase{25.4, UNIT_CENTIMETER, L"2.54", L"2.54 cm"},
                    LengthCase{25.4, UNIT_MILLIMETER, L"25.40", L"25.40 mm"},
                    LengthCase{25.4f, UNIT_INCH, L"1.00", L"1.00 inch"}, // a float length on its way in
                    LengthCase{12.5, UNIT_MILLIMETER, L"12.50", L"12.50 mm"},
                    LengthCase{12.5, UNIT_CENTIMETER, L"1.25", L"1.25 cm"},
                    LengthCase{0, UNIT_MILLIMETER, L"0.00", L"0.00 mm"},
                    LengthCase{-3.456, UNIT_MILLIMETER, L"-3.46", L"-3.46 mm"},
                    LengthCase{123456.789, UNIT_MILLIMETER, L"123456.79", L"123456.79 mm"},
                    // Unknown unit codes are millimetres.
                    LengthCase{7, 5, L"7.00", L"7.00 mm"}, LengthCase{7, -1, L"7.00", L"7.00 mm"}),
    [](const testing::TestParamInfo<LengthCase>& info) { return CaseName(info.index, info.param.text); });

namespace {
// A locale that writes decimal commas, as many users' locales do.
class CCommaPunctuation : public std::numpunct<wchar_t> {
protected:
    wchar_t do_decimal_point() const override { return L','; }
};
} // namespace

TEST(LengthFormat, UsesADecimalPointWhateverTheLocale) {
    // std::locale::global returns the locale it replaces, and that locale is put back before the
    // check, so later tests never run under the comma locale even when this expectation fails.
    const std::locale previous =
        std::locale::global(std::locale(std::locale::classic(), new CCommaPunctuation));
    const std::wstring text = FormatLength(1.5, UNIT_MILLIMETER);
    std::locale::global(previous);
    EXPECT_EQ(text, L"1.50 mm");
}

// Areas divide by the square of the unit's size in millimetres: 250 gives 2.50 cm² (250 / 100) and
// 645.16 gives 1.00 inch² (645.16 / 25.4²). Pixel values keep their number whatever the unit,
// while detector and calibrated values convert like millimetres and carry their basis after the
// unit.
TEST(LengthFormat, SaysWhatTheValueCounts) {
    struct Case {
        double value;
        int unit;
        LengthBasis basis;
        const wchar_t* length;
        const wchar_t* area;
    } cases[] = {
        {25.4, UNIT_MILLIMETER, LengthBasis::Millimetres, L"25.40 mm", L"25.40 mm\u00B2"},
        {250, UNIT_CENTIMETER, LengthBasis::Millimetres, L"25.00 cm", L"2.50 cm\u00B2"},
        {645.16, UNIT_INCH, LengthBasis::Millimetres, L"25.40 inch", L"1.00 inch\u00B2"},
        {40, UNIT_CENTIMETER, LengthBasis::Pixels, L"40.00 px", L"40.00 px\u00B2"}, // never converted
        {4, UNIT_MILLIMETER, LengthBasis::Detector, L"4.00 mm (detector)", L"4.00 mm\u00B2 (detector)"},
        {40, UNIT_CENTIMETER, LengthBasis::Calibrated, L"4.00 cm (calibrated)",
         L"0.40 cm\u00B2 (calibrated)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatLength(c.value, c.unit, c.basis), c.length);
        EXPECT_EQ(FormatArea(c.value, c.unit, c.basis), c.area);
    }
    EXPECT_EQ(LengthUnitName(UNIT_MILLIMETER, LengthBasis::Calibrated), L"mm (calibrated)");
    EXPECT_EQ(AreaUnitName(UNIT_MILLIMETER, LengthBasis::Pixels), L"px\u00B2");
}
