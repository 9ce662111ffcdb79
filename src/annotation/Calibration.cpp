/*
 * Parses and formats calibration lengths in the classic locale, converts them to millimetres and
 * hands the image a millimetres-per-pixel factor, rejecting any length or factor that is not
 * positive and finite.
 */
#include "annotation/Calibration.h"

#include <cmath>
#include <locale>
#include <sstream>

#include "imaging/ImageObject.h"

std::optional<float> CalibrationDistance(const std::wstring& text, int unit) {
    // The decimal point is always '.', whatever the user's locale, as the dialog formats it.
    std::wistringstream stream(text);
    stream.imbue(std::locale::classic());
    double value = 0;
    if (!(stream >> value))
        return std::nullopt;
    // Trailing white space is skipped so that only characters after the number fail the end test:
    // "12 " passes, "12abc" does not.
    stream >> std::ws;
    if (!stream.eof())
        return std::nullopt;
    if (unit == CALIBRATION_CM)
        value *= 10;
    else if (unit == CALIBRATION_INCHES)
        value *= 2.54 * 10;
    const float millimetres = static_cast<float>(value);
    // Checked after narrowing to float, so a value too large for a float, which becomes infinite,
    // is rejected.
    if (!std::isfinite(millimetres) || !(millimetres > 0))
        return std::nullopt;
    return millimetres;
}

std::wstring FormatCalibrationDistance(float distance) {
    std::wostringstream stream;
    stream.imbue(std::locale::classic());
    stream.setf(std::ios::fixed);
    stream.precision(2);
    stream << distance;
    return stream.str();
}

bool CanCalibrate(float lineLength) {
    return std::isfinite(lineLength) && lineLength > 0;
}

bool ApplyCalibration(CImageObject& image, float lineLength, float distance) {
    if (!CanCalibrate(lineLength) || !std::isfinite(distance) || !(distance > 0))
        return false;
    return image.Calibrate(distance / lineLength);
}
