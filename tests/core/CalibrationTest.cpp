#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "AnnotationTestSupport.h"
#include "TestFolder.h"
#include "annotation/Calibration.h"
#include "annotation/MCalibrateObject.h"
#include "annotation/MDistanceObject.h"
#include "app/VLSetting.h"
#include "imaging/DCMImageObject.h"

namespace {

class Calibration : public ::testing::Test {
protected:
    void SetUp() override { GetSettings()->ResetCalibration(); }
    void TearDown() override { GetSettings()->ResetCalibration(); }
};

} // namespace

TEST_F(Calibration, TypedLengthInMillimetres) {
    struct Case {
        const wchar_t* text;
        int unit;
        float millimetres;
    } cases[] = {
        {L"50", CALIBRATION_MM, 50},
        {L"5", CALIBRATION_CM, 50},
        {L"1.9685", CALIBRATION_INCHES, 49.9999f},
        {L" 7.5", CALIBRATION_MM, 7.5f},
        {L"12abc", CALIBRATION_MM, 12},
        {L"abc", CALIBRATION_MM, 0},
        {L"", CALIBRATION_CM, 0},
        {L"1e2", CALIBRATION_MM, 100},
        {L"200.00", 7, 200}, // an unknown unit keeps millimetres
    };
    for (const auto& c : cases)
        EXPECT_NEAR(CalibrationDistance(c.text, c.unit), c.millimetres, 1e-3) << c.text;
}

TEST_F(Calibration, InitialTextReadsBackAsTheLength) {
    EXPECT_EQ(FormatCalibrationDistance(200), L"200.00");
    EXPECT_EQ(FormatCalibrationDistance(141.4213f), L"141.42");
    EXPECT_EQ(FormatCalibrationDistance(0), L"0.00");
    EXPECT_NEAR(CalibrationDistance(FormatCalibrationDistance(141.4213f), CALIBRATION_MM), 141.42f, 1e-4);
}

TEST_F(Calibration, FactorIsDistanceOverLineLength) {
    auto settings = GetSettings();
    struct Case {
        float line, distance;
        bool applied;
        float factor; // in force afterwards
    } cases[] = {
        {200, 50, true, 0.25f},
        {200, 200, true, 1.0f}, // OK without touching the dialog
        {200, 0, true, 0.0f},   // a non-number entry: every measurement becomes 0
        {100, 30, true, 0.3f},
        // A click without dragging must not give an infinite factor: the earlier one stays.
        {0, 50, false, 0.3f},
        {1e-40f, 50, false, 0.3f}, // so short the factor would overflow
        {-3, 50, false, 0.3f},
        {std::numeric_limits<float>::quiet_NaN(), 50, false, 0.3f},
        {200, std::numeric_limits<float>::infinity(), false, 0.3f},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ApplyCalibration(*settings, c.line, c.distance), c.applied) << c.line << " " << c.distance;
        EXPECT_TRUE(settings->IsCalibrated());
        EXPECT_FLOAT_EQ(settings->GetCalibrationX(), c.factor) << c.line << " " << c.distance;
        EXPECT_FLOAT_EQ(settings->GetCalibrationY(), c.factor) << c.line << " " << c.distance;
    }
    EXPECT_FALSE(CanCalibrate(0));
    EXPECT_TRUE(CanCalibrate(0.5f));
}

TEST_F(Calibration, DrawnLineCalibratesEveryMeasurement) {
    CTestFolder folder;
    auto image = MakeSpacedImage(folder, "0.5\\0.5");
    ASSERT_TRUE(image);
    auto distance = std::make_shared<CMDistanceObject>();
    image->AddAnnotation(distance);
    DrawByMouse(*distance, {0, 0}, {{400, 0}});
    EXPECT_NEAR(distance->GetMeasure(), 200, 1e-3);

    // The calibration tool: a 200-pixel line, 5 cm typed in.
    CMCalibrateObject line;
    DrawByMouse(line, {10, 10}, {{60, 60}, {130, 170}});
    ASSERT_NEAR(line.GetMeasure(), 200, 1e-3);
    ASSERT_TRUE(
        ApplyCalibration(*GetSettings(), line.GetMeasure(), CalibrationDistance(L"5", CALIBRATION_CM)));
    image->ResetAnnotationMeasures();
    EXPECT_NEAR(distance->GetMeasure(), 100, 1e-3);

    // A click with the calibration tool measures nothing and changes nothing.
    CMCalibrateObject click;
    DrawByMouse(click, {3, 3}, {});
    click.UpdateMeasurement();
    EXPECT_EQ(click.GetMeasure(), 0);
    EXPECT_FALSE(ApplyCalibration(*GetSettings(), click.GetMeasure(), 50));
    image->ResetAnnotationMeasures();
    EXPECT_NEAR(distance->GetMeasure(), 100, 1e-3);
}
