/*
 * Reads a DICOM time by fixed positions into hour, minute and second, and formats them with a
 * separator.
 */
#include "util/VLTime.h"

#include "util/IntField.h"

namespace {

std::wstring TwoDigits(int value) {
    // Pads only the values 0 to 9, so 5 becomes "05"; other values are written as they are.
    return (value >= 0 && value < 10 ? L"0" : L"") + std::to_wstring(value);
}

} // namespace

CVLTime::CVLTime(const std::wstring& dicomTime) {
    if (dicomTime.empty())
        return;
    hour = ReadIntField(dicomTime, 0, 2);
    minute = ReadIntField(dicomTime, 2, 2);
    second = ReadIntField(dicomTime, 4, 2);
}

std::wstring CVLTime::Format(const std::wstring& separator) const {
    // The hour is not padded.
    return std::to_wstring(hour) + separator + TwoDigits(minute) + separator + TwoDigits(second);
}
