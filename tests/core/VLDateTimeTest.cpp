/*
 * Checks that CVLDate and CVLTime read their fields from fixed character positions (YYYYMMDD and
 * HHMMSS), so missing or non-numeric positions yield 0, and that Format turns only plausible
 * values into text.
 */
#include <gtest/gtest.h>

#include <string>

#include "util/VLDate.h"
#include "util/VLTime.h"

namespace {

TEST(VLDate, ReadsFieldsByPosition) {
    const struct {
        const wchar_t* text;
        int year, month, day;
    } cases[] = {
        {L"20130305", 2013, 3, 5},
        {L"", 0, 1, 0},
        {L"2013.03.05", 2013, 0, 3}, // the old dotted form: month reads ".0"
        {L"20130305+0100", 2013, 3, 5},
        {L"201303", 2013, 3, 0}, // missing positions read as 0
        {L"20", 20, 0, 0},
    };
    // Streaming the input text into each expectation names the failing case in the test output.
    for (const auto& c : cases) {
        const CVLDate date(c.text);
        EXPECT_EQ(date.year, c.year) << c.text;
        EXPECT_EQ(date.month, c.month) << c.text;
        EXPECT_EQ(date.day, c.day) << c.text;
    }
}

// Format spells the month in full and puts the separator between day, month and year. A zero year
// or day, or a month of 0 or 13, gives an empty string.
TEST(VLDate, FormatsOnlyPlausibleDates) {
    const struct {
        const wchar_t* text;
        const wchar_t* separator;
        const wchar_t* formatted;
    } cases[] = {
        {L"20130305", L"-", L"5-March-2013"},
        {L"19991231", L" / ", L"31 / December / 1999"},
        {L"20000101", L"-", L"1-January-2000"},
        {L"", L"-", L""},
        {L"20131305", L"-", L""},
        {L"20130005", L"-", L""},
        {L"2013.03.05", L"-", L""},
        {L"00000305", L"-", L""},
        {L"20130300", L"-", L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CVLDate(c.text).Format(c.separator), c.formatted) << c.text;
}

// Digits past the seconds, such as the fraction in "093005.123456", are ignored.
TEST(VLTime, ReadsAndFormatsByPosition) {
    const struct {
        const wchar_t* text;
        int hour, minute, second;
        const wchar_t* formatted;
    } cases[] = {
        {L"093005.123456", 9, 30, 5, L"9:30:05"},
        {L"0930", 9, 30, 0, L"9:30:00"},
        {L"", 0, 0, 0, L"0:00:00"},
        {L"235959", 23, 59, 59, L"23:59:59"},
        {L"090507", 9, 5, 7, L"9:05:07"},
        {L"7", 7, 0, 0, L"7:00:00"},
        {L"12:30:45", 12, 0, 0, L"12:00:00"}, // not DICOM: ":3" and "0:" hold no number
    };
    for (const auto& c : cases) {
        const CVLTime time(c.text);
        EXPECT_EQ(time.hour, c.hour) << c.text;
        EXPECT_EQ(time.minute, c.minute) << c.text;
        EXPECT_EQ(time.second, c.second) << c.text;
        // The hour is not padded, while minutes and seconds always have two digits, as "9:05:07"
        // shows.
        EXPECT_EQ(time.Format(L":"), c.formatted) << c.text;
    }
    // The separator can be any character, placed between the three fields.
    EXPECT_EQ(CVLTime(L"101112").Format(L"."), L"10.11.12");
}

} // namespace
