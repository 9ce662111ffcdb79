#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/utils.h>

#include "GuiTestSupport.h"
#include "TestFolder.h"
#include "annotation/MAngleObject.h"
#include "annotation/MDistanceObject.h"
#include "annotation/MEllipseObject.h"
#include "annotation/MRectObject.h"
#include "app/SyntheticDicom.h"
#include "app/VLSetting.h"
#include "document/VelmoraDoc.h"
#include "imaging/DCMImageObject.h"
#include "util/Utf8.h"
#include "view/Selection.h"
#include "view/Tool.h"
#include "view/VelmoraView.h"
#include "view/ViewCommands.h"
#include "view/ViewFrameHost.h"
#include "view/WxGraphicsImpl.h"

namespace fs = std::filesystem;

namespace {

const std::string kSeries = "1.2.826.0.1.3680043.9.7777.31";

class CFakeFrameHost : public IViewFrameHost {
public:
    void ToggleFullScreen() override { ++fullScreenToggles; }
    void ShowZoom(float value) override { zoom = value; }
    void ShowPixelValue(const std::wstring& text) override { pixelValue = text; }
    wxMenu* CreateContextMenu() override { return nullptr; }
    void Print(CVelmoraDoc*, bool) override {}
    void PrintPreview(CVelmoraDoc*) override {}
    int fullScreenToggles = 0;
    float zoom = 0;
    std::wstring pixelValue;
};

// Bright pixels (all channels above 200) inside a rectangle of a picture.
int BrightPixels(const wxImage& image, int x0, int y0, int x1, int y1) {
    int count = 0;
    for (int y = std::max(0, y0); y < std::min(y1, image.GetHeight()); ++y)
        for (int x = std::max(0, x0); x < std::min(x1, image.GetWidth()); ++x)
            if (image.GetRed(x, y) > 200 && image.GetGreen(x, y) > 200 && image.GetBlue(x, y) > 200)
                ++count;
    return count;
}

wxMouseEvent MouseEvent(wxEventType type, const wxPoint& at, bool leftDown) {
    wxMouseEvent event(type);
    event.SetPosition(at);
    event.SetLeftDown(leftDown);
    return event;
}

class VelmoraView : public ::testing::Test {
protected:
    void TearDown() override {
        if (frame) {
            EXPECT_TRUE(DestroyAndWait(frame));
        }
    }

    // Writes the images, opens the folder and shows a view on it in a 600 x 400 frame.
    void Show(const std::vector<CSyntheticImage>& images) {
        for (size_t i = 0; i < images.size(); ++i)
            ASSERT_TRUE(WriteSyntheticImage(images[i], folder.File("i" + std::to_string(i + 1) + ".dcm")));
        ASSERT_TRUE(document.OnOpenDocument(Utf8ToWide(folder.Path().string() + "/")));
        frame = new wxFrame(nullptr, wxID_ANY, wxS("view"), wxPoint(20, 20), wxSize(600, 400));
        view = new CVelmoraView(frame, &document, &frameHost);
        frame->Show();
        ASSERT_TRUE(PumpUntil([this] { return view->GetClientSize().GetWidth() > 300; }, 3000));
        view->OnInitialUpdate();
        Paint();
    }
    void Paint() {
        view->Refresh(false);
        view->Update();
        EXPECT_TRUE(PumpUntil([this] { return !view->IsPictureDirty(); }, 2000)) << "no paint";
    }
    std::string CurrentFile() const {
        const auto* image = document.GetCurrentImage();
        return image ? fs::path(WideToUtf8(image->GetFilePath())).filename().string() : "none";
    }
    int CurrentFrame() const {
        const CDCMImageObject* image = document.GetCurrentDicomImage();
        return image ? image->GetCurrentFrame() : -1;
    }
    // Counts the view's paints in `paints`, which outlives the test's body: the view may still be
    // painted while it is destroyed.
    void CountPaints() {
        view->Bind(wxEVT_PAINT, [this](wxPaintEvent& event) {
            ++paints;
            event.Skip();
        });
    }
    // A drag with the left button from `from` to `to`, in one move.
    void Drag(const wxPoint& from, const wxPoint& to) {
        wxMouseEvent down = MouseEvent(wxEVT_LEFT_DOWN, from, true);
        view->ProcessWindowEvent(down);
        wxMouseEvent move = MouseEvent(wxEVT_MOTION, to, true);
        view->ProcessWindowEvent(move);
        wxMouseEvent up = MouseEvent(wxEVT_LEFT_UP, to, false);
        view->ProcessWindowEvent(up);
    }
    wxPoint ToWindow(float x, float y) {
        Point p{x, y};
        view->GetMapping().ImageToWindowPoint(p);
        return wxPoint(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)));
    }

    static CSyntheticImage Image(int instance, unsigned frames = 1) {
        CSyntheticImage desc;
        desc.seriesInstanceUid = kSeries;
        desc.studyInstanceUid = "1.2.826.0.1.3680043.9.7777.30";
        desc.instanceNumber = instance;
        desc.rows = desc.columns = 64;
        desc.frames = frames;
        desc.pixelSpacing = "0.5\\0.5";
        desc.institutionName = "North Clinic"; // the top-right corner has text without a series date
        desc.windowCenter = "100";
        desc.windowWidth = "200";
        // Bright everywhere, so the picture shows against the black background.
        desc.pixel = [](unsigned, unsigned, unsigned, unsigned) { return 1000; };
        return desc;
    }

    CTestFolder folder;
    CVelmoraDoc document;
    CFakeFrameHost frameHost;
    wxFrame* frame = nullptr;
    CVelmoraView* view = nullptr;
    int paints = 0;
};

} // namespace

TEST_F(VelmoraView, PaintsThePictureAndTheOverlayCorners) {
    Show({Image(1)});
    EXPECT_EQ(view->GetName(), wxS("VelmoraView"));
    int cw = 0, ch = 0;
    view->GetClientSize(&cw, &ch);
    ASSERT_GT(cw, ch); // the picture is centred horizontally, leaving black sides
    EXPECT_NEAR(frameHost.zoom, static_cast<float>(ch) / 64.0f, 1e-4);

    const wxImage shown = view->GetBackBufferImage();
    EXPECT_GT(BrightPixels(shown, cw / 2 - 5, ch / 2 - 5, cw / 2 + 5, ch / 2 + 5), 90) << "picture";
    const int side = (cw - ch) / 2; // black band on each side
    ASSERT_GT(side, 40);
    const struct {
        const char* corner;
        int x0, y0, x1, y1;
    } corners[] = {{"top left", 0, 0, side, ch / 3},
                   {"top right", cw - side, 0, cw, ch / 3},
                   {"bottom left", 0, ch * 2 / 3, side, ch},
                   {"bottom right", cw - side, ch * 2 / 3, cw, ch}};
    for (const auto& c : corners)
        EXPECT_GT(BrightPixels(shown, c.x0, c.y0, c.x1, c.y1), 5) << c.corner;
    // Text never touches the 10-pixel margins.
    EXPECT_EQ(BrightPixels(shown, 0, 0, 10, ch), 0);
    EXPECT_EQ(BrightPixels(shown, 0, 0, side, 10), 0);
    EXPECT_EQ(BrightPixels(shown, cw - 10, 0, cw, ch), 0);

    // Without the overlay the corners are black.
    ASSERT_TRUE(view->OnCmdMsg(ID_VIEW_OVERLAY, nullptr));
    Paint();
    const wxImage plain = view->GetBackBufferImage();
    for (const auto& c : corners)
        EXPECT_EQ(BrightPixels(plain, c.x0, c.y0, c.x1, c.y1), 0) << c.corner;

    // The buffer grows with the window and keeps its size when the window shrinks.
    frame->SetClientSize(900, 700);
    ASSERT_TRUE(PumpUntil([this] { return view->GetClientSize().GetWidth() > 800; }, 3000));
    const wxSize grown = view->GetBackBuffer().GetSize();
    EXPECT_GE(grown.GetWidth(), view->GetClientSize().GetWidth());
    EXPECT_GE(grown.GetHeight(), view->GetClientSize().GetHeight());
    frame->SetClientSize(300, 200);
    ASSERT_TRUE(PumpUntil([this] { return view->GetClientSize().GetWidth() < 400; }, 3000));
    EXPECT_EQ(view->GetBackBuffer().GetSize(), grown);
}

namespace {

template <class T> std::shared_ptr<T> Shape(const RectF& rect) {
    auto shape = std::make_shared<T>();
    shape->SetRect(rect);
    return shape;
}

} // namespace

// Measurement labels are placed where the painter says, and it says: clear of every handle, inside the
// view, a region's statistics on several short lines, the selected measurement's label drawn last.
TEST_F(VelmoraView, LabelsKeepClearOfHandlesAndInsideTheView) {
    Show({Image(1)});
    auto distance = Shape<CMDistanceObject>(RectF{10, 10, 40, 50});
    auto edge = Shape<CMDistanceObject>(RectF{20, 40, 63, 63}); // ends at the picture's bottom edge
    auto rect = Shape<CMRectObject>(RectF{5, 30, 25, 45});
    auto ellipse = Shape<CMEllipseObject>(RectF{44, 4, 60, 20});
    auto angle = std::make_shared<CMAngleObject>();
    angle->SetFirstEnd(Point{30, 20});
    angle->SetVertex(Point{45, 30});
    angle->SetSecondEnd(Point{30, 35});
    const std::vector<std::shared_ptr<CAnnotationObject>> shapes = {distance, edge, rect, ellipse, angle};
    for (const auto& shape : shapes) {
        ASSERT_TRUE(document.AddAnnotation(shape));
        shape->UpdateMeasurement();
        document.GetSelection().Select(shape, CSelection::SELECT_ADD);
    }
    view->Invalidate();
    Paint();

    CWxGraphicsImpl& painter = view->LabelGraphics();
    const auto& labels = painter.GetDrawnLabels();
    const auto& handles = painter.GetDrawnHandles();
    ASSERT_EQ(labels.size(), shapes.size());
    ASSERT_GE(handles.size(), 2u + 2u + 8u + 8u + 3u);
    int width = 0, height = 0;
    view->GetClientSize(&width, &height);
    const LabelBox client{0, 0, width, height};
    // Here there is room for every label off the overlay's text, so none goes under it.
    const std::vector<LabelBox> overlay = view->OverlayBoxes(0, width, height);
    ASSERT_EQ(overlay.size(), 4u);
    for (const auto& label : labels) {
        EXPECT_TRUE(label.box.IsInside(client)) << label.box.left << "," << label.box.top;
        for (const LabelBox& block : overlay)
            EXPECT_FALSE(label.box.Intersects(block)) << WideToUtf8(label.text);
        for (const LabelBox& handle : handles)
            EXPECT_FALSE(label.box.Intersects(handle))
                << WideToUtf8(label.text) << " over the handle at " << handle.left << "," << handle.top;
    }
    // The rectangle's label: perimeter, area and the statistics on short lines, one under another.
    const auto rectLabel = std::find_if(labels.begin(), labels.end(),
                                        [&](const auto& label) { return label.owner == rect.get(); });
    ASSERT_NE(rectLabel, labels.end());
    EXPECT_GE(std::count(rectLabel->text.begin(), rectLabel->text.end(), L'\n'), 4);
    const auto distanceLabel = std::find_if(labels.begin(), labels.end(),
                                            [&](const auto& label) { return label.owner == distance.get(); });
    ASSERT_NE(distanceLabel, labels.end());
    EXPECT_GT(rectLabel->box.height, 3 * distanceLabel->box.height);

    // The selected measurement's label over the others: drawn last.
    document.GetSelection().Select(edge, CSelection::SELECT_REPLACE | CSelection::SELECT_NOTIFY);
    Paint();
    ASSERT_EQ(painter.GetDrawnLabels().size(), shapes.size());
    EXPECT_EQ(painter.GetDrawnLabels().back().owner, static_cast<const void*>(edge.get()));
}

TEST_F(VelmoraView, LeftDragInDistanceModeAddsOneMeasuredLine) {
    Show({Image(1)});
    ASSERT_TRUE(view->OnCmdMsg(ID_MEASURE_DISTANCE, nullptr));
    ASSERT_EQ(view->GetTool().GetMode(), TOOL_DISTANCE);
    const wxPoint from = ToWindow(10, 10);
    const wxPoint to = ToWindow(40, 50);
    wxMouseEvent down = MouseEvent(wxEVT_LEFT_DOWN, from, true);
    view->ProcessWindowEvent(down);
    for (int step = 1; step <= 4; ++step) {
        wxMouseEvent move = MouseEvent(wxEVT_MOTION, from + (to - from) * step / 4, true);
        view->ProcessWindowEvent(move);
    }
    wxMouseEvent up = MouseEvent(wxEVT_LEFT_UP, to, false);
    view->ProcessWindowEvent(up);

    auto& annotations = document.GetCurrentImage()->GetAnnotations();
    ASSERT_EQ(annotations.GetCount(), 1u);
    const auto* line = dynamic_cast<const CMDistanceObject*>(annotations.GetAt(0).get());
    ASSERT_NE(line, nullptr);
    // The release point mapped back to the image, at 0.5 mm per pixel.
    Point a{static_cast<float>(from.x), static_cast<float>(from.y)};
    Point b{static_cast<float>(to.x), static_cast<float>(to.y)};
    view->GetMapping().WindowToImagePoint(a);
    view->GetMapping().WindowToImagePoint(b);
    EXPECT_NEAR(line->GetMeasure(), std::hypot(b.x - a.x, b.y - a.y) * 0.5f, 1e-3);
    EXPECT_NEAR(line->GetMeasure(), 25.0f, 0.5f); // (30, 40) pixels of 0.5 mm
    EXPECT_FALSE(view->HasCapture());
}

TEST_F(VelmoraView, CineTimerMovesThePlaneAndStopReturnsToTheStart) {
    const CAnimationSettings saved = GetSettings()->GetAnimation();
    CAnimationSettings animation = saved;
    animation.target = 0;
    animation.framesPerSecond = 25;
    animation.allFrames = true;
    animation.loop = true;
    GetSettings()->SetAnimation(animation);

    Show({Image(1, 6)});
    ASSERT_TRUE(view->OnCmdMsg(ID_ANIM_PLAY, nullptr));
    EXPECT_TRUE(PumpUntil([this] { return CurrentFrame() >= 2; }, 3000)) << CurrentFrame();
    ASSERT_TRUE(view->OnCmdMsg(ID_ANIM_STOP, nullptr));
    EXPECT_EQ(CurrentFrame(), 0);
    EXPECT_FALSE(document.IsAnimationRunning());
    // No tick can arrive after the stop.
    EXPECT_FALSE(view->IsAnimationTimerRunning());
    GetSettings()->SetAnimation(saved);
}

TEST_F(VelmoraView, WheelStepsToTheNextImageAndDoubleClickTogglesFullScreen) {
    Show({Image(1), Image(2), Image(3)});
    ASSERT_EQ(CurrentFile(), "i1.dcm");
    wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
    wheel.SetPosition(wxPoint(100, 100));
    wheel.m_wheelRotation = -120; // towards the user
    wheel.m_wheelDelta = 120;
    wheel.m_linesPerAction = 3;
    view->ProcessWindowEvent(wheel);
    // The step is shown once the events queued behind it are handled.
    EXPECT_TRUE(PumpUntil([this] { return CurrentFile() == "i2.dcm"; }, 2000));
    EXPECT_EQ(CurrentFile(), "i2.dcm");
    Paint();
    EXPECT_FALSE(view->IsPictureDirty());

    wxMouseEvent doubleClick = MouseEvent(wxEVT_LEFT_DCLICK, wxPoint(100, 100), true);
    view->ProcessWindowEvent(doubleClick);
    EXPECT_EQ(frameHost.fullScreenToggles, 1);
    // The tool gets it too, in image coordinates.
    Point expected{100, 100};
    view->GetMapping().WindowToImagePoint(expected);
    EXPECT_FLOAT_EQ(view->GetTool().GetLeft().doubleClick.point.x, expected.x);
    EXPECT_FLOAT_EQ(view->GetTool().GetLeft().doubleClick.point.y, expected.y);
}

TEST_F(VelmoraView, ADocumentClosedFirstLeavesAnEmptyView) {
    ASSERT_TRUE(WriteSyntheticImage(Image(1), folder.File("one.dcm")));
    auto own = std::make_unique<CVelmoraDoc>();
    ASSERT_TRUE(own->OnOpenDocument(folder.WFile("one.dcm")));
    frame = new wxFrame(nullptr, wxID_ANY, wxS("view"), wxPoint(20, 20), wxSize(600, 400));
    view = new CVelmoraView(frame, own.get(), &frameHost);
    frame->Show();
    ASSERT_TRUE(PumpUntil([this] { return view->GetClientSize().GetWidth() > 300; }, 3000));
    view->OnInitialUpdate();
    ASSERT_TRUE(view->OnCmdMsg(ID_ANIM_PLAY, nullptr));
    ASSERT_TRUE(view->IsAnimationTimerRunning());
    own.reset();
    EXPECT_EQ(view->GetDocument(), nullptr);
    Paint();
    int cw = 0, ch = 0;
    view->GetClientSize(&cw, &ch);
    EXPECT_EQ(BrightPixels(view->GetBackBufferImage(), 0, 0, cw, ch), 0);
    // The cine timer went with the document: no tick can reach a view without one.
    EXPECT_FALSE(view->IsAnimationTimerRunning());
}

// The value under the cursor reaches the frame's pixel pane whatever the tool, without
// rendering the picture again; the next frame's value shows after a frame step, and nothing
// once the mouse is off the image or has left the window.
TEST_F(VelmoraView, PixelPaneShowsTheValueUnderTheCursor) {
    CSyntheticImage ct = Image(1, 2);
    ct.modality = "CT";
    ct.isSigned = true;
    ct.rescaleIntercept = "-1024";
    ct.rescaleSlope = "1";
    ct.pixel = [](unsigned f, unsigned x, unsigned y, unsigned) { return int(f * 500 + x + y * 100); };
    Show({ct});
    for (unsigned mode : {ID_TOOL_SELECT, ID_TOOL_WINDOW_LEVEL, ID_MEASURE_DISTANCE, ID_MEASURE_PIXEL}) {
        ASSERT_TRUE(view->OnCmdMsg(mode, nullptr));
        frameHost.pixelValue.clear();
        wxMouseEvent move = MouseEvent(wxEVT_MOTION, ToWindow(7.5f, 3.5f), false);
        view->ProcessWindowEvent(move);
        EXPECT_EQ(L"x 7, y 3: -717 HU", frameHost.pixelValue) << mode;
        EXPECT_FALSE(view->IsPictureDirty()) << mode;
    }
    // The probe's presses change nothing.
    ASSERT_EQ(TOOL_PIXEL_PROBE, view->GetTool().GetMode());
    Drag(ToWindow(7.5f, 3.5f), ToWindow(9.5f, 5.5f));
    EXPECT_EQ(0u, document.GetCurrentImage()->GetAnnotations().GetCount());
    EXPECT_FALSE(view->IsPictureDirty());

    ASSERT_TRUE(document.OnCmdMsg(ID_NEXT_PLANE, nullptr));
    ASSERT_EQ(1, CurrentFrame());
    // The cursor rests where the probe's drag ended.
    EXPECT_TRUE(PumpUntil([this] { return frameHost.pixelValue == L"x 9, y 5: -15 HU"; }, 2000))
        << WideToUtf8(frameHost.pixelValue);

    wxMouseEvent off = MouseEvent(wxEVT_MOTION, ToWindow(-3, 3.5f), false);
    view->ProcessWindowEvent(off);
    EXPECT_EQ(L"", frameHost.pixelValue);
    wxMouseEvent back = MouseEvent(wxEVT_MOTION, ToWindow(0.5f, 0.5f), false);
    view->ProcessWindowEvent(back);
    EXPECT_EQ(L"x 0, y 0: -524 HU", frameHost.pixelValue);
    wxMouseEvent leave(wxEVT_LEAVE_WINDOW);
    view->ProcessWindowEvent(leave);
    EXPECT_EQ(L"", frameHost.pixelValue);
}

// The first picture of a newly loaded tree is rendered in an event of its own, before any paint: the
// paint that follows, often forced in the middle of a layout, only copies it.
TEST_F(VelmoraView, ANewTreeIsRenderedAheadOfThePaint) {
    CSyntheticImage bright = Image(1);
    bright.pixel = [](unsigned, unsigned, unsigned, unsigned) { return 4000; };
    Show({bright});
    CountPaints();
    view->Freeze(); // no paint reaches the view now
    ASSERT_TRUE(document.OnOpenDocument(Utf8ToWide(folder.Path().string() + "/")));
    ASSERT_TRUE(view->IsPictureDirty());
    EXPECT_TRUE(PumpUntil([this] { return !view->IsPictureDirty(); }, 2000)) << "not rendered ahead";
    EXPECT_EQ(paints, 0);
    int cw = 0, ch = 0;
    view->GetClientSize(&cw, &ch);
    EXPECT_GT(BrightPixels(view->GetBackBufferImage(), 0, 0, cw, ch), 0);
    view->Thaw();
}

// While a folder is scanned the document has no tree yet: the view's paints (a new tab is laid out
// and painted several times then) render nothing; the picture is rendered once the tree arrives.
TEST_F(VelmoraView, UntilTheDocumentHasATreeItsPaintsRenderNothing) {
    ASSERT_TRUE(WriteSyntheticImage(Image(1), folder.File("one.dcm")));
    frame = new wxFrame(nullptr, wxID_ANY, wxS("view"), wxPoint(20, 20), wxSize(600, 400));
    view = new CVelmoraView(frame, &document, &frameHost);
    CountPaints();
    frame->Show();
    ASSERT_TRUE(PumpUntil([this] { return view->GetClientSize().GetWidth() > 300; }, 3000));
    view->Refresh(false);
    view->Update();
    ASSERT_TRUE(PumpUntil([this] { return paints > 0; }, 2000)) << "no paint";
    EXPECT_TRUE(view->IsPictureDirty());

    ASSERT_TRUE(document.OnOpenDocument(folder.WFile("one.dcm")));
    view->OnInitialUpdate();
    EXPECT_TRUE(PumpUntil([this] { return !view->IsPictureDirty(); }, 2000)) << "not rendered";
    int cw = 0, ch = 0;
    view->GetClientSize(&cw, &ch);
    EXPECT_GT(BrightPixels(view->GetBackBufferImage(), 0, 0, cw, ch), 0);
}

// A paint the toolkit asks for by itself (after a layout, or when the window is uncovered) copies
// the picture as it was: the overlay and the measurements are not drawn over themselves again,
// which would thicken their smoothed edges at every such paint.
TEST_F(VelmoraView, AToolkitRepaintShowsThePictureUnchanged) {
    Show({Image(1)});
    ASSERT_TRUE(view->OnCmdMsg(ID_MEASURE_DISTANCE, nullptr));
    Drag(ToWindow(10, 10), ToWindow(40, 50));
    ASSERT_EQ(document.GetCurrentImage()->GetAnnotations().GetCount(), 1u);
    Paint();
    CountPaints();
    const wxImage before = view->GetBackBufferImage();
    for (int round = 1; round <= 3; ++round) {
        view->Refresh(false);
        view->Update();
        ASSERT_TRUE(PumpUntil([this, round] { return paints >= round; }, 2000)) << "no paint";
    }
    const wxImage after = view->GetBackBufferImage();
    ASSERT_EQ(before.GetSize(), after.GetSize());
    int changed = 0;
    const size_t bytes = static_cast<size_t>(before.GetWidth()) * static_cast<size_t>(before.GetHeight()) * 3;
    for (size_t i = 0; i < bytes; ++i)
        changed += before.GetData()[i] != after.GetData()[i];
    EXPECT_EQ(changed, 0);
}
