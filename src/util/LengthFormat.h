#pragma once

#include <string>

// Measurement units of the settings; the length formatter converts millimetres into them.
enum LengthUnit : int {
    UNIT_CENTIMETER = 0,
    UNIT_MILLIMETER = 1,
    UNIT_INCH = 2,
};

// What a measured value counts: image pixels (no spacing known), millimetres from Pixel Spacing,
// millimetres at the detector (only Imager Pixel Spacing known) or millimetres from a calibration.
enum class LengthBasis {
    Pixels,
    Millimetres,
    Detector,
    Calibrated,
};

// The length (millimetres) in the unit with two decimals and the unit name: "25.40 mm",
// "2.54 cm", "1.00 inch". Any unit code other than centimetres or inches means millimetres.
// Pixels are never converted ("12.00 px"); the detector and calibrated bases say so after the
// unit ("25.40 mm (detector)", "25.40 mm (calibrated)").
std::wstring FormatLength(double value, int unit, LengthBasis basis = LengthBasis::Millimetres);
// An area (square millimetres, or square pixels) the same way: "400.00 mm²", "4.00 cm²", "9.00 px²".
std::wstring FormatArea(double value, int unit, LengthBasis basis = LengthBasis::Millimetres);
// The same number as FormatLength without the unit name.
std::wstring FormatLengthNumber(double millimeters, int unit);
// The unit names alone, with their qualifier: "mm", "px", "cm (calibrated)", "mm² (detector)".
std::wstring LengthUnitName(int unit, LengthBasis basis);
std::wstring AreaUnitName(int unit, LengthBasis basis);

// A count with its thousands grouped by commas: "8,320".
std::wstring FormatGroupedCount(unsigned long long value);
