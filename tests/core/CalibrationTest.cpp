#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "AnnotationTestSupport.h"
#include "TestFolder.h"
#include "annotation/Calibration.h"
#include "annotation/MCalibrateObject.h"
#include "annotation/MDistanceObject.h"
#include "imaging/DCMImageObject.h"

TEST(Calibration, TypedLengthMustBeAPositiveNumber) {
    struct Case {
        const wchar_t* text;
        int unit;
        float millimetres; // 0: refused
    } cases[] = {
        {L"50", CALIBRATION_MM, 50},
        {L"5", CALIBRATION_CM, 50},
        {L"1.9685", CALIBRATION_INCHES, 49.9999f},
        {L" 7.5 ", CALIBRATION_MM, 7.5f},
        {L"1e2", CALIBRATION_MM, 100},
        {L"200.00", 7, 200}, // an unknown unit keeps millimetres
        {L"12abc", CALIBRATION_MM, 0},
        {L"abc", CALIBRATION_MM, 0},
        {L"", CALIBRATION_CM, 0},
        {L"0", CALIBRATION_MM, 0},
        {L"0.000", CALIBRATION_CM, 0},
        {L"-5", CALIBRATION_MM, 0},
        {L"1e400", CALIBRATION_MM, 0},
    };
    for (const auto& c : cases) {
        const auto distance = CalibrationDistance(c.text, c.unit);
        if (c.millimetres == 0) {
            EXPECT_FALSE(distance.has_value()) << c.text;
        } else {
            ASSERT_TRUE(distance.has_value()) << c.text;
            EXPECT_NEAR(*distance, c.millimetres, 1e-3) << c.text;
        }
    }
}

TEST(Calibration, InitialTextReadsBackAsTheLength) {
    EXPECT_EQ(FormatCalibrationDistance(200), L"200.00");
    EXPECT_EQ(FormatCalibrationDistance(141.4213f), L"141.42");
    EXPECT_NEAR(*CalibrationDistance(FormatCalibrationDistance(141.4213f), CALIBRATION_MM), 141.42f, 1e-4);
}

TEST(Calibration, FactorIsDistanceOverLineLengthAndRefusalsChangeNothing) {
    CTestFolder folder;
    auto image = MakeSpacedImage(folder, "");
    ASSERT_TRUE(image);
    struct Case {
        float line, distance;
        bool applied;
        float factor; // in force afterwards; 0 for none
    } cases[] = {
        {200, 50, true, 0.25f},
        {200, 200, true, 1.0f}, // OK without touching the dialog
        {100, 30, true, 0.3f},
        {200, 0, false, 0.3f}, // no length: the earlier calibration stays
        {200, -10, false, 0.3f},
        {200, std::numeric_limits<float>::quiet_NaN(), false, 0.3f},
        {200, std::numeric_limits<float>::infinity(), false, 0.3f},
        // A click without dragging must not give an infinite factor.
        {0, 50, false, 0.3f},
        {1e-40f, 50, false, 0.3f}, // so short the factor would overflow
        {-3, 50, false, 0.3f},
        {std::numeric_limits<float>::quiet_NaN(), 50, false, 0.3f},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ApplyCalibration(*image, c.line, c.distance), c.applied) << c.line << " " << c.distance;
        const MeasureScale scale = image->GetMeasureScale();
        EXPECT_EQ(scale.basis, LengthBasis::Calibrated);
        EXPECT_FLOAT_EQ(scale.x, c.factor) << c.line << " " << c.distance;
        EXPECT_FLOAT_EQ(scale.y, c.factor) << c.line << " " << c.distance;
    }
    EXPECT_FALSE(CanCalibrate(0));
    EXPECT_TRUE(CanCalibrate(0.5f));

    image->ResetCalibration();
    EXPECT_FALSE(image->IsCalibrated());
    EXPECT_EQ(image->GetMeasureScale().basis, LengthBasis::Pixels);
}

TEST(Calibration, DrawnLineCalibratesTheImagesMeasurements) {
    CTestFolder folder;
    auto image = MakeSpacedImage(folder, "0.5\\0.5");
    ASSERT_TRUE(image);
    auto distance = std::make_shared<CMDistanceObject>();
    image->AddAnnotation(distance);
    DrawByMouse(*distance, {0, 0}, {{400, 0}});
    EXPECT_NEAR(distance->GetMeasure(), 200, 1e-3);
    EXPECT_EQ(distance->GetBasis(), LengthBasis::Millimetres);

    // The calibration tool: a 200-pixel line, 5 cm typed in.
    CMCalibrateObject line;
    DrawByMouse(line, {10, 10}, {{60, 60}, {130, 170}});
    ASSERT_NEAR(line.GetMeasure(), 200, 1e-3);
    ASSERT_TRUE(ApplyCalibration(*image, line.GetMeasure(), *CalibrationDistance(L"5", CALIBRATION_CM)));
    EXPECT_NEAR(distance->GetMeasure(), 100, 1e-3);
    EXPECT_EQ(distance->GetBasis(), LengthBasis::Calibrated);

    // A click with the calibration tool measures nothing and changes nothing.
    CMCalibrateObject click;
    DrawByMouse(click, {3, 3}, {});
    click.UpdateMeasurement();
    EXPECT_EQ(click.GetMeasure(), 0);
    EXPECT_FALSE(ApplyCalibration(*image, click.GetMeasure(), 50));
    EXPECT_NEAR(distance->GetMeasure(), 100, 1e-3);

    // Reset: back to Pixel Spacing.
    image->ResetCalibration();
    EXPECT_NEAR(distance->GetMeasure(), 200, 1e-3);
    EXPECT_EQ(distance->GetBasis(), LengthBasis::Millimetres);
}

TEST(Calibration, FollowsTheImageThroughResizeAndTurns) {
    CTestFolder folder;
    auto image = MakeSpacedImage(folder, "");
    ASSERT_TRUE(image);
    // 0.5 mm per pixel of the 64 x 64 picture; resized to 128 x 64 a pixel is 0.25 mm wide.
    ASSERT_TRUE(image->Calibrate(0.5f));
    image->Resize(128, 64);
    MeasureScale scale = image->GetMeasureScale();
    EXPECT_FLOAT_EQ(scale.x, 0.25f);
    EXPECT_FLOAT_EQ(scale.y, 0.5f);
    ASSERT_TRUE(image->Rotate90(false));
    scale = image->GetMeasureScale();
    EXPECT_FLOAT_EQ(scale.x, 0.5f);
    EXPECT_FLOAT_EQ(scale.y, 0.25f);
    // Calibrating the changed picture is calibrating its pixels as shown.
    ASSERT_TRUE(image->Calibrate(2.0f));
    ASSERT_TRUE(image->RestoreOrientation());
    scale = image->GetMeasureScale();
    // A stored pixel was 2 displayed pixels long along its row and 1 along its column.
    EXPECT_FLOAT_EQ(scale.x, 4.0f);
    EXPECT_FLOAT_EQ(scale.y, 2.0f);
}
