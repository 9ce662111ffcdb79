#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "AnnotationTestSupport.h"
#include "DocumentTestSupport.h"
#include "FakeView.h"
#include "TestFolder.h"
#include "annotation/MAngleObject.h"
#include "annotation/MCalibrateObject.h"
#include "annotation/MDistanceObject.h"
#include "annotation/MEllipseObject.h"
#include "annotation/MRectObject.h"
#include "app/VLSetting.h"
#include "document/CommandRouter.h"
#include "document/CommandTable.h"
#include "document/VelmoraDoc.h"
#include "imaging/DCMImageObject.h"
#include "view/AngleState.h"
#include "view/CalibrateState.h"
#include "view/CreateState.h"
#include "view/FrameState.h"
#include "view/HandState.h"
#include "view/MappingHost.h"
#include "view/ProbeState.h"
#include "view/SelectState.h"
#include "view/Selection.h"
#include "view/Tool.h"
#include "view/TransformState.h"
#include "view/VLFactory.h"
#include "view/ViewHost.h"
#include "view/ViewMapping.h"
#include "view/WindowState.h"
#include "view/ZoomState.h"

namespace {

// A loaded 64 x 64 DICOM image in a document, a view showing it 1:1 (window point = image point
// unless a test changes the mapping) and a tool bound to the view. Mouse helpers take window
// points and map them as the view does.
class Tool : public ::testing::Test {
protected:
    void Open(CSyntheticImage desc) {
        desc.windowCenter = desc.windowCenter.empty() ? "40" : desc.windowCenter;
        desc.windowWidth = desc.windowWidth.empty() ? "400" : desc.windowWidth;
        ASSERT_TRUE(WriteSyntheticImage(desc, folder.File("image.dcm")));
        ASSERT_TRUE(document.OnOpenDocument(folder.WFile("image.dcm")));
        ASSERT_NE(document.GetCurrentDicomImage(), nullptr);
        document.Attach(&recorder);
        view.mapping.InitialUpdate();
        view.mapping.ActualSize();
        ASSERT_TRUE(tool.SetView(&view));
    }
    void Open() {
        CSyntheticImage desc;
        desc.pixelSpacing = "1\\1";
        Open(desc);
    }

    Point Map(float x, float y) {
        Point p{x, y};
        view.mapping.WindowToImagePoint(p);
        return p;
    }
    void Down(float x, float y, unsigned flags = MOUSE_LBUTTON) { tool.OnLButtonDown(flags, Map(x, y)); }
    void Up(float x, float y, unsigned flags = 0) { tool.OnLButtonUp(flags, Map(x, y)); }
    void RightDown(float x, float y, unsigned flags = MOUSE_RBUTTON) { tool.OnRButtonDown(flags, Map(x, y)); }
    void RightUp(float x, float y, unsigned flags = 0) { tool.OnRButtonUp(flags, Map(x, y)); }
    void Move(float x, float y, unsigned flags = MOUSE_LBUTTON) { tool.OnMouseMove(flags, Map(x, y)); }
    void Click(float x, float y) {
        Down(x, y);
        Up(x, y);
    }
    // A left-button drag from `from` through every point of `path`, released at the last one.
    void Drag(Point from, const std::vector<Point>& path, unsigned flags = MOUSE_LBUTTON) {
        Down(from.x, from.y, flags);
        for (const Point& p : path)
            Move(p.x, p.y, flags);
        const Point end = path.empty() ? from : path.back();
        Up(end.x, end.y, flags & ~MOUSE_LBUTTON);
    }

    AnnotationCollection& Annotations() { return document.GetCurrentImage()->GetAnnotations(); }
    std::shared_ptr<CAnnotationObject> AddRect(float left, float top, float right, float bottom) {
        auto rect = std::make_shared<CMRectObject>();
        rect->SetBounds(left, top, right - left, bottom - top);
        document.AddAnnotation(rect);
        return rect;
    }
    CDCMImageObject& Image() { return *document.GetCurrentDicomImage(); }
    size_t Count(unsigned code) const {
        return static_cast<size_t>(std::count(recorder.codes.begin(), recorder.codes.end(), code));
    }
    // No operation in progress, no capture, in `mode` with its state.
    void ExpectIdle(int mode = TOOL_SELECT) {
        EXPECT_EQ(tool.GetMode(), mode);
        EXPECT_EQ(tool.GetState(), CTool::StateOfMode(mode));
        EXPECT_EQ(tool.GetStep(), 0);
        EXPECT_FALSE(tool.HasCapture());
        EXPECT_FALSE(view.captured);
    }

    CTestFolder folder;
    // Declared before the document, so it outlives the document that notifies it.
    CNotificationRecorder recorder;
    CVelmoraDoc document;
    CFakeView view{&document};
    CTool tool;
};

void ExpectBounds(const CAnnotationObject& annotation, float left, float top, float right, float bottom) {
    const CBounds b = annotation.GetBounds();
    EXPECT_FLOAT_EQ(b.left, left);
    EXPECT_FLOAT_EQ(b.top, top);
    EXPECT_FLOAT_EQ(b.right, right);
    EXPECT_FLOAT_EQ(b.bottom, bottom);
}

} // namespace

TEST(ToolModes, NewToolSelectsAndModesMapToStatesAndKinds) {
    CTool tool;
    // Mode and state agree from the start: select mode, so "&Select" is the checked command.
    EXPECT_EQ(tool.GetMode(), TOOL_SELECT);
    EXPECT_EQ(tool.GetState(), CSelectState::GetInstance());
    EXPECT_FALSE(tool.SetView(nullptr));

    struct Case {
        unsigned command;
        int mode;
        CToolState* state;
        const char* annotation; // the class the factory makes in this mode, or null
    } cases[] = {
        {ID_TOOL_PAN, TOOL_PAN, CHandState::GetInstance(), nullptr},
        {ID_TOOL_SELECT, TOOL_SELECT, CSelectState::GetInstance(), nullptr},
        {ID_TOOL_WINDOW_LEVEL, TOOL_WINDOW_LEVEL, CWindowState::GetInstance(), nullptr},
        {ID_TOOL_ZOOM, TOOL_ZOOM, CZoomState::GetInstance(), nullptr},
        {ID_TOOL_FRAME, TOOL_FRAME, CFrameState::GetInstance(), nullptr},
        {ID_MEASURE_RECTANGLE, TOOL_RECTANGLE, CCreateState::GetInstance(), "rect"},
        {ID_MEASURE_ELLIPSE, TOOL_ELLIPSE, CCreateState::GetInstance(), "ellipse"},
        {ID_MEASURE_DISTANCE, TOOL_DISTANCE, CCreateState::GetInstance(), "distance"},
        {ID_TOOL_CALIBRATION, TOOL_CALIBRATION, CCalibrateState::GetInstance(), "calibration"},
        {ID_MEASURE_ANGLE, TOOL_ANGLE, CAngleState::GetInstance(), "angle"},
        {ID_MEASURE_PIXEL, TOOL_PIXEL_PROBE, CProbeState::GetInstance(), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ASSERT_EQ(CTool::ModeOfCommand(c.command), c.mode);
        tool.SetStep(2);
        ASSERT_TRUE(tool.SelectMode(c.mode));
        EXPECT_EQ(tool.GetMode(), c.mode);
        EXPECT_EQ(tool.GetStep(), 0);
        EXPECT_EQ(tool.GetState(), c.state);
        auto annotation = tool.CreateAnnotation();
        if (!c.annotation) {
            EXPECT_EQ(annotation, nullptr);
            continue;
        }
        ASSERT_NE(annotation, nullptr);
        const std::string kind = c.annotation;
        EXPECT_EQ(kind == "rect", dynamic_cast<CMRectObject*>(annotation.get()) != nullptr);
        EXPECT_EQ(kind == "ellipse", dynamic_cast<CMEllipseObject*>(annotation.get()) != nullptr);
        EXPECT_EQ(kind == "distance", dynamic_cast<CMDistanceObject*>(annotation.get()) != nullptr);
        EXPECT_EQ(kind == "calibration", dynamic_cast<CMCalibrateObject*>(annotation.get()) != nullptr);
        EXPECT_EQ(kind == "angle", dynamic_cast<CMAngleObject*>(annotation.get()) != nullptr);
    }
    // Unused mode numbers and other commands choose nothing.
    for (int mode : {2, 3, 13, -1})
        EXPECT_FALSE(tool.SelectMode(mode)) << mode;
    EXPECT_EQ(tool.GetMode(), TOOL_PIXEL_PROBE);
    EXPECT_EQ(CTool::ModeOfCommand(32801), -1);
    EXPECT_EQ(GetFactory()->CreateObject(5), nullptr);
    EXPECT_EQ(GetFactory()->CreateObject(-1), nullptr);
    EXPECT_EQ(GetFactory(), GetFactory());
}

TEST_F(Tool, StatesAskForTheirCursors) {
    Open();
    struct Case {
        int mode;
        CursorId cursor;
    } cases[] = {
        {TOOL_PAN, CURSOR_HAND},          {TOOL_WINDOW_LEVEL, CURSOR_WINDOW_LEVEL},
        {TOOL_ZOOM, CURSOR_ZOOM},         {TOOL_FRAME, CURSOR_FRAME},
        {TOOL_RECTANGLE, CURSOR_NONE},    {TOOL_CALIBRATION, CURSOR_NONE},
        {TOOL_ANGLE, CURSOR_NONE},        {TOOL_SELECT, CURSOR_NONE},
        {TOOL_PIXEL_PROBE, CURSOR_CROSS},
    };
    for (const Case& c : cases) {
        tool.SelectMode(c.mode);
        EXPECT_EQ(tool.OnSetCursor(Map(20, 20), 0), c.cursor) << c.mode;
    }
    // Pan shows the grabbing hand as soon as the button goes down.
    tool.SelectMode(TOOL_PAN);
    Down(10, 10);
    ASSERT_EQ(view.cursors.size(), 1u);
    EXPECT_EQ(view.cursors[0], CURSOR_GRAB);
}

TEST_F(Tool, EditCommandsAreClaimedWhileAnOperationRuns) {
    Open();
    // Behind the tool, a target that offers copy and paste and another command.
    CCommandTable behind;
    bool copied = false;
    behind.Add(57634, [&](unsigned) { copied = true; });
    behind.Add(57637, [](unsigned) {});
    behind.Add(32801, [](unsigned) {});
    CCommandRouter router({&tool, &behind});

    EXPECT_TRUE(router.QueryState(57634).IsEnabled());
    tool.SelectMode(TOOL_ANGLE);
    Click(10, 10);
    ASSERT_EQ(tool.GetStep(), 1); // half an angle
    for (unsigned id = ID_EDIT_FIRST; id <= ID_EDIT_LAST; ++id) {
        CCmdUI update(id);
        EXPECT_TRUE(tool.OnCmdMsg(id, &update)) << id;
        EXPECT_FALSE(update.IsEnabled()) << id;
    }
    EXPECT_FALSE(router.QueryState(57634).IsEnabled());
    EXPECT_FALSE(router.QueryState(57637).IsEnabled());
    EXPECT_TRUE(router.Execute(57634)); // claimed, and nothing happens
    EXPECT_FALSE(copied);
    // Neighbours outside the range and other commands pass.
    EXPECT_FALSE(tool.OnCmdMsg(ID_EDIT_FIRST - 1, nullptr));
    EXPECT_FALSE(tool.OnCmdMsg(ID_EDIT_LAST + 1, nullptr));
    EXPECT_TRUE(router.QueryState(32801).IsEnabled());

    Click(20, 10);
    Click(20, 20);
    ASSERT_EQ(tool.GetStep(), 0);
    EXPECT_TRUE(router.QueryState(57634).IsEnabled());
    EXPECT_TRUE(router.Execute(57634));
    EXPECT_TRUE(copied);
}

TEST_F(Tool, CaptureIsTakenAndReleasedOnce) {
    Open();
    tool.Capture();
    tool.Capture();
    EXPECT_EQ(view.captures, 1);
    tool.ReleaseCapture();
    tool.ReleaseCapture(); // the fake fails on a release without a capture
    EXPECT_FALSE(view.captured);
    // A capture the platform took away is forgotten, not released again.
    tool.Capture();
    view.captured = false;
    tool.OnCaptureLost();
    EXPECT_FALSE(tool.HasCapture());
    tool.ReleaseCapture();
}

TEST_F(Tool, WindowLevelDragChangesCentreAndWidthByTwoPerPixel) {
    Open();
    // The same drag in window pixels, whatever the mapping: 1:1, a zoom whose image points are not
    // whole, and a scrolled picture.
    struct Case {
        const char* name;
        float zoom;
        int scrollX, scrollY;
    } cases[] = {{"1:1", 1.0f, 0, 0}, {"zoom 0.7", 0.7f, 0, 0}, {"zoom 2.3 scrolled", 2.3f, 37, 11}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image().SetWindow(40, 400);
        view.mapping.SetZoom(c.zoom);
        view.mapping.ScrollHorzTo(c.scrollX);
        view.mapping.ScrollVertTo(c.scrollY);
        tool.SelectMode(TOOL_WINDOW_LEVEL);
        recorder.Reset();
        // Ten pixels right, then five down, one movement event per pixel.
        std::vector<Point> path;
        for (int i = 1; i <= 10; ++i)
            path.push_back(Point{20.0f + i, 20});
        for (int i = 1; i <= 5; ++i)
            path.push_back(Point{30, 20.0f + i});
        Drag(Point{20, 20}, path);
        double center = 0, width = 0;
        Image().GetWindow(center, width);
        EXPECT_DOUBLE_EQ(center, 20);
        EXPECT_DOUBLE_EQ(width, 390);
        EXPECT_EQ(Count(NOTIFY_WINDOWLEVEL), 15u);
        ExpectIdle(TOOL_WINDOW_LEVEL);
    }
    // Moving left and up raises both; without the button down nothing changes.
    Image().SetWindow(40, 400);
    Drag(Point{20, 20}, {Point{17, 16}});
    Move(50, 50, 0);
    double center = 0, width = 0;
    Image().GetWindow(center, width);
    EXPECT_DOUBLE_EQ(center, 46);
    EXPECT_DOUBLE_EQ(width, 408);
}

TEST_F(Tool, WindowLevelAndFrameNeedADicomImage) {
    Open();
    document.SetCurrentObject(nullptr);
    recorder.Reset();
    for (int mode : {TOOL_WINDOW_LEVEL, TOOL_FRAME}) {
        tool.SelectMode(mode);
        Drag(Point{20, 20}, {Point{30, 30}, Point{10, 40}});
        ExpectIdle(mode);
    }
    EXPECT_TRUE(recorder.codes.empty());
}

TEST_F(Tool, ZoomDragCountsMovementsNotDistance) {
    Open();
    tool.SelectMode(TOOL_ZOOM);
    // Twelve upward movements of different lengths, with horizontal ones between them.
    Down(30, 60);
    float y = 60;
    for (int i = 0; i < 12; ++i) {
        y -= static_cast<float>(1 + i % 4);
        Move(30, y);
        Move(31 + static_cast<float>(i), y); // horizontal only: no change
    }
    EXPECT_NEAR(view.mapping.GetZoom(), 2.2f, 1e-5f);
    EXPECT_FALSE(view.mapping.IsFitToWindow());
    // Downward movements zoom out, and the 0.1 floor of the mapping holds.
    for (int i = 0; i < 40; ++i)
        Move(30, y += 1);
    Up(30, y);
    EXPECT_GE(view.mapping.GetZoom(), 0.1f);
    EXPECT_LT(view.mapping.GetZoom(), 0.2f);
    ExpectIdle(TOOL_ZOOM);
}

TEST_F(Tool, PanMovesThePictureWithTheMouse) {
    Open();
    view.mapping.SetZoom(4.0f); // 256 x 256 in a 64 x 64 window: ranges [0, 192]
    ASSERT_EQ(view.mapping.GetScrollMaxX(), 192);
    view.mapping.ScrollHorzTo(100);
    view.mapping.ScrollVertTo(100);
    tool.SelectMode(TOOL_PAN);
    const Point grabbed = Map(30, 30);
    // Right by 10 and up by 4: the picture follows, so the positions go left and down.
    Drag(Point{30, 30}, {Point{35, 28}, Point{40, 26}});
    EXPECT_EQ(view.positionX, 90);
    EXPECT_EQ(view.positionY, 104);
    Point back = grabbed;
    view.mapping.ImageToWindowPoint(back);
    EXPECT_NEAR(back.x, 40, 1e-3f); // the grabbed image point is under the mouse again
    EXPECT_NEAR(back.y, 26, 1e-3f);
    // The mapping stops the picture at the ends of the ranges.
    for (int i = 0; i < 3; ++i)
        Drag(Point{63, 63}, {Point{0, 0}});
    EXPECT_EQ(view.positionX, 192);
    EXPECT_EQ(view.positionY, 192);
    for (int i = 0; i < 4; ++i)
        Drag(Point{0, 0}, {Point{63, 63}});
    EXPECT_EQ(view.positionX, 0);
    EXPECT_EQ(view.positionY, 0);
    ExpectIdle(TOOL_PAN);
}

TEST_F(Tool, FrameToolStepsWithoutPassingTheEnds) {
    CSyntheticImage desc;
    desc.frames = 5;
    Open(desc);
    ASSERT_EQ(Image().GetFrameCount(), 5);
    tool.SelectMode(TOOL_FRAME);
    recorder.Reset();
    Down(30, 10);
    for (float y : {11, 12, 13})
        Move(30, y);
    EXPECT_EQ(Image().GetCurrentFrame(), 3);
    for (float y : {14, 15, 16, 17})
        Move(30, y);
    EXPECT_EQ(Image().GetCurrentFrame(), 4); // the last frame stays
    Move(31, 17);                            // horizontal jitter steps back
    Move(30, 17);
    EXPECT_EQ(Image().GetCurrentFrame(), 2);
    for (int i = 0; i < 4; ++i)
        Move(30, 16.0f - i); // upwards, back to the first frame and no further
    Up(30, 13);
    EXPECT_EQ(Image().GetCurrentFrame(), 0);
    EXPECT_EQ(Count(NOTIFY_WINDOWLEVEL), 13u);
    ExpectIdle(TOOL_FRAME);
}

TEST_F(Tool, ClickWithTheRectangleToolAddsAZeroSizeRectangle) {
    Open();
    tool.SelectMode(TOOL_RECTANGLE);
    recorder.Reset();
    Click(12, 14);
    ASSERT_EQ(Annotations().size(), 1u);
    auto* rect = dynamic_cast<CMRectObject*>(Annotations()[0].get());
    ASSERT_NE(rect, nullptr);
    ExpectBounds(*rect, 12, 14, 12, 14);
    ASSERT_EQ(document.GetSelection().GetItems().size(), 1u);
    EXPECT_EQ(document.GetSelection().GetItems()[0].get(), rect);
    EXPECT_EQ(recorder.codes, (std::vector<unsigned>{NOTIFY_ANNOTATIONS, NOTIFY_CURRENT}));
    EXPECT_EQ(CCreateState::GetInstance()->GetHeld(), nullptr);
    ExpectIdle();
}

TEST_F(Tool, DraggedShapesKeepTheirPressAndReleasePoints) {
    Open();
    struct Case {
        int mode;
        Point from, to;
        float measure, area;
    } cases[] = {
        // Distance: (10, 10) to (40, 50) at 1 mm per pixel is 50 mm.
        {TOOL_DISTANCE, {10, 10}, {40, 50}, 50, 0},
        // Drawn up and left: stored as drawn, measured positive.
        {TOOL_RECTANGLE, {50, 40}, {10, 20}, 120, 800},
        {TOOL_ELLIPSE, {60, 10}, {20, 50}, 2 * 3.14159274f * 20, 3.14159274f * 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        tool.SelectMode(c.mode);
        const size_t before = Annotations().size();
        Down(c.from.x, c.from.y);
        // In the image from the press on, and drawn by the tool as well during the drag.
        ASSERT_EQ(Annotations().size(), before + 1);
        auto annotation = Annotations().back();
        Move((c.from.x + c.to.x) / 2, (c.from.y + c.to.y) / 2);
        Move(c.to.x, c.to.y);
        CRecordingGraphics recording = MakeRecordingGraphics();
        tool.Draw(recording.graphics);
        ASSERT_EQ(recording.calls->size(), 1u);
        EXPECT_EQ((*recording.calls)[0].object, annotation.get());
        Up(c.to.x, c.to.y);

        ExpectBounds(*annotation, c.from.x, c.from.y, c.to.x, c.to.y);
        EXPECT_NEAR(annotation->GetMeasure(), c.measure, 1e-3f);
        EXPECT_NEAR(annotation->GetArea(), c.area, 1e-2f);
        EXPECT_EQ(document.GetSelection().GetTrackObject(), annotation.get());
        ExpectIdle();
        tool.Draw(recording.graphics); // nothing is under construction any more
        EXPECT_EQ(recording.calls->size(), 1u);
    }
}

TEST_F(Tool, CreatingWithoutAnImageAddsNothing) {
    Open();
    document.SetCurrentObject(nullptr);
    tool.SelectMode(TOOL_DISTANCE);
    recorder.Reset();
    Drag(Point{10, 10}, {Point{20, 20}});
    EXPECT_EQ(CCreateState::GetInstance()->GetHeld(), nullptr);
    EXPECT_TRUE(document.GetSelection().IsEmpty());
    EXPECT_EQ(Count(NOTIFY_ANNOTATIONS), 0u);
    ExpectIdle();
}

TEST_F(Tool, AngleTakesThreeClicks) {
    Open();
    tool.SelectMode(TOOL_ANGLE);
    recorder.Reset();
    Click(0, 0);
    Move(8, 3, 0);
    auto held = CAngleState::GetInstance()->GetHeld();
    ASSERT_NE(held, nullptr);
    ASSERT_NE(held->GetVertex(), nullptr); // the point being placed follows the mouse
    EXPECT_FLOAT_EQ(held->GetVertex()->x, 8);
    Click(10, 0);
    Move(10, 10, 0);
    EXPECT_FLOAT_EQ(held->GetAngle(), 90); // recomputed while the second arm moves
    EXPECT_TRUE(Annotations().empty());    // added only after the third click
    EXPECT_TRUE(tool.HasCapture());
    Down(10, 10);
    EXPECT_EQ(tool.GetStep(), 3);
    Up(10, 10);

    ASSERT_EQ(Annotations().size(), 1u);
    EXPECT_EQ(Annotations()[0], held);
    EXPECT_FLOAT_EQ(held->GetAngle(), 90);
    EXPECT_FLOAT_EQ(held->GetFirstEnd()->x, 0);
    EXPECT_FLOAT_EQ(held->GetVertex()->x, 10);
    EXPECT_FLOAT_EQ(held->GetSecondEnd()->y, 10);
    EXPECT_EQ(document.GetSelection().GetTrackObject(), held.get());
    EXPECT_EQ(recorder.codes, (std::vector<unsigned>{NOTIFY_ANNOTATIONS, NOTIFY_CURRENT}));
    EXPECT_EQ(CAngleState::GetInstance()->GetHeld(), nullptr);
    ExpectIdle();
}

TEST_F(Tool, RightClickAbandonsAHalfBuiltAngle) {
    Open();
    tool.SelectMode(TOOL_ANGLE);
    Click(0, 0);
    Click(10, 0);
    auto abandoned = CAngleState::GetInstance()->GetHeld();
    // A right click during the first arm does nothing; after the second point it abandons.
    RightDown(30, 30);
    RightUp(30, 30);
    EXPECT_EQ(tool.GetStep(), 0);
    EXPECT_FALSE(tool.HasCapture());
    EXPECT_FALSE(view.captured);
    EXPECT_EQ(tool.GetMode(), TOOL_ANGLE);
    EXPECT_TRUE(Annotations().empty());
    // Still drawn, its first point following the mouse, until the next press.
    Move(5, 7, 0);
    EXPECT_FLOAT_EQ(abandoned->GetFirstEnd()->x, 5);
    CRecordingGraphics recording = MakeRecordingGraphics();
    tool.Draw(recording.graphics);
    EXPECT_EQ(recording.calls->size(), 1u);
    Click(20, 20);
    EXPECT_NE(CAngleState::GetInstance()->GetHeld(), abandoned);
    EXPECT_EQ(tool.GetStep(), 1);
}

TEST_F(Tool, LeftPressDuringARightDragSetsNoAnglePoint) {
    Open();
    tool.SelectMode(TOOL_ANGLE);
    // An abandoned angle waits in the state, then the right button goes down first.
    Click(0, 0);
    Click(10, 0);
    RightDown(30, 30);
    RightUp(30, 30);
    auto abandoned = CAngleState::GetInstance()->GetHeld();
    RightDown(30, 30);
    ASSERT_EQ(tool.GetStep(), 2);
    Down(40, 40);
    Up(40, 40);
    EXPECT_EQ(abandoned->GetSecondEnd(), nullptr);
    EXPECT_EQ(tool.GetStep(), 2);
    RightUp(40, 40);
    EXPECT_TRUE(Annotations().empty());
    EXPECT_EQ(tool.GetStep(), 0);
    EXPECT_FALSE(view.captured);
    // The next angle is built from scratch.
    Click(0, 0);
    Click(10, 0);
    Click(10, 10);
    ASSERT_EQ(Annotations().size(), 1u);
    EXPECT_FLOAT_EQ(dynamic_cast<CMAngleObject&>(*Annotations()[0]).GetAngle(), 90);
}

TEST_F(Tool, CalibrationLineSetsTheFactorFromTheDialog) {
    Open();
    // A distance of 40 pixels already on the image, measured at 1 mm per pixel.
    tool.SelectMode(TOOL_DISTANCE);
    Drag(Point{0, 10}, {Point{40, 10.5f}, Point{40, 10}});
    auto distance = Annotations()[0];
    ASSERT_NEAR(distance->GetMeasure(), 40, 1e-4f);

    CFakeCalibrationDialog dialog;
    dialog.entered = 50; // millimetres for a line of 200 pixels: 0.25 mm per pixel
    tool.SelectMode(TOOL_CALIBRATION);
    Down(0, 30);
    Move(100, 30);
    Move(200, 30);
    CRecordingGraphics recording = MakeRecordingGraphics();
    tool.Draw(recording.graphics); // the line shows during the drag
    ASSERT_EQ(recording.calls->size(), 1u);
    EXPECT_EQ((*recording.calls)[0].operation, "calibration");
    Up(200, 30);

    EXPECT_EQ(dialog.log, std::vector<std::wstring>{L"calibration"});
    EXPECT_FLOAT_EQ(dialog.shownDistance, 200); // 200 pixels of 1 mm
    CImageObject* image = document.GetCurrentImage();
    EXPECT_TRUE(image->IsCalibrated());
    EXPECT_FLOAT_EQ(image->GetMeasureScale().x, 0.25f);
    EXPECT_NEAR(distance->GetMeasure(), 10, 1e-4f); // refreshed through the document
    EXPECT_EQ(distance->GetBasis(), LengthBasis::Calibrated);
    EXPECT_EQ(Annotations().size(), 1u);            // the line is not kept
    EXPECT_EQ(CCalibrateState::GetInstance()->GetHeld(), nullptr);
    ExpectIdle();

    // Cancel keeps the calibration in force.
    dialog.ok = false;
    tool.SelectMode(TOOL_CALIBRATION);
    Drag(Point{0, 30}, {Point{10, 30}});
    EXPECT_FLOAT_EQ(image->GetMeasureScale().x, 0.25f);
    ExpectIdle();

    // A length that is no positive number changes nothing either.
    dialog.ok = true;
    for (const float entered : {0.0f, -5.0f}) {
        dialog.entered = entered;
        tool.SelectMode(TOOL_CALIBRATION);
        Drag(Point{0, 30}, {Point{10, 30}});
        EXPECT_FLOAT_EQ(image->GetMeasureScale().x, 0.25f) << entered;
        EXPECT_NEAR(distance->GetMeasure(), 10, 1e-4f) << entered;
    }
}

TEST_F(Tool, CalibrationDialogStartsEmptyOnAnImageMeasuredInPixels) {
    Open(CSyntheticImage{});
    CFakeCalibrationDialog dialog;
    dialog.entered = 20;
    tool.SelectMode(TOOL_CALIBRATION);
    Drag(Point{0, 30}, {Point{40, 30}});
    EXPECT_FLOAT_EQ(dialog.shownDistance, 0); // not 40 pixels offered as millimetres
    const MeasureScale scale = document.GetCurrentImage()->GetMeasureScale();
    EXPECT_EQ(scale.basis, LengthBasis::Calibrated);
    EXPECT_FLOAT_EQ(scale.x, 0.5f);
}

TEST_F(Tool, EscapeWhileDrawingAbandonsTheShapeAndSelects) {
    Open();
    CFakeCalibrationDialog dialog;
    struct Case {
        const char* what;
        int mode;
        int clicks; // angle points placed before Escape; 0: Escape in the middle of a drag
    } cases[] = {
        {"rectangle in its drag", TOOL_RECTANGLE, 0},
        {"ellipse in its drag", TOOL_ELLIPSE, 0},
        {"distance in its drag", TOOL_DISTANCE, 0},
        {"calibration line in its drag", TOOL_CALIBRATION, 0},
        {"angle after its first arm end", TOOL_ANGLE, 1},
        {"angle on its second arm", TOOL_ANGLE, 2},
    };
    for (const Case& c : cases) {
        tool.SelectMode(c.mode);
        if (c.clicks == 0) {
            Down(10, 10);
            Move(30, 25);
        } else {
            for (int i = 0; i < c.clicks; ++i)
                Click(10.0f + 20 * i, 10);
            Move(30, 40);
        }
        ASSERT_NE(tool.GetStep(), 0) << c.what;
        EXPECT_EQ(tool.OnKeyDown(KEY_ESCAPE, 1, 0), 0) << c.what;
        ExpectIdle();
        EXPECT_TRUE(Annotations().empty()) << c.what;
        // The mouse going on changes nothing, and no dialog was asked.
        Up(30, 25, 0);
        Move(40, 40, 0);
        EXPECT_TRUE(Annotations().empty()) << c.what;
        EXPECT_TRUE(dialog.log.empty()) << c.what;
    }
    // Escape with nothing under way leaves the mode to the frame's accelerator.
    tool.SelectMode(TOOL_RECTANGLE);
    tool.OnKeyDown(KEY_ESCAPE, 1, 0);
    EXPECT_EQ(tool.GetMode(), TOOL_RECTANGLE);
}

TEST_F(Tool, ZeroLengthCalibrationLineShowsNoDialog) {
    Open();
    CFakeCalibrationDialog dialog;
    dialog.entered = 50;
    tool.SelectMode(TOOL_CALIBRATION);
    // A click, and a drag that comes back to its start.
    Click(20, 20);
    tool.SelectMode(TOOL_CALIBRATION);
    Drag(Point{20, 20}, {Point{30, 30}, Point{20, 20}});
    EXPECT_TRUE(dialog.log.empty());
    EXPECT_FALSE(document.GetCurrentImage()->IsCalibrated());
    ExpectIdle();
}

TEST_F(Tool, DraggingTheSelectedRectangleResizesIt) {
    Open();
    // A 20 x 10 rectangle at (10, 10); its bottom-right handle is at (30, 20).
    struct Case {
        const char* name;
        unsigned keys;
        Point to;
        float left, top, right, bottom;
    } cases[] = {
        {"plain", 0, {40, 24}, 10, 10, 40, 24},
        {"shift keeps 2:1", MOUSE_SHIFT, {40, 30}, 10, 10, 50, 30},
        {"ctrl mirrors about the centre", MOUSE_CONTROL, {34, 22}, 6, 8, 34, 22},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto rect = AddRect(10, 10, 30, 20);
        document.GetSelection().Select(rect, CSelection::SELECT_REPLACE);
        tool.SelectMode(TOOL_SELECT);
        EXPECT_EQ(tool.OnSetCursor(Map(30, 20), 0), CURSOR_SIZE_TOPLEFT_BOTTOMRIGHT);
        recorder.Reset();
        const unsigned flags = MOUSE_LBUTTON | c.keys;
        Down(30, 20, flags);
        Move(35, 22, flags);
        EXPECT_EQ(tool.GetState(), CTransformState::GetInstance());
        EXPECT_EQ(tool.GetMode(), TOOL_SELECT);
        Move(c.to.x, c.to.y, flags);
        Up(c.to.x, c.to.y, c.keys);
        ExpectBounds(*rect, c.left, c.top, c.right, c.bottom);
        EXPECT_EQ(recorder.codes, std::vector<unsigned>{NOTIFY_ANNOTATION_EDIT});
        EXPECT_EQ(document.GetSelection().GetTrackObject(), rect.get());
        EXPECT_EQ(tool.GetTrackObject(), nullptr);
        ExpectIdle();
        EXPECT_EQ(rect->GetHitCode(), HIT_NOTHING); // the drag was ended
        document.GetCurrentImage()->DeleteAllAnnotations();
    }
}

TEST_F(Tool, PressOnAnotherAnnotationSelectsItAndDragMovesItAtOnce) {
    Open();
    auto first = AddRect(2, 2, 12, 12);
    auto second = AddRect(30, 30, 50, 40);
    document.GetSelection().Select(first, CSelection::SELECT_REPLACE);
    tool.SelectMode(TOOL_SELECT);
    EXPECT_EQ(tool.OnSetCursor(Map(40, 35), 0), CURSOR_MOVE); // body of the other one
    EXPECT_EQ(tool.OnSetCursor(Map(20, 50), 0), CURSOR_NONE);
    recorder.Reset();
    Down(40, 35);
    EXPECT_EQ(document.GetSelection().GetTrackObject(), second.get());
    Move(43, 37);
    Move(45, 40);
    Up(45, 40);
    ExpectBounds(*second, 35, 35, 55, 45);
    ExpectBounds(*first, 2, 2, 12, 12);
    EXPECT_EQ(recorder.codes, (std::vector<unsigned>{NOTIFY_CURRENT, NOTIFY_ANNOTATION_EDIT}));
    ExpectIdle();

    // A drag on empty space empties the selection and moves nothing.
    Drag(Point{20, 55}, {Point{25, 58}});
    EXPECT_TRUE(document.GetSelection().IsEmpty());
    ExpectBounds(*second, 35, 35, 55, 45);
    ExpectIdle();
}

TEST_F(Tool, RightDragMovesTheSelectionWithoutChangingIt) {
    Open();
    auto first = AddRect(2, 2, 12, 12);
    auto second = AddRect(30, 30, 50, 40);
    document.GetSelection().Select(second, CSelection::SELECT_REPLACE);
    // A right press on the other annotation does not select it.
    RightDown(5, 5);
    RightUp(5, 5);
    EXPECT_EQ(document.GetSelection().GetTrackObject(), second.get());
    // A right drag that starts on the selected one moves it; a left press during it is ignored.
    RightDown(40, 35);
    tool.OnMouseMove(MOUSE_RBUTTON, Map(44, 36));
    EXPECT_EQ(tool.GetState(), CTransformState::GetInstance());
    Down(44, 36, MOUSE_LBUTTON | MOUSE_RBUTTON);
    Up(44, 36, MOUSE_RBUTTON);
    EXPECT_EQ(tool.GetState(), CTransformState::GetInstance());
    RightUp(44, 36);
    ExpectBounds(*second, 34, 31, 54, 41);
    ExpectBounds(*first, 2, 2, 12, 12);
    ExpectIdle();
}

TEST_F(Tool, EscapeDuringADragLeavesTheAnnotationWhereItWas) {
    Open();
    auto rect = AddRect(10, 10, 30, 20);
    document.GetSelection().Select(rect, CSelection::SELECT_REPLACE);
    Down(20, 15);
    Move(25, 18);
    recorder.Reset();
    EXPECT_EQ(tool.OnKeyDown(65, 1, 0), 0); // other keys change nothing
    EXPECT_EQ(tool.GetState(), CTransformState::GetInstance());
    EXPECT_EQ(tool.OnKeyDown(KEY_ESCAPE, 1, 0), 0);
    ExpectBounds(*rect, 15, 13, 35, 23);
    EXPECT_EQ(recorder.codes, std::vector<unsigned>{NOTIFY_ANNOTATION_EDIT});
    ExpectIdle();
    Move(40, 40); // the drag is over
    Up(40, 40);
    ExpectBounds(*rect, 15, 13, 35, 23);
}

TEST_F(Tool, SelectCommandDuringADragKeepsTheCaptureUntilTheNextClick) {
    Open();
    auto rect = AddRect(10, 10, 30, 20);
    document.GetSelection().Select(rect, CSelection::SELECT_REPLACE);
    Down(20, 15);
    Move(25, 18);
    // Esc as the accelerator of "&Select": the command reaches the tool before the key does.
    tool.SelectMode(CTool::ModeOfCommand(ID_TOOL_SELECT));
    EXPECT_EQ(tool.GetState(), CSelectState::GetInstance());
    EXPECT_EQ(tool.GetStep(), 0);
    EXPECT_TRUE(tool.HasCapture());
    Move(30, 30);
    Up(30, 30);
    ExpectBounds(*rect, 15, 13, 35, 23);
    EXPECT_TRUE(view.captured);
    Click(30, 30);
    ExpectIdle();
}

TEST_F(Tool, DeletingTheDraggedAnnotationEndsTheDrag) {
    Open();
    auto rect = AddRect(10, 10, 30, 20);
    document.GetSelection().Select(rect, CSelection::SELECT_REPLACE);
    Down(20, 15);
    Move(25, 18);
    ASSERT_EQ(tool.GetTrackObject(), rect.get());
    // The Delete key is not an edit command, so it reaches the selection during the drag.
    document.GetSelection().DeleteSelected();
    rect.reset(); // the last holder: the annotation is gone
    Move(30, 20);
    ExpectIdle();
    EXPECT_EQ(tool.GetTrackObject(), nullptr);
    Up(30, 20);
    ExpectIdle();
}

TEST_F(Tool, UnfinishedConstructionIsDroppedWithTheModeOrTheTool) {
    Open();
    tool.SelectMode(TOOL_ANGLE);
    Click(0, 0);
    ASSERT_NE(CAngleState::GetInstance()->GetHeld(), nullptr);
    // Another view's tool in the same mode does not draw or extend this tool's angle.
    {
        CTool other;
        ASSERT_TRUE(other.SetView(&view));
        other.SelectMode(TOOL_ANGLE);
        CRecordingGraphics recording = MakeRecordingGraphics();
        other.Draw(recording.graphics);
        EXPECT_TRUE(recording.calls->empty());
    }
    EXPECT_NE(CAngleState::GetInstance()->GetHeld(), nullptr);
    tool.SelectMode(TOOL_PAN);
    EXPECT_EQ(CAngleState::GetInstance()->GetHeld(), nullptr);

    CFakeView view2{&document};
    auto tool2 = std::make_unique<CTool>();
    ASSERT_TRUE(tool2->SetView(&view2));
    tool2->SelectMode(TOOL_CALIBRATION);
    tool2->OnLButtonDown(MOUSE_LBUTTON, Point{5, 5});
    ASSERT_NE(CCalibrateState::GetInstance()->GetHeld(), nullptr);
    tool2->ReleaseCapture();
    tool2.reset();
    EXPECT_EQ(CCalibrateState::GetInstance()->GetHeld(), nullptr);
}
