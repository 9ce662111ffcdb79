#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "DocumentTestSupport.h"
#include "FakeView.h"
#include "ScopedServices.h"
#include "TestFolder.h"
#include "annotation/MAngleObject.h"
#include "annotation/MDistanceObject.h"
#include "annotation/MEllipseObject.h"
#include "annotation/MRectObject.h"
#include "annotation/TrackEvent.h"
#include "app/VLSetting.h"
#include "app/WindowLevelPresets.h"
#include "document/CommandIds.h"
#include "document/CommandRouter.h"
#include "document/CommandTable.h"
#include "document/VelmoraDoc.h"
#include "imaging/DCMImageObject.h"
#include "model/DicomContainer.h"
#include "model/DicomPatient.h"
#include "util/Utf8.h"
#include "view/Selection.h"
#include "view/Tool.h"

namespace {

constexpr float kPi = 3.14159265f;

// One user session on a scanned folder, as the image view would drive it: a document, a view
// showing the current image 1:1, its tool, and the routing chain the view builds (tool, the
// view's tool commands, document). Two patients: "Alpha" with a three-image series at 0.5 mm
// per pixel and a series of one three-frame image, "Beta" with one image.
class DocumentWorkflow : public ::testing::Test {
protected:
    void SetUp() override {
        CWindowLevelPresets& presets = GetSettings()->GetPresets();
        for (size_t i = 0; i < presets.GetPresetCount(); ++i)
            savedPresets.push_back(presets.GetPreset(i));
        presetsModified = presets.IsModified();

        // The view's own table: the tool commands choose a mode and show the chosen one checked.
        for (unsigned id : {ID_TOOL_SELECT, ID_MEASURE_DISTANCE, ID_MEASURE_ANGLE, ID_MEASURE_ELLIPSE,
                            ID_MEASURE_RECTANGLE, ID_TOOL_CALIBRATION}) {
            viewCommands.Add(
                id, [this](unsigned command) { tool.SelectMode(CTool::ModeOfCommand(command)); },
                [this](CCmdUI& update) {
                    update.SetCheck(tool.GetMode() == CTool::ModeOfCommand(update.GetId()));
                });
        }
        router.SetChain({&tool, &viewCommands, &document});

        CSyntheticImage ct;
        ct.patientName = "Alpha^Ann";
        ct.patientId = "P1";
        ct.studyInstanceUid = "1.2.826.0.1.3680043.9.7777.10";
        ct.modality = "CT";
        ct.seriesInstanceUid = "1.2.826.0.1.3680043.9.7777.10.1";
        ct.seriesNumber = 1;
        ct.pixelSpacing = "0.5\\0.5";
        ct.windowCenter = "40";
        ct.windowWidth = "400";
        CSyntheticImage frames = ct;
        frames.seriesInstanceUid = "1.2.826.0.1.3680043.9.7777.10.2";
        frames.seriesNumber = 2;
        frames.pixelSpacing.clear();
        frames.columns = 32;
        frames.rows = 24;
        frames.frames = 3;
        frames.windowCenter = "100";
        frames.windowWidth = "200";
        CSyntheticImage other;
        other.patientName = "Beta^Bob";
        other.patientId = "P2";
        other.studyInstanceUid = "1.2.826.0.1.3680043.9.7777.20";
        other.seriesInstanceUid = "1.2.826.0.1.3680043.9.7777.20.1";
        other.columns = 16;
        other.rows = 16;
        other.windowCenter = "50";
        other.windowWidth = "100";
        std::vector<CDicomFixtureFile> files;
        for (int i = 1; i <= 3; ++i) {
            ct.instanceNumber = i;
            files.push_back({"alpha/ct" + std::to_string(i) + ".dcm", ct});
        }
        files.push_back({"alpha/frames.dcm", frames});
        files.push_back({"beta/one.dcm", other});
        ASSERT_TRUE(WriteDicomFiles(folder, files));
    }
    void TearDown() override {
        CWindowLevelPresets& presets = GetSettings()->GetPresets();
        presets.ClearPresets();
        for (const auto& preset : savedPresets)
            presets.AddPreset(preset.name, preset.center, preset.width);
        presets.SetModified(presetsModified);
    }

    // Opens the folder (a path ending in a separator is scanned) and shows the first image 1:1.
    void OpenFolder() {
        document.Attach(&recorder);
        ASSERT_TRUE(document.OnOpenDocument(Utf8ToWide(folder.Path().string() + "/")));
        view.mapping.InitialUpdate();
        view.mapping.ActualSize();
        ASSERT_TRUE(tool.SetView(&view));
    }

    // Mouse events in window points, mapped to the image as the view does.
    Point Map(float x, float y) {
        Point p{x, y};
        view.mapping.WindowToImagePoint(p);
        return p;
    }
    void Down(float x, float y, unsigned flags = MOUSE_LBUTTON) { tool.OnLButtonDown(flags, Map(x, y)); }
    void Up(float x, float y, unsigned flags = 0) { tool.OnLButtonUp(flags, Map(x, y)); }
    void Move(float x, float y, unsigned flags = MOUSE_LBUTTON) { tool.OnMouseMove(flags, Map(x, y)); }
    void Click(float x, float y) {
        Down(x, y);
        Up(x, y);
    }
    // A left drag in three movements; `keys` (Shift, Ctrl) are held throughout.
    void Drag(Point from, Point to, unsigned keys = 0) {
        Down(from.x, from.y, MOUSE_LBUTTON | keys);
        Move((from.x + to.x) / 2, (from.y + to.y) / 2, MOUSE_LBUTTON | keys);
        Move(to.x, to.y, MOUSE_LBUTTON | keys);
        Up(to.x, to.y, keys);
    }

    // Steps through the whole tree to the image of `name` (a file of the folder).
    void ShowFile(const std::string& name) {
        for (int step = 0; step < 8 && CurrentFile() != File(name); ++step)
            document.NextImage(false, CDicomContainer::SCOPE_ALL);
        ASSERT_EQ(CurrentFile(), File(name));
    }
    CDCMImageObject* Current() { return document.GetCurrentDicomImage(); }
    // The file of the current image, to tell the images of the folder apart.
    std::wstring CurrentFile() { return Current() ? Current()->GetFilePath() : std::wstring(); }
    std::wstring File(const std::string& name) { return Utf8ToWide((folder.Path() / name).string()); }
    std::pair<double, double> Window() {
        double center = 0, width = 0;
        Current()->GetWindow(center, width);
        return {center, width};
    }
    bool Enabled(unsigned id) { return router.QueryState(id).IsEnabled(); }
    bool Checked(unsigned id) { return router.QueryState(id).IsChecked(); }
    std::wstring PaneText(unsigned id) { return router.QueryState(id).GetText(); }
    size_t AnnotationCount() { return document.GetCurrentImage()->GetAnnotations().size(); }
    std::shared_ptr<CAnnotationObject> LastAnnotation() {
        return document.GetCurrentImage()->GetAnnotations().back();
    }
    void ExpectSelected(const std::shared_ptr<CAnnotationObject>& annotation) {
        ASSERT_EQ(document.GetSelection().GetItems().size(), 1u);
        EXPECT_EQ(document.GetSelection().GetItems()[0], annotation);
    }
    using Codes = std::vector<unsigned>;

    // Steps of the measuring tests, each with the tool its command chooses, on the first image.
    struct CShapes {
        std::shared_ptr<CMDistanceObject> distance;
        std::shared_ptr<CMAngleObject> angle;
        std::shared_ptr<CMEllipseObject> ellipse;
        std::shared_ptr<CMRectObject> rect;
    };
    // 40 pixels across: 20 mm.
    std::shared_ptr<CMDistanceObject> DrawDistance() {
        EXPECT_TRUE(router.Execute(ID_MEASURE_DISTANCE));
        Drag({10, 10}, {50, 10});
        return std::dynamic_pointer_cast<CMDistanceObject>(LastAnnotation());
    }
    // A right angle at (20, 40).
    std::shared_ptr<CMAngleObject> DrawAngle() {
        EXPECT_TRUE(router.Execute(ID_MEASURE_ANGLE));
        Click(20, 20);
        Click(20, 40);
        Click(40, 40);
        return std::dynamic_pointer_cast<CMAngleObject>(LastAnnotation());
    }
    // The distance, the angle, a 20 x 10 pixel ellipse and a 16 x 12 pixel rectangle, which stays selected.
    CShapes DrawShapes() {
        CShapes shapes;
        shapes.distance = DrawDistance();
        shapes.angle = DrawAngle();
        EXPECT_TRUE(router.Execute(ID_MEASURE_ELLIPSE));
        Drag({10, 44}, {30, 54});
        shapes.ellipse = std::dynamic_pointer_cast<CMEllipseObject>(LastAnnotation());
        EXPECT_TRUE(router.Execute(ID_MEASURE_RECTANGLE));
        Drag({40, 44}, {56, 56});
        shapes.rect = std::dynamic_pointer_cast<CMRectObject>(LastAnnotation());
        EXPECT_EQ(AnnotationCount(), 4u);
        return shapes;
    }
    // With the select tool: the rectangle moved by its body and widened with Shift to 24 x 18 pixels,
    // then the distance's end dragged down to make it 25 mm.
    void EditShapes() {
        EXPECT_TRUE(router.Execute(ID_TOOL_SELECT));
        Drag({48, 50}, {43, 45});
        Drag({51, 51}, {59, 54}, MOUSE_SHIFT);
        Click(30, 10);
        Drag({50, 10}, {50, 40});
    }
    // A 60-pixel (30 mm) distance on the second image of the series; the first is shown again after.
    std::shared_ptr<CAnnotationObject> DrawOnSecondImage() {
        EXPECT_TRUE(router.Execute(ID_NEXT_IMAGE));
        view.mapping.UpdateMapping();
        EXPECT_TRUE(router.Execute(ID_MEASURE_DISTANCE));
        Drag({0, 0}, {0, 60});
        auto drawn = LastAnnotation();
        EXPECT_TRUE(router.Execute(ID_PREVIOUS_IMAGE));
        return drawn;
    }
    // A 40-pixel line calibrated to 10 mm, then a new 40-pixel distance, which stays selected.
    std::shared_ptr<CAnnotationObject> CalibrateAndMeasure() {
        dialogs.entered = 10;
        EXPECT_TRUE(router.Execute(ID_TOOL_CALIBRATION));
        Drag({10, 62}, {50, 62});
        EXPECT_TRUE(router.Execute(ID_MEASURE_DISTANCE));
        Drag({10, 30}, {50, 30});
        return LastAnnotation();
    }

    CTestFolder folder;
    CMessageRecorder messages;
    CFakeCalibrationDialog dialogs;
    CNotificationRecorder recorder;
    CVelmoraDoc document;
    CFakeView view{&document};
    CTool tool;
    CCommandTable viewCommands;
    CCommandRouter router;
    std::vector<CWindowLevelPreset> savedPresets;
    bool presetsModified = false;
};

// The perimeter of an ellipse with half axes of 5 and 2.5 mm, as the ellipse measures it.
const float kEllipsePerimeter = 2 * kPi * std::sqrt((5.0f * 5.0f + 2.5f * 2.5f) / 2);

void ExpectBounds(const CAnnotationObject& annotation, float left, float top, float right, float bottom) {
    const CBounds b = annotation.GetBounds();
    EXPECT_FLOAT_EQ(b.left, left);
    EXPECT_FLOAT_EQ(b.top, top);
    EXPECT_FLOAT_EQ(b.right, right);
    EXPECT_FLOAT_EQ(b.bottom, bottom);
}

} // namespace

TEST_F(DocumentWorkflow, OpensOnTheFirstImageOfTheWholeTree) {
    // The whole tree, the first image current, one load notice after the selection's.
    OpenFolder();
    EXPECT_EQ(recorder.codes, (Codes{NOTIFY_CURRENT, NOTIFY_LOADED}));
    ASSERT_NE(document.GetContainer(), nullptr);
    EXPECT_EQ(document.GetContainer()->GetPatients().size(), 2u);
    EXPECT_EQ(CurrentFile(), File("alpha/ct1.dcm"));
    EXPECT_FALSE(document.IsModified());
    const auto spacing = Current()->GetPixelSpacing();
    EXPECT_FLOAT_EQ(spacing.first, 0.5f);
    EXPECT_FLOAT_EQ(spacing.second, 0.5f);
    EXPECT_EQ(PaneText(ID_PANE_IMAGE_SIZE), L"   64x64   ");
    EXPECT_EQ(PaneText(ID_PANE_PLANE), L" Plane: 1/1 ");
    // One frame: neither plane command has anywhere to go.
    EXPECT_FALSE(Enabled(ID_NEXT_PLANE));
    EXPECT_FALSE(Enabled(ID_PREVIOUS_PLANE));
    EXPECT_TRUE(Enabled(ID_NEXT_IMAGE));
    EXPECT_TRUE(Checked(ID_TOOL_SELECT));
}

TEST_F(DocumentWorkflow, ImageStepsWrapAcrossEverythingWhileSeriesStepsStop) {
    OpenFolder();
    // Images within the series: the command wraps across everything, the scoped steps stop.
    recorder.Reset();
    ASSERT_TRUE(router.Execute(ID_NEXT_IMAGE));
    EXPECT_EQ(CurrentFile(), File("alpha/ct2.dcm"));
    ASSERT_EQ(recorder.codes, (Codes{NOTIFY_CURRENT, NOTIFY_IMAGE}));
    EXPECT_EQ(recorder.params[1], Current()); // the image notice names the new image
    ASSERT_TRUE(document.NextImage(false, CDicomContainer::SCOPE_SERIES));
    EXPECT_EQ(CurrentFile(), File("alpha/ct3.dcm"));
    recorder.Reset();
    EXPECT_FALSE(document.NextImage(false, CDicomContainer::SCOPE_SERIES));
    EXPECT_EQ(CurrentFile(), File("alpha/ct3.dcm"));
    EXPECT_TRUE(recorder.codes.empty());
    ASSERT_TRUE(document.NextImage(true, CDicomContainer::SCOPE_SERIES)); // wraps within the series
    EXPECT_EQ(CurrentFile(), File("alpha/ct1.dcm"));
    ASSERT_TRUE(document.PreviousImage(true, CDicomContainer::SCOPE_SERIES));
    EXPECT_EQ(CurrentFile(), File("alpha/ct3.dcm"));
    ASSERT_TRUE(document.PreviousImage(false, CDicomContainer::SCOPE_SERIES));
    EXPECT_EQ(CurrentFile(), File("alpha/ct2.dcm"));
}

TEST_F(DocumentWorkflow, StudyScopePassesOnToTheNextSeries) {
    OpenFolder();
    ShowFile("alpha/ct2.dcm");
    // The study scope passes on to the three-frame series.
    ASSERT_TRUE(document.NextImage(false, CDicomContainer::SCOPE_SERIES));
    ASSERT_TRUE(document.NextImage(false, CDicomContainer::SCOPE_STUDY));
    EXPECT_EQ(CurrentFile(), File("alpha/frames.dcm"));
    ASSERT_EQ(Current()->GetFrameCount(), 3);
    EXPECT_EQ(PaneText(ID_PANE_IMAGE_SIZE), L"   32x24   ");
    EXPECT_EQ(PaneText(ID_PANE_PLANE), L" Plane: 1/3 ");
    EXPECT_TRUE(Enabled(ID_NEXT_PLANE));
    EXPECT_FALSE(Enabled(ID_PREVIOUS_PLANE));
}

TEST_F(DocumentWorkflow, PlaneCommandsWrapWhilePlainStepsStop) {
    OpenFolder();
    ShowFile("alpha/frames.dcm");
    // Planes: the commands wrap, the plain steps stop at the ends; only moves are announced.
    recorder.Reset();
    ASSERT_TRUE(router.Execute(ID_NEXT_PLANE));
    EXPECT_EQ(Current()->GetCurrentFrame(), 1);
    EXPECT_EQ(recorder.codes, Codes{NOTIFY_IMAGE});
    EXPECT_EQ(recorder.params[0], nullptr);
    EXPECT_TRUE(Enabled(ID_PREVIOUS_PLANE));
    ASSERT_TRUE(document.NextPlane(false));
    EXPECT_EQ(PaneText(ID_PANE_PLANE), L" Plane: 3/3 ");
    EXPECT_FALSE(Enabled(ID_NEXT_PLANE));
    recorder.Reset();
    EXPECT_FALSE(document.NextPlane(false));
    EXPECT_EQ(Current()->GetCurrentFrame(), 2);
    EXPECT_TRUE(recorder.codes.empty());
    ASSERT_TRUE(router.Execute(ID_NEXT_PLANE)); // from the last plane back to the first
    EXPECT_EQ(Current()->GetCurrentFrame(), 0);
    EXPECT_FALSE(document.PreviousPlane(false));
    EXPECT_EQ(Current()->GetCurrentFrame(), 0);
    ASSERT_TRUE(document.PreviousPlane(true));
    EXPECT_EQ(Current()->GetCurrentFrame(), 2);
    ASSERT_TRUE(router.Execute(ID_PREVIOUS_PLANE));
    EXPECT_EQ(Current()->GetCurrentFrame(), 1);
    EXPECT_EQ(recorder.codes, (Codes{NOTIFY_IMAGE, NOTIFY_IMAGE, NOTIFY_IMAGE}));
}

TEST_F(DocumentWorkflow, PatientScopeStopsAndTheCommandWrapsPastTheLastImage) {
    OpenFolder();
    ShowFile("alpha/frames.dcm");
    // Patient and overall scopes: the last image of "Alpha", then "Beta" and around.
    recorder.Reset();
    EXPECT_FALSE(document.NextImage(false, CDicomContainer::SCOPE_PATIENT));
    EXPECT_TRUE(recorder.codes.empty());
    ASSERT_TRUE(document.NextImage(false, CDicomContainer::SCOPE_ALL));
    EXPECT_EQ(CurrentFile(), File("beta/one.dcm"));
    EXPECT_EQ(PaneText(ID_PANE_PLANE), L" Plane: 1/1 ");
    EXPECT_FALSE(document.NextImage(false, CDicomContainer::SCOPE_ALL));
    ASSERT_TRUE(document.PreviousImage(false, CDicomContainer::SCOPE_ALL));
    EXPECT_EQ(CurrentFile(), File("alpha/frames.dcm"));
    ASSERT_TRUE(document.NextImage(false, CDicomContainer::SCOPE_ALL));
    ASSERT_TRUE(router.Execute(ID_NEXT_IMAGE)); // past the very last image to the first
    EXPECT_EQ(CurrentFile(), File("alpha/ct1.dcm"));
    EXPECT_FALSE(document.IsModified()); // stepping changes nothing
}

TEST_F(DocumentWorkflow, TypedWindowStaysWithItsSeries) {
    OpenFolder();
    // Windows: the stored window first, then one typed in, which its series keeps.
    EXPECT_EQ(Window(), std::make_pair(40.0, 400.0));
    EXPECT_TRUE(Enabled(ID_WINDOW_EDIT));
    dialogs.windowCenter = 10;
    dialogs.windowWidth = 100;
    recorder.Reset();
    ASSERT_TRUE(router.Execute(ID_WINDOW_EDIT));
    EXPECT_EQ(dialogs.shownCenter, 40);
    EXPECT_EQ(dialogs.shownWidth, 400);
    EXPECT_EQ(Window(), std::make_pair(10.0, 100.0));
    EXPECT_EQ(recorder.codes, Codes{NOTIFY_WINDOWLEVEL});
    EXPECT_FALSE(document.IsModified()); // only what is shown changed
    ASSERT_TRUE(router.Execute(ID_NEXT_IMAGE));
    EXPECT_EQ(Window(), std::make_pair(10.0, 100.0)); // same series
    ASSERT_TRUE(document.NextImage(false, CDicomContainer::SCOPE_ALL));
    ASSERT_TRUE(document.NextImage(false, CDicomContainer::SCOPE_ALL));
    EXPECT_EQ(CurrentFile(), File("alpha/frames.dcm"));
    EXPECT_EQ(Window(), std::make_pair(100.0, 200.0)); // another series keeps its own
    ASSERT_TRUE(document.PreviousImage(false, CDicomContainer::SCOPE_ALL));
    EXPECT_EQ(CurrentFile(), File("alpha/ct3.dcm"));
    EXPECT_EQ(Window(), std::make_pair(10.0, 100.0));
}

TEST_F(DocumentWorkflow, DefaultAutoAndPresetWindows) {
    OpenFolder();
    ShowFile("alpha/ct3.dcm");
    // A typed window first, which Default replaces.
    dialogs.windowCenter = 10;
    dialogs.windowWidth = 100;
    ASSERT_TRUE(router.Execute(ID_WINDOW_EDIT));
    ASSERT_EQ(Window(), std::make_pair(10.0, 100.0));

    // Default and auto: the stored window, and one over the stored values 0 to 126 (DCMTK counts
    // both ends in the width).
    recorder.Reset();
    ASSERT_TRUE(router.Execute(ID_WINDOW_DEFAULT));
    EXPECT_EQ(Window(), std::make_pair(40.0, 400.0));
    ASSERT_TRUE(router.Execute(ID_WINDOW_AUTO));
    EXPECT_EQ(Window(), std::make_pair(63.5, 127.0));
    EXPECT_EQ(recorder.codes, (Codes{NOTIFY_WINDOWLEVEL, NOTIFY_WINDOWLEVEL}));

    // A preset saved from the dialog, then applied by its command; the combo box shows it.
    GetSettings()->GetPresets().ClearPresets();
    dialogs.presetName = L"Bone";
    dialogs.windowCenter = 300;
    dialogs.windowWidth = 1500;
    ASSERT_TRUE(router.Execute(ID_SAVE_PRESET));
    ASSERT_EQ(GetSettings()->GetPresets().GetPresetCount(), 1u);
    EXPECT_EQ(router.QueryState(ID_PRESET_COMBO).GetComboSelection(), CCmdUI::kComboNone);
    recorder.Reset();
    ASSERT_TRUE(router.Execute(ID_PRESET_FIRST));
    EXPECT_EQ(Window(), std::make_pair(300.0, 1500.0));
    EXPECT_EQ(recorder.codes, Codes{NOTIFY_WINDOWLEVEL});
    EXPECT_EQ(router.QueryState(ID_PRESET_COMBO).GetComboSelection(), 2);
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(DocumentWorkflow, DistanceMeasuresInMillimetresAndIsSelected) {
    OpenFolder();
    ASSERT_EQ(CurrentFile(), File("alpha/ct1.dcm"));
    EXPECT_FALSE(Enabled(ID_DELETE_SELECTED));

    // 40 pixels across at 0.5 mm per pixel.
    ASSERT_TRUE(router.Execute(ID_MEASURE_DISTANCE));
    EXPECT_TRUE(Checked(ID_MEASURE_DISTANCE));
    EXPECT_FALSE(Checked(ID_TOOL_SELECT));
    recorder.Reset();
    Drag({10, 10}, {50, 10});
    ASSERT_EQ(AnnotationCount(), 1u);
    auto distance = std::dynamic_pointer_cast<CMDistanceObject>(LastAnnotation());
    ASSERT_NE(distance, nullptr);
    EXPECT_NEAR(distance->GetMeasure(), 20.0f, 1e-4f);
    EXPECT_EQ(recorder.codes, (Codes{NOTIFY_ANNOTATIONS, NOTIFY_CURRENT}));
    ExpectSelected(distance);
    EXPECT_TRUE(Enabled(ID_DELETE_SELECTED));
}

TEST_F(DocumentWorkflow, AngleJoinsTheImageOnItsThirdClick) {
    OpenFolder();
    DrawDistance();

    // Three clicks, a right angle at (20, 40).
    ASSERT_TRUE(router.Execute(ID_MEASURE_ANGLE));
    EXPECT_TRUE(Checked(ID_MEASURE_ANGLE));
    EXPECT_FALSE(Checked(ID_MEASURE_DISTANCE));
    recorder.Reset();
    Click(20, 20);
    Click(20, 40);
    EXPECT_EQ(AnnotationCount(), 1u); // not in the image until the third point
    Click(40, 40);
    ASSERT_EQ(AnnotationCount(), 2u);
    auto angle = std::dynamic_pointer_cast<CMAngleObject>(LastAnnotation());
    ASSERT_NE(angle, nullptr);
    EXPECT_NEAR(angle->GetAngle(), 90.0f, 1e-4f);
    EXPECT_EQ(recorder.codes, (Codes{NOTIFY_ANNOTATIONS, NOTIFY_CURRENT}));
    ExpectSelected(angle);
}

TEST_F(DocumentWorkflow, EllipseAndRectangleMeasureLengthAndArea) {
    OpenFolder();
    DrawDistance();
    DrawAngle();

    // 20 x 10 pixels are half axes of 5 and 2.5 mm.
    ASSERT_TRUE(router.Execute(ID_MEASURE_ELLIPSE));
    Drag({10, 44}, {30, 54});
    ASSERT_EQ(AnnotationCount(), 3u);
    auto ellipse = std::dynamic_pointer_cast<CMEllipseObject>(LastAnnotation());
    ASSERT_NE(ellipse, nullptr);
    EXPECT_NEAR(ellipse->GetMeasure(), kEllipsePerimeter, 1e-3f); // 24.84 mm
    EXPECT_NEAR(ellipse->GetArea(), kPi * 5.0f * 2.5f, 1e-3f);    // 39.27 mm²

    // 16 x 12 pixels, 8 x 6 mm.
    ASSERT_TRUE(router.Execute(ID_MEASURE_RECTANGLE));
    EXPECT_TRUE(Checked(ID_MEASURE_RECTANGLE));
    Drag({40, 44}, {56, 56});
    ASSERT_EQ(AnnotationCount(), 4u);
    auto rect = std::dynamic_pointer_cast<CMRectObject>(LastAnnotation());
    ASSERT_NE(rect, nullptr);
    EXPECT_NEAR(rect->GetMeasure(), 28.0f, 1e-4f);
    EXPECT_NEAR(rect->GetArea(), 48.0f, 1e-4f);
    ExpectSelected(rect);
}

TEST_F(DocumentWorkflow, SelectToolMovesResizesAndEditsKeepingTheMeasure) {
    OpenFolder();
    const CShapes shapes = DrawShapes();
    auto rect = shapes.rect;
    auto distance = shapes.distance;

    // Move the selected rectangle by its body; the measurement stays.
    ASSERT_TRUE(router.Execute(ID_TOOL_SELECT));
    EXPECT_TRUE(Checked(ID_TOOL_SELECT));
    recorder.Reset();
    Drag({48, 50}, {43, 45});
    ExpectBounds(*rect, 35, 39, 51, 51);
    EXPECT_NEAR(rect->GetMeasure(), 28.0f, 1e-4f);
    EXPECT_NEAR(rect->GetArea(), 48.0f, 1e-4f);
    EXPECT_EQ(recorder.codes, Codes{NOTIFY_ANNOTATION_EDIT});
    ExpectSelected(rect);

    // Shift on the bottom-right handle keeps 4:3: the wider drag wins, the height follows.
    recorder.Reset();
    Drag({51, 51}, {59, 54}, MOUSE_SHIFT);
    ExpectBounds(*rect, 35, 39, 59, 57); // 24 x 18 pixels
    EXPECT_NEAR(rect->GetMeasure(), 42.0f, 1e-4f);
    EXPECT_NEAR(rect->GetArea(), 108.0f, 1e-4f);
    EXPECT_EQ(recorder.codes, Codes{NOTIFY_ANNOTATION_EDIT});

    // A click on the distance selects it; its end dragged down makes a 3-4-5 triangle: 25 mm.
    recorder.Reset();
    Click(30, 10);
    ExpectSelected(distance);
    EXPECT_EQ(recorder.codes.front(), NOTIFY_CURRENT);
    Drag({50, 10}, {50, 40});
    ExpectBounds(*distance, 10, 10, 50, 40);
    EXPECT_NEAR(distance->GetMeasure(), 25.0f, 1e-4f);
    ExpectSelected(distance);
}

TEST_F(DocumentWorkflow, AnotherImageHasItsOwnAnnotationsAndNoSelection) {
    OpenFolder();
    DrawShapes();
    EditShapes();

    // A distance on another image of the series.
    ASSERT_TRUE(router.Execute(ID_NEXT_IMAGE));
    view.mapping.UpdateMapping();
    ASSERT_EQ(CurrentFile(), File("alpha/ct2.dcm"));
    EXPECT_EQ(AnnotationCount(), 0u);
    EXPECT_FALSE(Enabled(ID_DELETE_SELECTED)); // a new image empties the selection
    ASSERT_TRUE(router.Execute(ID_MEASURE_DISTANCE));
    Drag({0, 0}, {0, 60});
    auto otherDistance = LastAnnotation();
    EXPECT_NEAR(otherDistance->GetMeasure(), 30.0f, 1e-4f);
    ASSERT_TRUE(router.Execute(ID_PREVIOUS_IMAGE));
    ASSERT_EQ(CurrentFile(), File("alpha/ct1.dcm"));
    ASSERT_EQ(AnnotationCount(), 4u);
}

TEST_F(DocumentWorkflow, CalibrationScalesTheSeriesAndLaterMeasurements) {
    OpenFolder();
    const CShapes shapes = DrawShapes();
    EditShapes();
    const auto otherDistance = DrawOnSecondImage(); // not on show during the calibration

    // A 40-pixel line said to be 10 mm is 0.25 mm per pixel, half the spacing, so every length on
    // the images of the series with these pixels halves and every area quarters; angles stay.
    dialogs.entered = 10;
    ASSERT_TRUE(router.Execute(ID_TOOL_CALIBRATION));
    EXPECT_TRUE(Checked(ID_TOOL_CALIBRATION));
    const int repaints = view.invalidates;
    Drag({10, 62}, {50, 62});
    EXPECT_GT(view.invalidates, repaints);
    EXPECT_EQ(dialogs.log, std::vector<std::wstring>{L"calibration"});
    EXPECT_FLOAT_EQ(dialogs.shownDistance, 20); // the line as measured before: 40 pixels of 0.5 mm
    ASSERT_TRUE(Current()->IsCalibrated());
    EXPECT_FLOAT_EQ(Current()->GetMeasureScale().x, 0.25f);
    EXPECT_FLOAT_EQ(Current()->GetMeasureScale().y, 0.25f);
    EXPECT_EQ(AnnotationCount(), 4u); // the calibration line is not kept
    EXPECT_NEAR(shapes.distance->GetMeasure(), 12.5f, 1e-4f);
    EXPECT_NEAR(shapes.angle->GetAngle(), 90.0f, 1e-4f);
    EXPECT_NEAR(shapes.ellipse->GetMeasure(), kEllipsePerimeter / 2, 1e-3f);
    EXPECT_NEAR(shapes.ellipse->GetArea(), kPi * 5.0f * 2.5f / 4, 1e-3f);
    EXPECT_NEAR(shapes.rect->GetMeasure(), 21.0f, 1e-4f);
    EXPECT_NEAR(shapes.rect->GetArea(), 27.0f, 1e-4f);
    EXPECT_NEAR(otherDistance->GetMeasure(), 15.0f, 1e-4f);
    EXPECT_EQ(tool.GetMode(), TOOL_SELECT); // back to selecting
    EXPECT_TRUE(Checked(ID_TOOL_SELECT));

    // Measurements made after it use the calibration too: 40 pixels are now 10 mm.
    ASSERT_TRUE(router.Execute(ID_MEASURE_DISTANCE));
    Drag({10, 30}, {50, 30});
    EXPECT_NEAR(LastAnnotation()->GetMeasure(), 10.0f, 1e-4f);
    ASSERT_EQ(AnnotationCount(), 5u);
}

TEST_F(DocumentWorkflow, ResetCalibrationMeasuresWithPixelSpacingAgain) {
    OpenFolder();
    const CShapes shapes = DrawShapes();
    EditShapes();
    const auto otherDistance = DrawOnSecondImage();
    const auto calibrated = CalibrateAndMeasure();

    // Both images of the series measure with Pixel Spacing again.
    EXPECT_TRUE(Enabled(ID_RESET_CALIBRATION));
    ASSERT_TRUE(router.Execute(ID_RESET_CALIBRATION));
    EXPECT_FALSE(Current()->IsCalibrated());
    EXPECT_FALSE(Enabled(ID_RESET_CALIBRATION));
    EXPECT_NEAR(shapes.distance->GetMeasure(), 25.0f, 1e-4f);
    EXPECT_NEAR(otherDistance->GetMeasure(), 30.0f, 1e-4f);
    EXPECT_NEAR(calibrated->GetMeasure(), 20.0f, 1e-4f);
    EXPECT_EQ(calibrated->GetBasis(), LengthBasis::Millimetres);
}

TEST_F(DocumentWorkflow, DeleteRemovesTheSelectedAnnotationThenAPickedOne) {
    OpenFolder();
    const CShapes shapes = DrawShapes();
    EditShapes();
    DrawOnSecondImage();
    const auto calibrated = CalibrateAndMeasure();
    ASSERT_TRUE(router.Execute(ID_RESET_CALIBRATION));

    // The one just drawn.
    ExpectSelected(calibrated);
    EXPECT_TRUE(Enabled(ID_DELETE_SELECTED));
    recorder.Reset();
    ASSERT_TRUE(router.ExecuteIfEnabled(ID_DELETE_SELECTED));
    EXPECT_EQ(AnnotationCount(), 4u);
    EXPECT_EQ(recorder.codes, Codes{NOTIFY_CURRENT});
    EXPECT_FALSE(Enabled(ID_DELETE_SELECTED));
    EXPECT_FALSE(router.ExecuteIfEnabled(ID_DELETE_SELECTED)); // the Delete key on nothing
    EXPECT_EQ(AnnotationCount(), 4u);

    // The rectangle, picked by a click.
    ASSERT_TRUE(router.Execute(ID_TOOL_SELECT));
    Click(45, 48);
    ExpectSelected(shapes.rect);
    ASSERT_TRUE(router.ExecuteIfEnabled(ID_DELETE_SELECTED));
    const auto& left = document.GetCurrentImage()->GetAnnotations();
    ASSERT_EQ(left.size(), 3u);
    EXPECT_EQ(left[0], shapes.distance);
    EXPECT_EQ(left[1], shapes.angle);
    EXPECT_EQ(left[2], shapes.ellipse);
}

TEST_F(DocumentWorkflow, DeleteAllEmptiesThisImageOnly) {
    OpenFolder();
    const CShapes shapes = DrawShapes();
    EditShapes();
    const auto otherDistance = DrawOnSecondImage();
    CalibrateAndMeasure();
    ASSERT_TRUE(router.Execute(ID_RESET_CALIBRATION));
    ASSERT_TRUE(router.ExecuteIfEnabled(ID_DELETE_SELECTED)); // the distance drawn last
    ASSERT_TRUE(router.Execute(ID_TOOL_SELECT));

    Click(30, 25); // on the distance, which now runs from (10, 10) to (50, 40)
    ExpectSelected(shapes.distance);
    recorder.Reset();
    EXPECT_TRUE(Enabled(ID_DELETE_ALL_ANNOTATIONS));
    ASSERT_TRUE(router.Execute(ID_DELETE_ALL_ANNOTATIONS));
    EXPECT_EQ(AnnotationCount(), 0u);
    EXPECT_EQ(recorder.codes, (Codes{NOTIFY_CURRENT, NOTIFY_ANNOTATIONS}));
    EXPECT_TRUE(document.GetSelection().IsEmpty());
    EXPECT_FALSE(Enabled(ID_DELETE_SELECTED));
    EXPECT_EQ(shapes.distance->GetImage(), nullptr);
    // The other image keeps its own.
    ASSERT_TRUE(router.Execute(ID_NEXT_IMAGE));
    EXPECT_EQ(AnnotationCount(), 1u);
    EXPECT_EQ(LastAnnotation(), otherDistance);
    EXPECT_TRUE(messages.messages.empty());
}
