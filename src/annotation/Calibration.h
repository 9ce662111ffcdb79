#pragma once

#include <string>

class CVLSetting;

// Units of the calibration dialog's list, in list order.
enum CalibrationUnit : int {
    CALIBRATION_MM = 0,
    CALIBRATION_CM = 1,
    CALIBRATION_INCHES = 2,
};

// The length typed into the calibration dialog, in millimetres: the text is read as a number
// (text that does not start with one gives 0) and converted from the unit.
float CalibrationDistance(const std::wstring& text, int unit);
// How the dialog first shows a length: "%0.2f", no unit.
std::wstring FormatCalibrationDistance(float distance);
// A calibration needs a drawn line of positive length; a click without dragging gives none, and
// the dialog is not worth showing then.
bool CanCalibrate(float lineLength);
// Stores `distance` / `lineLength` millimetres per pixel as the session's calibration. Refused
// (false, nothing changes) for a line that cannot calibrate or a factor that is not finite.
bool ApplyCalibration(CVLSetting& settings, float lineLength, float distance);
