#pragma once

#include <optional>
#include <string>

class CImageObject;

// Units of the calibration dialog's list, in list order.
enum CalibrationUnit : int {
    CALIBRATION_MM = 0,
    CALIBRATION_CM = 1,
    CALIBRATION_INCHES = 2,
};

// The length typed into the calibration dialog, in millimetres: the whole text (white space
// around it allowed) must be a positive finite number, converted from the unit; anything else
// ("abc", "12abc", 0, a negative value, an empty text) is no length.
std::optional<float> CalibrationDistance(const std::wstring& text, int unit);
// How the dialog first shows a length: "%0.2f", no unit.
std::wstring FormatCalibrationDistance(float distance);
// A calibration needs a drawn line of positive length; a click without dragging gives none, and
// the dialog is not worth showing then.
bool CanCalibrate(float lineLength);
// Calibrates the image the line was drawn on to `distance` / `lineLength` millimetres per pixel
// (the line measured in the picture's displayed pixels). Refused (false, nothing changes) unless
// the line can calibrate, the distance is positive and the factor finite.
bool ApplyCalibration(CImageObject& image, float lineLength, float distance);
