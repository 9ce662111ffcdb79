/*
 * Tests the annotation shapes (rectangle, ellipse, distance line, calibration line, angle) as the
 * rest of the program drives them. The checks cover default state, measurement from an image's
 * pixel spacing or calibration, hit codes and cursors, handle order, drawing through a recording
 * graphics facade, and mouse tracking. The helpers feed each test: Make builds a shape of a Kind
 * with bounds stored exactly as given, ExpectRect compares edges within a tolerance, and Replay
 * runs BeginTrack, Track per move, then EndTrack. Measurement cases must add the annotation to an
 * image before UpdateMeasurement, or pixels count as 1 mm.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AnnotationTestSupport.h"
#include "TestFolder.h"
#include "annotation/MAngleObject.h"
#include "annotation/MCalibrateObject.h"
#include "annotation/MDistanceObject.h"
#include "annotation/MEllipseObject.h"
#include "annotation/MRectObject.h"
#include "imaging/DCMImageObject.h"

namespace {

// The rectangle-bounded kinds Make can build; angles are built point by point in the tests below,
// not through Make.
enum Kind { RECT, ELLIPSE, DISTANCE, CALIBRATION };

// Any value other than RECT, ELLIPSE or DISTANCE falls to the default branch and yields a
// calibration line.
std::shared_ptr<CAnnotationObject> Make(Kind kind) {
    switch (kind) {
    case RECT:
        return std::make_shared<CMRectObject>();
    case ELLIPSE:
        return std::make_shared<CMEllipseObject>();
    case DISTANCE:
        return std::make_shared<CMDistanceObject>();
    default:
        return std::make_shared<CMCalibrateObject>();
    }
}

// The bounds go in unchanged, so a rectangle with left > right keeps that order; the "drawn
// backwards" cases rely on this.
std::shared_ptr<CAnnotationObject> Make(Kind kind, RectF r) {
    auto annotation = Make(kind);
    annotation->SetRect(r);
    return annotation;
}

// std::to_string prints six decimals, so failure messages read like "(10.000000, 10.000000,
// 40.000000, 50.000000)".
std::string Describe(const RectF& r) {
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) +
           ", " + std::to_string(r.bottom) + ")";
}

// Each edge is checked on its own within 1e-4, and every failing edge prints the whole actual
// rectangle so a flipped or shifted shape is easy to recognise.
void ExpectRect(const RectF& actual, const RectF& expected, const std::string& what) {
    EXPECT_NEAR(actual.left, expected.left, 1e-4) << what << " got " << Describe(actual);
    EXPECT_NEAR(actual.top, expected.top, 1e-4) << what << " got " << Describe(actual);
    EXPECT_NEAR(actual.right, expected.right, 1e-4) << what << " got " << Describe(actual);
    EXPECT_NEAR(actual.bottom, expected.bottom, 1e-4) << what << " got " << Describe(actual);
}

// Empty fixture: it only groups the tests under one name.
class Annotation : public ::testing::Test {};

} // namespace

// Every kind Make builds must start as an annotation with tag 0, no name, zero measure and area,
// and no hit code. Flip(true) and Rotate90(false) are expected to return false for each of them.
TEST_F(Annotation, NewAnnotationsAreZeroAnnotationObjects) {
    for (Kind kind : {RECT, ELLIPSE, DISTANCE, CALIBRATION}) {
        auto annotation = Make(kind);
        EXPECT_EQ(annotation->GetKind(), KIND_ANNOTATION);
        EXPECT_EQ(annotation->GetTag(), 0);
        EXPECT_TRUE(annotation->GetName().empty());
        EXPECT_EQ(annotation->GetMeasure(), 0);
        EXPECT_EQ(annotation->GetArea(), 0);
        EXPECT_EQ(annotation->GetHitCode(), HIT_NOTHING);
        EXPECT_FALSE(annotation->Flip(true));
        EXPECT_FALSE(annotation->Rotate90(false));
    }
    CMAngleObject angle;
    EXPECT_EQ(angle.GetAngle(), 0);
    // The three point getters are tested as pointers: all must be empty on a new angle, and later
    // tests dereference them only after the points are set.
    EXPECT_FALSE(angle.GetFirstEnd() || angle.GetVertex() || angle.GetSecondEnd());
}

// Worked figures: a 30 × 40 px distance at 0.5 mm is 15 × 20 mm, so 25. With empty spacing or no
// image a pixel counts 1, so 50. A 100 × 50 rectangle has perimeter 300 and area 5000; at "1\\0.5"
// it is 50 × 50 mm, so 200 and 2500. The ellipse perimeter expected is 2π√((50² + 25²)/2) =
// 2π√1562.5, and its area is π·50·25. At 0.5 mm the perimeter halves and the area quarters.
TEST_F(Annotation, MeasuresInMillimetresFromPixelSpacing) {
    CTestFolder folder;
    struct Case {
        const char* what;
        Kind kind;
        RectF bounds;
        const char* spacing; // Pixel Spacing of the image; nullptr: not on an image
        float measure;
        float area;
    } cases[] = {
        {"distance at 0.5 mm", DISTANCE, {10, 10, 40, 50}, "0.5\\0.5", 25.0f, 0},
        // Rows 1 mm apart, columns 0.5 mm: 30 px across count 15 mm, 40 px down 40 mm.
        {"distance at 1\\0.5", DISTANCE, {10, 10, 40, 50}, "1\\0.5", std::sqrt(15.0f * 15 + 40.0f * 40), 0},
        {"distance drawn backwards",
         DISTANCE,
         {40, 50, 10, 10},
         "1\\0.5",
         std::sqrt(15.0f * 15 + 40.0f * 40),
         0},
        {"distance without spacing", DISTANCE, {10, 10, 40, 50}, "", 50, 0},
        {"distance on no image", DISTANCE, {10, 10, 40, 50}, nullptr, 50, 0},
        {"rectangle", RECT, {0, 0, 100, 50}, "", 300, 5000},
        {"rectangle drawn backwards", RECT, {100, 50, 0, 0}, "", 300, 5000},
        {"rectangle at 1\\0.5", RECT, {0, 0, 100, 50}, "1\\0.5", 200, 2500},
        {"ellipse", ELLIPSE, {0, 0, 100, 50}, "", 2 * 3.14159274f * std::sqrt(1562.5f), 3.14159274f * 1250},
        {"ellipse drawn backwards",
         ELLIPSE,
         {100, 50, 0, 0},
         "",
         2 * 3.14159274f * std::sqrt(1562.5f),
         3.14159274f * 1250},
        {"ellipse at 0.5 mm",
         ELLIPSE,
         {0, 0, 100, 50},
         "0.5\\0.5",
         3.14159274f * std::sqrt(1562.5f),
         3.14159274f * 1250 / 4},
        {"calibration line ignores spacing", CALIBRATION, {0, 0, 30, 40}, "0.5\\0.5", 50, 0},
        {"zero-size rectangle", RECT, {5, 5, 5, 5}, "0.5\\0.5", 0, 0},
    };
    // Each case gets a fresh annotation. A non-null spacing, even "", attaches it to a new image,
    // and the back-pointer is checked. An empty string therefore differs from nullptr, which
    // leaves the annotation on no image, yet both are expected to count pixels.
    for (const auto& c : cases) {
        auto annotation = Make(c.kind, c.bounds);
        std::shared_ptr<CDCMImageObject> image;
        if (c.spacing) {
            image = MakeSpacedImage(folder, c.spacing);
            ASSERT_TRUE(image) << c.what;
            image->AddAnnotation(annotation);
            ASSERT_EQ(annotation->GetImage(), image.get());
        }
        // Measured after attaching so the image's spacing is used. The area tolerance is looser
        // (1e-2) because areas run into the thousands, e.g. 3926.99.
        annotation->UpdateMeasurement();
        EXPECT_NEAR(annotation->GetMeasure(), c.measure, 1e-3) << c.what;
        EXPECT_NEAR(annotation->GetArea(), c.area, 1e-2) << c.what;
    }
}

// Worked figures: √(15² + 40²) = √1825 ≈ 42.72, 2π√1562.5 ≈ 248.36, and π·1250 ≈ 3926.99. The
// 0.005 tolerance pins them to two decimals.
TEST_F(Annotation, EdgeCaseFiguresMatch) {
    // The figures quoted for users: 42.72 mm, 248.36 and 3926.99.
    auto distance = Make(DISTANCE, {10, 10, 40, 50});
    CTestFolder folder;
    auto image = MakeSpacedImage(folder, "1\\0.5");
    ASSERT_TRUE(image);
    image->AddAnnotation(distance);
    distance->UpdateMeasurement();
    EXPECT_NEAR(distance->GetMeasure(), 42.72f, 0.005f);
    auto ellipse = Make(ELLIPSE, {0, 0, 100, 50});
    ellipse->UpdateMeasurement();
    EXPECT_NEAR(ellipse->GetMeasure(), 248.36f, 0.005f);
    EXPECT_NEAR(ellipse->GetArea(), 3926.99f, 0.005f);
}

// A 400 px line at 0.5 mm reads 200 after ResetAnnotationMeasures. Calibrate(0.25) must then
// remeasure every attached annotation: the distance becomes 400 × 0.25 = 100 on a Calibrated
// basis. The calibration line still counts 400 pixels, and the angle stays 90 because angles do
// not depend on scale.
TEST_F(Annotation, CalibrationReplacesPixelSpacingButNotAngles) {
    CTestFolder folder;
    auto image = MakeSpacedImage(folder, "0.5\\0.5");
    ASSERT_TRUE(image);
    auto distance = Make(DISTANCE, {0, 0, 400, 0});
    auto line = Make(CALIBRATION, {0, 0, 400, 0});
    auto angle = std::make_shared<CMAngleObject>();
    angle->SetFirstEnd({0, 0});
    angle->SetVertex({10, 0});
    angle->SetSecondEnd({10, 10});
    image->AddAnnotation(distance);
    image->AddAnnotation(line);
    image->AddAnnotation(angle);
    image->ResetAnnotationMeasures();
    // ResetAnnotationMeasures is expected to measure the image's annotations without a separate
    // UpdateMeasurement on each.
    EXPECT_NEAR(distance->GetMeasure(), 200, 1e-3);

    ASSERT_TRUE(image->Calibrate(0.25f));
    // The image measures its annotations again.
    EXPECT_NEAR(distance->GetMeasure(), 100, 1e-3);
    EXPECT_EQ(distance->GetBasis(), LengthBasis::Calibrated);
    EXPECT_NEAR(line->GetMeasure(), 400, 1e-3);
    EXPECT_NEAR(angle->GetAngle(), 90, 1e-3);
    EXPECT_FLOAT_EQ(distance->GetMeasureSpacing().x, 0.25f);
    EXPECT_FLOAT_EQ(distance->GetMeasureSpacing().y, 0.25f);
}

// The first arm is always vertex → (0, 0) = (−10, 0). Second arms (0, 10) and (0, −10) both give
// 90, so the sign is dropped. (10, 0) gives 180, (−10, 0) gives 0, (10, 10) gives 135 and (−10,
// 10) gives 45.
TEST_F(Annotation, AngleBetweenArmsIsUnsignedDegrees) {
    struct Case {
        Point first, vertex, second;
        float degrees;
    } cases[] = {
        {{0, 0}, {10, 0}, {10, 10}, 90},  {{0, 0}, {10, 0}, {20, 0}, 180},  {{0, 0}, {10, 0}, {0, 0}, 0},
        {{0, 0}, {10, 0}, {10, -10}, 90}, {{0, 0}, {10, 0}, {20, 10}, 135}, {{0, 0}, {10, 0}, {0, 10}, 45},
    };
    for (const auto& c : cases) {
        CMAngleObject angle;
        angle.SetFirstEnd(c.first);
        angle.SetVertex(c.vertex);
        angle.SetSecondEnd(c.second);
        angle.UpdateMeasurement();
        EXPECT_NEAR(angle.GetAngle(), c.degrees, 1e-3) << c.second.x << "," << c.second.y;
    }
}

// The angle is measured as points arrive. With one point there is one handle and no arm. With two
// points the angle reads 0, there are two handles and the arm is hittable. The third point gives
// 90 and three handles.
TEST_F(Annotation, AngleBuiltClickByClick) {
    CMAngleObject angle;
    std::vector<Point> handles;
    angle.SetFirstEnd({0, 0});
    angle.UpdateMeasurement();
    angle.GetHandles(handles);
    EXPECT_EQ(handles.size(), 1u);
    // (0.5, 0.5) is off the point itself but within the handle's reach, so the handle is hit.
    EXPECT_EQ(angle.HitTest({0.5f, 0.5f}), HIT_FIRST_END);
    // One point is no line: nothing else is on it.
    EXPECT_EQ(angle.HitTest({5, 0}), HIT_NOTHING);

    angle.SetVertex({10, 0});
    angle.UpdateMeasurement();
    EXPECT_EQ(angle.GetAngle(), 0);
    angle.GetHandles(handles);
    ASSERT_EQ(handles.size(), 2u);
    EXPECT_FLOAT_EQ(handles[1].x, 10);
    // (10, 1) is a pixel from the vertex and hits its handle; (5, 0.1) lies on the first arm and
    // hits the body.
    EXPECT_EQ(angle.HitTest({10, 1}), HIT_VERTEX);
    EXPECT_EQ(angle.HitTest({5, 0.1f}), HIT_BODY);

    angle.SetSecondEnd({10, 10});
    angle.UpdateMeasurement();
    EXPECT_NEAR(angle.GetAngle(), 90, 1e-3);
    angle.GetHandles(handles);
    EXPECT_EQ(handles.size(), 3u);
    // The bounds are not used.
    EXPECT_EQ(angle.GetBounds().right, 0);
}

// The expected values are not Euclidean distances. For (25, 31) the offset from a is (15, 21), and
// |15/30 − 21/40| = 0.025. For nearly vertical or horizontal lines only the offset from a's x or y
// counts: 0.09 and 2 rather than 0.065 and 1.975 against the slanted line. Points on the extension
// give 0.
TEST_F(Annotation, LineCloseness) {
    struct Case {
        Point p, a, b;
        float closeness;
    } cases[] = {
        {{25, 30}, {10, 10}, {40, 50}, 0},             // on the line
        {{25, 31}, {10, 10}, {40, 50}, 0.025f},        // 15/30 - 21/40
        {{55, 70}, {10, 10}, {40, 50}, 0},             // on its extension
        {{10.09f, 50}, {10, 0}, {10.05f, 100}, 0.09f}, // nearly vertical: horizontal offset only
        {{10.11f, 50}, {10, 0}, {10.05f, 100}, 0.11f},
        {{50, 12}, {0, 10}, {100, 10.05f}, 2}, // nearly horizontal: vertical offset only
        {{3, 3}, {0, 0}, {0, 0}, 3},           // a point: the horizontal offset
    };
    for (const auto& c : cases)
        EXPECT_NEAR(CAnnotationObject::LineCloseness(c.p, c.a, c.b), c.closeness, 1e-4)
            << c.p.x << "," << c.p.y;
}

// IsOnObject with tolerance 2 is expected to return 2 for a hit and 0 otherwise. Only the
// rectangle's interior counts, so edges, corners and a zero-size box give 0. An ellipse is tested
// by its bounding box, so (1, 1) counts. A distance is limited to its segment, since (55, 70) on
// the extension misses, yet an angle with two points accepts x = −50 beyond its first end.
TEST_F(Annotation, OnObjectTests) {
    struct Case {
        const char* what;
        std::function<std::shared_ptr<CAnnotationObject>()> make;
        Point p;
        int expected;
    } cases[] = {
        {"inside rectangle",
         [] {
             return Make(RECT, {0, 0, 100, 50});
         },
         {50, 25},
         2},
        {"inside backwards rectangle",
         [] {
             return Make(RECT, {100, 50, 0, 0});
         },
         {50, 25},
         2},
        {"rectangle edge",
         [] {
             return Make(RECT, {0, 0, 100, 50});
         },
         {0, 25},
         0},
        {"rectangle corner",
         [] {
             return Make(RECT, {0, 0, 100, 50});
         },
         {100, 50},
         0},
        {"outside rectangle",
         [] {
             return Make(RECT, {0, 0, 100, 50});
         },
         {101, 25},
         0},
        {"zero-size rectangle",
         [] {
             return Make(RECT, {5, 5, 5, 5});
         },
         {5, 5},
         0},
        {"ellipse corner counts",
         [] {
             return Make(ELLIPSE, {0, 0, 100, 50});
         },
         {1, 1},
         2},
        {"on distance",
         [] {
             return Make(DISTANCE, {10, 10, 40, 50});
         },
         {25, 30},
         2},
        {"distance end point",
         [] {
             return Make(DISTANCE, {10, 10, 40, 50});
         },
         {10, 10},
         2},
        {"a pixel beside the distance",
         [] {
             return Make(DISTANCE, {10, 10, 40, 50});
         },
         {25, 31},
         2},
        {"off the distance",
         [] {
             return Make(DISTANCE, {10, 10, 40, 50});
         },
         {25, 35},
         0},
        {"distance extension",
         [] {
             return Make(DISTANCE, {10, 10, 40, 50});
         },
         {55, 70},
         0},
        {"vertical line within 0.1",
         [] {
             return Make(CALIBRATION, {10, 0, 10.05f, 100});
         },
         {10.04f, 50},
         2},
        {"beside a vertical line",
         [] {
             return Make(CALIBRATION, {10, 0, 10, 100});
         },
         {10.05f, 50},
         0},
        {"on a horizontal line",
         [] {
             return Make(DISTANCE, {0, 10, 100, 10});
         },
         {50, 10},
         2},
        {"angle arm",
         [] {
             auto angle = std::make_shared<CMAngleObject>();
             angle->SetFirstEnd({0, 0});
             angle->SetVertex({10, 0});
             angle->SetSecondEnd({10, 10});
             return std::static_pointer_cast<CAnnotationObject>(angle);
         },
         {5, 0.2f},
         2},
        {"beside the angle arm",
         [] {
             auto angle = std::make_shared<CMAngleObject>();
             angle->SetFirstEnd({0, 0});
             angle->SetVertex({10, 0});
             angle->SetSecondEnd({10, 10});
             return std::static_pointer_cast<CAnnotationObject>(angle);
         },
         {5, 0.4f},
         0},
        {"far along an angle arm",
         [] {
             auto angle = std::make_shared<CMAngleObject>();
             angle->SetFirstEnd({0, 0});
             angle->SetVertex({10, 0});
             return std::static_pointer_cast<CAnnotationObject>(angle);
         },
         {-50, 0.1f},
         2},
    };
    // Each case builds a fresh object through its lambda, so no state carries over between cases.
    for (const auto& c : cases)
        EXPECT_EQ(c.make()->IsOnObject(c.p, 2.0f), c.expected) << c.what;
}

// The handle reach is under 2 px: (101.9, 50) hits the bottom-right handle, while (102, 50) hits
// nothing. Corners take diagonal cursors, with top-left paired with bottom-right; edge midpoints
// take vertical or horizontal ones. Handles are named by stored coordinates, so on a backwards
// rectangle (0, 0) is bottom-right. A line's first point is top-left and its second is
// bottom-right, whatever their direction.
TEST_F(Annotation, HitCodesAndCursors) {
    auto angle = std::make_shared<CMAngleObject>();
    angle->SetFirstEnd({0, 0});
    angle->SetVertex({10, 0});
    angle->SetSecondEnd({10, 10});
    struct Case {
        const char* what;
        std::shared_ptr<CAnnotationObject> annotation;
        Point p;
        int code;
        CursorId cursor;
    } cases[] = {
        {"top-left", Make(RECT, {0, 0, 100, 50}), {1, 1}, HIT_TOP_LEFT, CURSOR_SIZE_TOPLEFT_BOTTOMRIGHT},
        {"top-right", Make(RECT, {0, 0, 100, 50}), {99, 1}, HIT_TOP_RIGHT, CURSOR_SIZE_TOPRIGHT_BOTTOMLEFT},
        {"bottom-right, outside",
         Make(RECT, {0, 0, 100, 50}),
         {101.9f, 50},
         HIT_BOTTOM_RIGHT,
         CURSOR_SIZE_TOPLEFT_BOTTOMRIGHT},
        {"2 pixels off is too far", Make(RECT, {0, 0, 100, 50}), {102, 50}, HIT_NOTHING, CURSOR_NONE},
        {"bottom-left",
         Make(RECT, {0, 0, 100, 50}),
         {0, 50},
         HIT_BOTTOM_LEFT,
         CURSOR_SIZE_TOPRIGHT_BOTTOMLEFT},
        {"top", Make(RECT, {0, 0, 100, 50}), {50, 0}, HIT_TOP, CURSOR_SIZE_VERTICAL},
        {"right", Make(RECT, {0, 0, 100, 50}), {100, 25}, HIT_RIGHT, CURSOR_SIZE_HORIZONTAL},
        {"bottom", Make(ELLIPSE, {0, 0, 100, 50}), {50, 50}, HIT_BOTTOM, CURSOR_SIZE_VERTICAL},
        {"left", Make(ELLIPSE, {0, 0, 100, 50}), {0, 25}, HIT_LEFT, CURSOR_SIZE_HORIZONTAL},
        {"body", Make(RECT, {0, 0, 100, 50}), {30, 20}, HIT_BODY, CURSOR_MOVE},
        {"edge away from handles", Make(RECT, {0, 0, 100, 50}), {0, 10}, HIT_NOTHING, CURSOR_NONE},
        {"outside", Make(RECT, {0, 0, 100, 50}), {200, 200}, HIT_NOTHING, CURSOR_NONE},
        // Handles are named as stored: drawn from (100, 50) to (0, 0), (0, 0) is (right, bottom).
        {"backwards rectangle",
         Make(RECT, {100, 50, 0, 0}),
         {0, 0},
         HIT_BOTTOM_RIGHT,
         CURSOR_SIZE_TOPLEFT_BOTTOMRIGHT},
        // Overlapping handles are tried in list order.
        {"tiny rectangle",
         Make(RECT, {0, 0, 1, 1}),
         {0.5f, 0.1f},
         HIT_TOP_LEFT,
         CURSOR_SIZE_TOPLEFT_BOTTOMRIGHT},
        {"line start",
         Make(DISTANCE, {10, 10, 40, 50}),
         {10, 10},
         HIT_TOP_LEFT,
         CURSOR_SIZE_TOPLEFT_BOTTOMRIGHT},
        {"line end",
         Make(DISTANCE, {40, 10, 10, 50}),
         {10, 50},
         HIT_BOTTOM_RIGHT,
         CURSOR_SIZE_TOPLEFT_BOTTOMRIGHT},
        {"line body", Make(CALIBRATION, {10, 10, 40, 50}), {25, 30}, HIT_BODY, CURSOR_MOVE},
        {"angle first end", angle, {0, 1}, HIT_FIRST_END, CURSOR_MOVE_POINT},
        {"angle vertex", angle, {11, 0}, HIT_VERTEX, CURSOR_MOVE_POINT},
        {"angle second end", angle, {10, 9}, HIT_SECOND_END, CURSOR_MOVE_POINT},
        {"angle arm", angle, {5, 0}, HIT_BODY, CURSOR_MOVE},
        {"off the angle", angle, {5, 5}, HIT_NOTHING, CURSOR_NONE},
    };
    // All four entry points must agree on each case. detail is preset to 7 so the test shows that
    // HitTestInto resets it to 0.
    for (const auto& c : cases) {
        EXPECT_EQ(c.annotation->HitTestHandles(c.p), c.code) << c.what;
        EXPECT_EQ(c.annotation->HitTest(c.p), c.code) << c.what;
        TrackHit hit;
        hit.detail = 7;
        EXPECT_EQ(c.annotation->HitTestInto(c.p, hit), c.code) << c.what;
        EXPECT_EQ(hit.hitCode, c.code) << c.what;
        EXPECT_EQ(hit.detail, 0) << c.what;
        EXPECT_EQ(c.annotation->QueryCursor(c.p), c.cursor) << c.what;
    }
    // These codes are not produced by any shape here, so their cursors are checked through the
    // static mapping alone.
    EXPECT_EQ(CAnnotationObject::CursorForHitCode(HIT_ROTATE), CURSOR_ROTATE);
    EXPECT_EQ(CAnnotationObject::CursorForHitCode(HIT_MOVE), CURSOR_MOVE);
    EXPECT_EQ(CAnnotationObject::CursorForHitCode(HIT_NO_CHANGE), CURSOR_NONE);
}

// Expected order: the corners clockwise from top-left, then the midpoints of the top, right,
// bottom and left edges. This order decides which overlapping handle wins, as in the
// tiny-rectangle case. A line's two handles keep the stored order, so (40, 50) comes first.
TEST_F(Annotation, HandlesInOrder) {
    std::vector<Point> handles;
    Make(RECT, {0, 0, 100, 50})->GetHandles(handles);
    const std::vector<Point> box = {{0, 0},  {100, 0},  {100, 50}, {0, 50},
                                    {50, 0}, {100, 25}, {50, 50},  {0, 25}};
    ASSERT_EQ(handles.size(), box.size());
    for (size_t i = 0; i < box.size(); ++i) {
        EXPECT_FLOAT_EQ(handles[i].x, box[i].x) << i;
        EXPECT_FLOAT_EQ(handles[i].y, box[i].y) << i;
    }
    Make(DISTANCE, {40, 50, 10, 10})->GetHandles(handles);
    ASSERT_EQ(handles.size(), 2u);
    EXPECT_FLOAT_EQ(handles[0].x, 40);
    EXPECT_FLOAT_EQ(handles[1].y, 10);
}

// Each shape must draw through its own facade operation, tagged with the object's address,
// followed by one "handles" call. That call must carry as many points as GetHandles returns, which
// is one point for the single-point angle here.
TEST_F(Annotation, EachClassDrawsThroughItsOwnOperation) {
    auto recording = MakeRecordingGraphics();
    auto angle = std::make_shared<CMAngleObject>();
    angle->SetFirstEnd({1, 2});
    struct Case {
        std::shared_ptr<CAnnotationObject> annotation;
        const char* operation;
    } cases[] = {{Make(RECT, {0, 0, 10, 10}), "rect"},
                 {Make(ELLIPSE, {0, 0, 10, 10}), "ellipse"},
                 {Make(DISTANCE, {0, 0, 10, 10}), "distance"},
                 {Make(CALIBRATION, {0, 0, 10, 10}), "calibration"},
                 {angle, "angle"}};
    for (const auto& c : cases) {
        recording.calls->clear();
        c.annotation->Draw(recording.graphics);
        c.annotation->DrawHandles(recording.graphics);
        ASSERT_EQ(recording.calls->size(), 2u) << c.operation;
        EXPECT_EQ((*recording.calls)[0].operation, c.operation);
        EXPECT_EQ((*recording.calls)[0].object, static_cast<const void*>(c.annotation.get())) << c.operation;
        EXPECT_EQ((*recording.calls)[1].operation, "handles");
        std::vector<Point> handles;
        c.annotation->GetHandles(handles);
        EXPECT_EQ((*recording.calls)[1].handles.size(), handles.size()) << c.operation;
        // Without a facade nothing happens.
        c.annotation->Draw(nullptr);
        c.annotation->DrawHandles(nullptr);
    }
}

// The backwards rectangle keeps its stored order {100, 50, 0, 0} but measures positive: perimeter
// 300, area 5000. The 30 × 40 distance is on no image, so it reads 50.
TEST_F(Annotation, DrawingByMouseFollowsThePointer) {
    // Rectangle tool: press at (100, 50), drag to (0, 0): stored as drawn, measured positive.
    auto rect = Make(RECT);
    DrawByMouse(*rect, {100, 50}, {{80, 40}, {0, 0}});
    ExpectRect(rect->GetRect(), {100, 50, 0, 0}, "backwards rectangle");
    EXPECT_NEAR(rect->GetMeasure(), 300, 1e-3);
    EXPECT_NEAR(rect->GetArea(), 5000, 1e-3);

    // Distance tool at 1 mm per pixel.
    auto distance = Make(DISTANCE);
    DrawByMouse(*distance, {10, 10}, {{20, 20}, {40, 50}});
    EXPECT_NEAR(distance->GetMeasure(), 50, 1e-4);

    // A click without moving: a zero-size rectangle that measures 0 and is on nothing.
    auto click = Make(RECT);
    DrawByMouse(*click, {7, 8}, {});
    // A click with no movement gives all-equal bounds. The measure is 0 and IsOnObject is 0, yet
    // HitTest still finds the top-left handle, since all eight handles coincide and it is first in
    // the list.
    click->UpdateMeasurement();
    EXPECT_EQ(click->GetMeasure(), 0);
    EXPECT_EQ(click->IsOnObject({7, 8}, 2), 0);
    EXPECT_EQ(click->HitTest({7, 8}), HIT_TOP_LEFT);
}

namespace {

// begin holds the expected BeginTrack result, which these cases give as 0 on a handle, 1 on the
// body and 2 on nothing. end holds the expected bounds after the release.
struct DragCase {
    const char* what;
    Kind kind;
    RectF start;
    Point press;
    unsigned flags;
    std::vector<Point> moves;
    int begin; // BeginTrack's result
    RectF end;
};

// The select and transform states' sequence: begin at the press, follow every movement, end.
RectF Replay(CAnnotationObject& annotation, const DragCase& c, int& begin) {
    // Each event starts with HIT_NOTHING; BeginTrack fills the code in. The release falls at the
    // last move, or at the press when there are no moves.
    TrackEvent press{c.press, c.flags, HIT_NOTHING};
    begin = annotation.BeginTrack(press);
    for (const Point& p : c.moves) {
        TrackEvent move{p, c.flags, HIT_NOTHING};
        annotation.Track(move);
    }
    TrackEvent release{c.moves.empty() ? c.press : c.moves.back(), c.flags, HIT_NOTHING};
    annotation.EndTrack(release);
    return annotation.GetRect();
}

} // namespace

// Worked cases: moving the body from (50, 25) to (60, 40) shifts the box by (10, 15). With Shift,
// the bottom-right corner dragged to (130, 55) keeps 2 : 1 on x: width 130, so height 65. With
// Ctrl, (110, 60) mirrored about (50, 25) gives (−10, −10). A line {10, 10, 40, 50} with its end
// dragged to (70, 60) under Shift scales by 60/30 on x, so 40 × 2 = 80 and the bottom is 90. Steps
// to near-zero width, or to a horizontal line, are refused.
TEST_F(Annotation, DragsMoveAndResize) {
    const RectF box{0, 0, 100, 50};
    const RectF line{10, 10, 40, 50};
    const DragCase cases[] = {
        {"move body", RECT, box, {50, 25}, 0, {{55, 30}, {60, 40}}, 1, {10, 15, 110, 65}},
        {"bottom-right corner", RECT, box, {100, 50}, 0, {{110, 60}, {120, 70}}, 0, {0, 0, 120, 70}},
        {"top-left corner", RECT, box, {0, 0}, 0, {{-10, 5}}, 0, {-10, 5, 100, 50}},
        {"top-right corner", RECT, box, {100, 0}, 0, {{90, -10}}, 0, {0, -10, 90, 50}},
        {"bottom-left corner", ELLIPSE, box, {0, 50}, 0, {{10, 70}}, 0, {10, 0, 100, 70}},
        // Shift keeps 2 : 1, on whichever axis the pointer went further.
        {"shift, wide", RECT, box, {100, 50}, MOUSE_SHIFT, {{130, 55}}, 0, {0, 0, 130, 65}},
        {"shift, tall", RECT, box, {100, 50}, MOUSE_SHIFT, {{110, 80}}, 0, {0, 0, 160, 80}},
        {"shift past the fixed corner", RECT, box, {100, 50}, MOUSE_SHIFT, {{-40, -10}}, 0, {0, 0, -40, -20}},
        // Ctrl: the opposite corner mirrors the pointer about the centre (50, 25).
        {"ctrl corner", RECT, box, {100, 50}, MOUSE_CONTROL, {{110, 60}}, 0, {-10, -10, 110, 60}},
        {"right edge", RECT, box, {100, 25}, 0, {{150, 30}}, 0, {0, 0, 150, 50}},
        {"right edge past the left edge", RECT, box, {100, 25}, 0, {{-20, 25}}, 0, {0, 0, -20, 50}},
        {"ctrl right edge", RECT, box, {100, 25}, MOUSE_CONTROL, {{110, 25}}, 0, {-10, 0, 110, 50}},
        {"ctrl top edge", ELLIPSE, box, {50, 0}, MOUSE_CONTROL, {{50, -10}}, 0, {0, -10, 100, 60}},
        {"left edge", RECT, box, {0, 25}, 0, {{5, 99}}, 0, {5, 0, 100, 50}},
        // A step that would leave no width is refused; the last accepted shape stays.
        {"collapsing corner", RECT, box, {100, 50}, 0, {{120, 70}, {0.0005f, 30}}, 0, {0, 0, 120, 70}},
        {"recovering after a refusal",
         RECT,
         box,
         {100, 50},
         0,
         {{120, 70}, {0, 30}, {50, 30}},
         0,
         {0, 0, 50, 30}},
        {"collapsing edge", RECT, box, {100, 25}, 0, {{130, 25}, {0, 25}}, 0, {0, 0, 130, 50}},
        {"press on nothing", RECT, box, {300, 300}, 0, {{310, 310}}, 2, box},
        {"press on an edge away from handles", RECT, box, {0, 10}, 0, {{10, 20}}, 2, box},
        // Lines: the first point drags as the top-left corner, the second as the bottom-right.
        {"line end", DISTANCE, line, {40, 50}, 0, {{60, 70}}, 0, {10, 10, 60, 70}},
        {"line end with shift keeps the slope",
         DISTANCE,
         line,
         {40, 50},
         MOUSE_SHIFT,
         {{70, 60}},
         0,
         {10, 10, 70, 90}},
        {"line start with ctrl", CALIBRATION, line, {10, 10}, MOUSE_CONTROL, {{0, 0}}, 0, {0, 0, 50, 60}},
        {"line made horizontal is refused", DISTANCE, line, {40, 50}, 0, {{60, 10}}, 0, line},
        {"line moved", DISTANCE, line, {25, 30}, 0, {{26, 30}, {30, 35}}, 1, {15, 15, 45, 55}},
        // No height (or no width): the proportion cannot be kept, so Shift steps are refused.
        {"shift on a horizontal line",
         DISTANCE,
         {10, 10, 40, 10},
         {40, 10},
         MOUSE_SHIFT,
         {{60, 20}},
         0,
         {10, 10, 40, 10}},
        {"no shift on a horizontal line",
         DISTANCE,
         {10, 10, 40, 10},
         {40, 10},
         0,
         {{60, 20}},
         0,
         {10, 10, 60, 20}},
        {"shift on a vertical line",
         CALIBRATION,
         {10, 10, 10, 40},
         {10, 40},
         MOUSE_SHIFT,
         {{20, 60}, {10, 70}},
         0,
         {10, 10, 10, 40}},
        {"shift on a clicked rectangle",
         RECT,
         {5, 5, 5, 5},
         {5, 5},
         MOUSE_SHIFT,
         {{-5, -6}},
         0,
         {5, 5, 5, 5}},
        {"clicked rectangle dragged open", RECT, {5, 5, 5, 5}, {5, 5}, 0, {{-5, -6}}, 0, {-5, -6, 5, 5}},
        {"shift and ctrl on a flat rectangle",
         RECT,
         {0, 0, 100, 0.00005f},
         {100, 0.00005f},
         MOUSE_SHIFT | MOUSE_CONTROL,
         {{120, 30}},
         0,
         {0, 0, 100, 0.00005f}},
    };
    // begin is seeded with −99 so an unset result shows. The isfinite checks catch divisions by a
    // zero width or height in the Shift cases. The hit code must be cleared after EndTrack. For
    // tracked rectangles the area must match the expected bounds' Area().
    for (const auto& c : cases) {
        auto annotation = Make(c.kind, c.start);
        int begin = -99;
        const RectF end = Replay(*annotation, c, begin);
        EXPECT_EQ(begin, c.begin) << c.what;
        ExpectRect(end, c.end, c.what);
        EXPECT_TRUE(std::isfinite(end.left) && std::isfinite(end.top) && std::isfinite(end.right) &&
                    std::isfinite(end.bottom))
            << c.what;
        EXPECT_EQ(annotation->GetHitCode(), HIT_NOTHING) << c.what;
        if (c.kind == RECT && c.begin != 2) {
            // Measurements follow every step and stay positive when the shape is flipped.
            RectF expected = c.end;
            EXPECT_NEAR(annotation->GetArea(), expected.Area(), 1e-2) << c.what;
        }
    }
}

// Every accepted Shift step must keep width / height = 2, including steps past the fixed corner
// where both sides turn negative and the ratio stays 2.
TEST_F(Annotation, ShiftKeepsTheProportionOfEveryAcceptedStep) {
    auto rect = Make(RECT, {0, 0, 100, 50});
    TrackEvent press{{100, 50}, MOUSE_SHIFT, HIT_NOTHING};
    ASSERT_EQ(rect->BeginTrack(press), 0);
    for (Point p : std::vector<Point>{{101, 52}, {140, 51}, {90, 90}, {-30, 10}, {3, -70}}) {
        TrackEvent move{p, MOUSE_SHIFT, HIT_NOTHING};
        rect->Track(move);
        const RectF r = rect->GetRect();
        EXPECT_NEAR(r.Width() / r.Height(), 2.0f, 1e-4) << p.x << "," << p.y;
    }
}

TEST_F(Annotation, TrackEventsCarryTheCodeAndTheMovement) {
    auto rect = Make(RECT, {0, 0, 100, 50});
    TrackEvent press{{99, 49}, 0, HIT_NOTHING};
    // A rectangle is expected to return −1 from AcceptPress, unlike BeginTrack, which grabs the
    // corner.
    EXPECT_EQ(rect->AcceptPress(press), -1);
    EXPECT_EQ(rect->BeginTrack(press), 0);
    // (99, 49) is within reach of the bottom-right handle, and BeginTrack writes that code back
    // into the event.
    EXPECT_EQ(press.hitCode, HIT_BOTTOM_RIGHT);
    TrackEvent move{{110, 60}, 0, HIT_NOTHING};
    EXPECT_EQ(rect->Track(move), 0);
    EXPECT_EQ(move.hitCode, HIT_BOTTOM_RIGHT);
    // Track rewrites the event's point to the movement since the previous event: (110, 60) − (99,
    // 49) = (11, 11), then (115, 61) − (110, 60) = (5, 1).
    EXPECT_FLOAT_EQ(move.point.x, 11);
    EXPECT_FLOAT_EQ(move.point.y, 11);
    TrackEvent next{{115, 61}, 0, HIT_NOTHING};
    rect->Track(next);
    EXPECT_FLOAT_EQ(next.point.x, 5);
    EXPECT_FLOAT_EQ(next.point.y, 1);
    // The corner jumps to the pointer, not to the pointer plus the 1 px press offset: the bounds
    // are {0, 0, 115, 61}, so the perimeter is 2 × (115 + 61) = 352.
    EXPECT_NEAR(rect->GetMeasure(), 2 * (115 + 61), 1e-3);
}

// CancelTrack returns 0 and keeps the box moved by (10, 5). The hit code stays HIT_BODY until
// EndTrack. After EndTrack, Track returns −1 and the box no longer moves.
TEST_F(Annotation, EscapeKeepsTheDraggedShapeAndEndStopsTracking) {
    auto rect = Make(RECT, {0, 0, 100, 50});
    TrackEvent press{{50, 25}, 0, HIT_NOTHING};
    ASSERT_EQ(rect->BeginTrack(press), 1);
    TrackEvent move{{60, 30}, 0, HIT_NOTHING};
    rect->Track(move);
    EXPECT_EQ(rect->CancelTrack(), 0);
    ExpectRect(rect->GetRect(), {10, 5, 110, 55}, "after escape");
    // Cancelling leaves the tracking state: only EndTrack stops it.
    EXPECT_EQ(rect->GetHitCode(), HIT_BODY);
    TrackEvent release{{60, 30}, 0, HIT_NOTHING};
    EXPECT_EQ(rect->EndTrack(release), 0);
    TrackEvent late{{90, 90}, 0, HIT_NOTHING};
    EXPECT_EQ(rect->Track(late), -1);
    ExpectRect(rect->GetRect(), {10, 5, 110, 55}, "after the end");
}

// BeginTrack is expected to return 0 on a point, 1 on an arm and 2 on nothing, and Track returns
// −1 when nothing was grabbed. The release is sent at the press point, yet the results follow the
// last move, so EndTrack does not move the grabbed point. Dragging the whole angle from (5, 0) to
// (8, 3) shifts all three points by (3, 3).
TEST_F(Annotation, AngleDrags) {
    struct Case {
        const char* what;
        Point press;
        std::vector<Point> moves;
        int begin;
        Point first, vertex, second;
        float degrees;
    } cases[] = {
        {"second end to 180", {10, 10}, {{20, 0}}, 0, {0, 0}, {10, 0}, {20, 0}, 180},
        {"second end to 0", {10, 10}, {{15, 5}, {0, 0}}, 0, {0, 0}, {10, 0}, {0, 0}, 0},
        {"first end", {0, 0}, {{0, 10}}, 0, {0, 10}, {10, 0}, {10, 10}, 45},
        {"vertex", {10, 0}, {{0, 10}}, 0, {0, 0}, {0, 10}, {10, 10}, 90},
        {"whole angle", {5, 0}, {{6, 1}, {8, 3}}, 1, {3, 3}, {13, 3}, {13, 13}, 90},
        {"press on nothing", {5, 5}, {{8, 8}}, 2, {0, 0}, {10, 0}, {10, 10}, 90},
    };
    for (const auto& c : cases) {
        CMAngleObject angle;
        angle.SetFirstEnd({0, 0});
        angle.SetVertex({10, 0});
        angle.SetSecondEnd({10, 10});
        angle.UpdateMeasurement();
        TrackEvent press{c.press, 0, HIT_NOTHING};
        EXPECT_EQ(angle.BeginTrack(press), c.begin) << c.what;
        for (const Point& p : c.moves) {
            TrackEvent move{p, 0, HIT_NOTHING};
            EXPECT_EQ(angle.Track(move), c.begin == 2 ? -1 : 0) << c.what;
        }
        TrackEvent release{c.press, 0, HIT_NOTHING};
        angle.EndTrack(release);
        EXPECT_FLOAT_EQ(angle.GetFirstEnd()->x, c.first.x) << c.what;
        EXPECT_FLOAT_EQ(angle.GetFirstEnd()->y, c.first.y) << c.what;
        EXPECT_FLOAT_EQ(angle.GetVertex()->x, c.vertex.x) << c.what;
        EXPECT_FLOAT_EQ(angle.GetVertex()->y, c.vertex.y) << c.what;
        EXPECT_FLOAT_EQ(angle.GetSecondEnd()->x, c.second.x) << c.what;
        EXPECT_FLOAT_EQ(angle.GetSecondEnd()->y, c.second.y) << c.what;
        EXPECT_NEAR(angle.GetAngle(), c.degrees, 1e-3) << c.what;
        TrackEvent late{{50, 50}, 0, HIT_NOTHING};
        // After EndTrack every case must stop tracking, whatever was grabbed.
        EXPECT_EQ(angle.Track(late), -1) << c.what;
    }
}
