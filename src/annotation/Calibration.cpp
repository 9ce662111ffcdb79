#include "annotation/Calibration.h"

#include <cmath>
#include <locale>
#include <sstream>

#include "app/VLSetting.h"

float CalibrationDistance(const std::wstring& text, int unit) {
    // The decimal point is always '.', whatever the user's locale, as the dialog formats it.
    std::wistringstream stream(text);
    stream.imbue(std::locale::classic());
    double value = 0;
    if (!(stream >> value))
        value = 0;
    if (unit == CALIBRATION_CM)
        value *= 10;
    else if (unit == CALIBRATION_INCHES)
        value *= 2.54 * 10;
    return static_cast<float>(value);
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

bool ApplyCalibration(CVLSetting& settings, float lineLength, float distance) {
    if (!CanCalibrate(lineLength))
        return false;
    const float factor = distance / lineLength;
    if (!std::isfinite(factor))
        return false;
    return settings.SetCalibration(factor, factor);
}
