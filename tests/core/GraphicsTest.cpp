/*
 * Tests the CGraphics facade against a recording back end. Each annotation and handle operation
 * must reach the back end with the same object and return its answer, and image and bitmap targets
 * are mapped to window coordinates when a mapping is set. A facade without a back end must refuse
 * every call. Direct tests of the back-end helpers cover truncation of mapped coordinates and the
 * text of length, shape and angle labels.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "annotation/MAngleObject.h"
#include "annotation/MCalibrateObject.h"
#include "annotation/MDistanceObject.h"
#include "annotation/MEllipseObject.h"
#include "annotation/MRectObject.h"
#include "app/VLSetting.h"
#include "imaging/Graphics.h"
#include "picture/Picture.h"
#include "util/LengthFormat.h"
#include "view/CoordsMapping.h"

namespace {

// window = image * 2 + (10, -5)
class CDoublingMapping : public ICoordsMapping {
public:
    // Doubles and shifts each point: image (1.5, 2) becomes window (13, -1).
    void ImageToWindowPoint(Point& p) override { p = Point{p.x * 2 + 10, p.y * 2 - 5}; }
    void ImageToWindowRect(RectF& r) override {
        r = RectF{r.left * 2 + 10, r.top * 2 - 5, r.right * 2 + 10, r.bottom * 2 - 5};
    }
    // The window-to-image direction is never used by these tests and changes nothing.
    void WindowToImageRect(RectF&) override {}
    void WindowToImagePoint(Point&) override {}
};

// Records every call with what it was given; answers `result`.
class CFakeGraphicsImpl : public CGraphicsImpl {
public:
    // One call as the back end saw it: the operation name, the annotation's address, the target
    // rectangle for images and bitmaps, or the handle points.
    struct Call {
        std::string operation;
        const void* object = nullptr;
        RectF target;
        std::vector<Point> points;
    };

    bool DrawDicomImage(const std::shared_ptr<DicomImage>&, unsigned frame, const RectF& target) override {
        // The frame number goes into the name, so a test can check the frame that was passed, as
        // in "image3" for frame 3.
        calls.push_back({"image" + std::to_string(frame), nullptr, target, {}});
        return result;
    }
    bool DrawBitmap(const std::shared_ptr<CPicture>&, const RectF& target) override {
        calls.push_back({"bitmap", nullptr, target, {}});
        return result;
    }
    bool DrawRectObject(const CMRectObject& object) override { return Record("rect", &object); }
    bool DrawEllipseObject(const CMEllipseObject& object) override { return Record("ellipse", &object); }
    bool DrawDistanceObject(const CMDistanceObject& object) override { return Record("distance", &object); }
    bool DrawCalibrationObject(const CMCalibrateObject& object) override {
        return Record("calibration", &object);
    }
    bool DrawAngleObject(const CMAngleObject& object) override { return Record("angle", &object); }
    bool DrawHandles(std::vector<Point> points) override {
        calls.push_back({"handles", nullptr, {}, std::move(points)});
        return result;
    }

    // The protected helpers, as a back-end uses them.
    void Map(const Point& p, int& x, int& y) const { MapToWindow(p, x, y); }
    void Map(const RectF& r, int& left, int& top, int& right, int& bottom) const {
        MapToWindow(r, left, top, right, bottom);
    }
    // Exposes the unit the back end uses for labels, read from the settings.
    int Unit() const { return GetLabelUnit(); }

    bool result = true;
    std::vector<Call> calls;

private:
    bool Record(const char* operation, const void* object) {
        calls.push_back({operation, object, {}, {}});
        return result;
    }
};

struct CFacade {
    // The raw pointer is taken before the move, because backEnd is null after it; tests then read
    // the recorded calls through impl while graphics is alive.
    CFacade() {
        auto backEnd = std::make_unique<CFakeGraphicsImpl>();
        impl = backEnd.get();
        graphics = std::make_shared<CGraphics>(std::move(backEnd));
    }
    CFakeGraphicsImpl* impl;
    std::shared_ptr<CGraphics> graphics;
};

} // namespace

TEST(Graphics, AnnotationOperationsReachTheBackEndWithTheObjectAndItsAnswer) {
    CMRectObject rect;
    CMEllipseObject ellipse;
    CMDistanceObject distance;
    CMCalibrateObject calibration;
    CMAngleObject angle;
    // A fresh facade for each answer, so the back end's false reaches every caller just as its
    // true does, and calls starts empty.
    for (bool answer : {true, false}) {
        CFacade facade;
        facade.impl->result = answer;
        EXPECT_EQ(facade.graphics->DrawRectObject(rect), answer);
        EXPECT_EQ(facade.graphics->DrawEllipseObject(ellipse), answer);
        EXPECT_EQ(facade.graphics->DrawDistanceObject(distance), answer);
        EXPECT_EQ(facade.graphics->DrawCalibrationObject(calibration), answer);
        EXPECT_EQ(facade.graphics->DrawAngleObject(angle), answer);
        EXPECT_EQ(facade.graphics->DrawHandles({Point{1, 2}, Point{3, 4}}), answer);
        const auto& calls = facade.impl->calls;
        ASSERT_EQ(calls.size(), 6u);
        const std::pair<const char*, const void*> expected[] = {{"rect", &rect},
                                                                {"ellipse", &ellipse},
                                                                {"distance", &distance},
                                                                {"calibration", &calibration},
                                                                {"angle", &angle}};
        // The five annotation calls come first, in the order they were made, each with the address
        // of the object passed in.
        for (size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(calls[i].operation, expected[i].first);
            EXPECT_EQ(calls[i].object, expected[i].second);
        }
        // The handles call passes its points through in order.
        ASSERT_EQ(calls[5].points.size(), 2u);
        EXPECT_EQ(calls[5].points[1].x, 3);
        EXPECT_EQ(calls[5].points[1].y, 4);
    }
}

TEST(Graphics, AnnotationsDrawThroughTheirOwnOperation) {
    CFacade facade;
    CMRectObject rect;
    CMAngleObject angle;
    // Each annotation's Draw calls the facade operation for its own kind with itself as the
    // object.
    rect.Draw(facade.graphics);
    angle.Draw(facade.graphics);
    ASSERT_EQ(facade.impl->calls.size(), 2u);
    EXPECT_EQ(facade.impl->calls[0].object, &rect);
    EXPECT_EQ(facade.impl->calls[1].operation, "angle");
}

namespace {
struct TargetCase {
    const char* name;
    bool mapped;
    RectF expected;
};
} // namespace

class GraphicsImageTargets : public testing::TestWithParam<TargetCase> {};

// The image (1.5, 2, 101, 52.25) in image coordinates.
TEST_P(GraphicsImageTargets, AreMappedToTheWindowWhenAMappingIsSet) {
    const TargetCase& c = GetParam();
    CFacade facade;
    CDoublingMapping mapping;
    if (c.mapped)
        facade.graphics->SetCoordsMapping(&mapping);
    // Traced through the doubling mapping: left 1.5*2+10 = 13, top 2*2-5 = -1, right 101*2+10 =
    // 212, bottom 52.25*2-5 = 99.5. Without a mapping the target passes unchanged.
    const CBounds target{1.5f, 2, 101, 52.25f};
    EXPECT_TRUE(facade.graphics->DrawDicomImage(nullptr, 3, target));
    EXPECT_TRUE(facade.graphics->DrawBitmap(nullptr, target));
    const auto& calls = facade.impl->calls;
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].operation, "image3");
    // The image and the bitmap are mapped the same way.
    for (const auto& call : calls) {
        EXPECT_FLOAT_EQ(call.target.left, c.expected.left);
        EXPECT_FLOAT_EQ(call.target.top, c.expected.top);
        EXPECT_FLOAT_EQ(call.target.right, c.expected.right);
        EXPECT_FLOAT_EQ(call.target.bottom, c.expected.bottom);
    }
}

INSTANTIATE_TEST_SUITE_P(Graphics, GraphicsImageTargets,
                         testing::Values(TargetCase{"NoMapping", false, {1.5f, 2, 101, 52.25f}},
                                         TargetCase{"Mapped", true, {13, -1, 212, 99.5f}}),
                         [](const testing::TestParamInfo<TargetCase>& info) {
                             // Each case is named after its name field, as in
                             // Graphics/GraphicsImageTargets.AreMappedToTheWindowWhenAMappingIsSet/Mapped.
                             return std::string(info.param.name);
                         });

TEST(Graphics, MappingIsSharedWithTheBackEndAndCanBeCleared) {
    CFacade facade;
    CDoublingMapping mapping;
    // The back end starts with no mapping.
    EXPECT_EQ(facade.impl->GetCoordsMapping(), nullptr);
    // Setting the mapping on the facade sets it on the back end too, and setting null clears both.
    facade.graphics->SetCoordsMapping(&mapping);
    EXPECT_EQ(facade.graphics->GetCoordsMapping(), &mapping);
    EXPECT_EQ(facade.impl->GetCoordsMapping(), &mapping);
    facade.graphics->SetCoordsMapping(nullptr);
    EXPECT_EQ(facade.impl->GetCoordsMapping(), nullptr);
    // With the mapping cleared, targets pass in image coordinates again.
    EXPECT_TRUE(facade.graphics->DrawBitmap(nullptr, CBounds{1.5f, 2, 3, 4}));
    EXPECT_FLOAT_EQ(facade.impl->calls.back().target.left, 1.5f);
}

TEST(Graphics, WithoutABackEndNothingDraws) {
    // Every operation returns false without a back end, even with a mapping set.
    CGraphics graphics(nullptr);
    CDoublingMapping mapping;
    graphics.SetCoordsMapping(&mapping);
    CMRectObject rect;
    CMEllipseObject ellipse;
    CMDistanceObject distance;
    CMCalibrateObject calibration;
    CMAngleObject angle;
    EXPECT_FALSE(graphics.DrawDicomImage(nullptr, 0, CBounds{0, 0, 1, 1}));
    EXPECT_FALSE(graphics.DrawBitmap(nullptr, CBounds{0, 0, 1, 1}));
    EXPECT_FALSE(graphics.DrawRectObject(rect));
    EXPECT_FALSE(graphics.DrawEllipseObject(ellipse));
    EXPECT_FALSE(graphics.DrawDistanceObject(distance));
    EXPECT_FALSE(graphics.DrawCalibrationObject(calibration));
    EXPECT_FALSE(graphics.DrawAngleObject(angle));
    EXPECT_FALSE(graphics.DrawHandles({Point{0, 0}}));
}

TEST(Graphics, BackEndMapsAndTruncatesTowardZero) {
    CFakeGraphicsImpl impl;
    int x = 0, y = 0;
    // Without a mapping the point is used as it is, and each coordinate is cut toward zero: -0.9
    // gives 0, 7.99 gives 7.
    impl.Map(Point{-0.9f, 7.99f}, x, y); // no mapping: image coordinates
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 7);
    CDoublingMapping mapping;
    impl.SetCoordsMapping(&mapping);
    // Mapped to (-5.9*2+10, 1.2*2-5) = (-1.8, -2.6), which truncates to -1 and -2 rather than
    // rounding down to -2 and -3.
    impl.Map(Point{-5.9f, 1.2f}, x, y); // (-1.8, -2.6)
    EXPECT_EQ(x, -1);
    EXPECT_EQ(y, -2);
    int left = 0, top = 0, right = 0, bottom = 0;
    // Maps to (18.6, 1, 10.4, 0.8) and truncates to 18, 1, 10, 0. Left stays greater than right:
    // the edges are not reordered.
    impl.Map(RectF{4.3f, 3, 0.2f, 2.9f}, left, top, right, bottom); // (18.6, 1, 10.4, 0.8)
    EXPECT_EQ(left, 18);
    EXPECT_EQ(top, 1);
    EXPECT_EQ(right, 10);
    EXPECT_EQ(bottom, 0);
}

namespace {
struct LabelCase {
    const char* name;
    std::wstring actual;
    std::wstring expected;
};
} // namespace

class GraphicsLabels : public testing::TestWithParam<LabelCase> {};

TEST_P(GraphicsLabels, FormatMeasurements) {
    EXPECT_EQ(GetParam().actual, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Graphics, GraphicsLabels,
    testing::Values(
        LabelCase{"DistanceMillimetres",
                  CGraphicsImpl::LengthLabel(12.5f, UNIT_MILLIMETER, LengthBasis::Millimetres), L"12.50 mm"},
        LabelCase{"DistanceCentimetres",
                  CGraphicsImpl::LengthLabel(12.5f, UNIT_CENTIMETER, LengthBasis::Millimetres), L"1.25 cm"},
        LabelCase{"DistanceInches", CGraphicsImpl::LengthLabel(25.4f, UNIT_INCH, LengthBasis::Millimetres),
                  L"1.00 inch"},
        LabelCase{"DistancePixels", CGraphicsImpl::LengthLabel(12.5f, UNIT_CENTIMETER, LengthBasis::Pixels),
                  L"12.50 px"},
        LabelCase{"DistanceCalibrated",
                  CGraphicsImpl::LengthLabel(12.5f, UNIT_MILLIMETER, LengthBasis::Calibrated),
                  L"12.50 mm (calibrated)"},
        LabelCase{"DistanceDetector",
                  CGraphicsImpl::LengthLabel(12.5f, UNIT_MILLIMETER, LengthBasis::Detector),
                  L"12.50 mm (detector)"},
        // The area carries the square of the length unit.
        LabelCase{"Shape", CGraphicsImpl::ShapeLabel(300, 5000, UNIT_MILLIMETER, LengthBasis::Millimetres),
                  L"Perim.:300.00 mm\nArea:5000.00 mm\u00B2"},
        LabelCase{"ShapeCentimetres",
                  CGraphicsImpl::ShapeLabel(300, 5000, UNIT_CENTIMETER, LengthBasis::Millimetres),
                  L"Perim.:30.00 cm\nArea:50.00 cm\u00B2"},
        LabelCase{"ShapePixels", CGraphicsImpl::ShapeLabel(300, 5000, UNIT_MILLIMETER, LengthBasis::Pixels),
                  L"Perim.:300.00 px\nArea:5000.00 px\u00B2"},
        LabelCase{"ShapeCalibrated",
                  CGraphicsImpl::ShapeLabel(300, 5000, UNIT_MILLIMETER, LengthBasis::Calibrated),
                  L"Perim.:300.00 mm (calibrated)\nArea:5000.00 mm\u00B2 (calibrated)"},
        LabelCase{"Angle", CGraphicsImpl::AngleLabel(90), L"90.00\u00B0"},
        LabelCase{"AngleRounded", CGraphicsImpl::AngleLabel(179.999f), L"180.00\u00B0"}),
    [](const testing::TestParamInfo<LabelCase>& info) { return std::string(info.param.name); });

TEST(Graphics, LabelsUseTheSettingsUnit) {
    CFakeGraphicsImpl impl;
    // The label unit is read from the global settings, which must exist; in this test run that
    // unit is millimetres.
    ASSERT_TRUE(GetSettings());
    EXPECT_EQ(impl.Unit(), GetSettings()->GetUnit());
    EXPECT_EQ(impl.Unit(), UNIT_MILLIMETER);
}
