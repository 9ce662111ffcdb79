/*
 * Tests for the view's command table (CViewCommands), covering tool-mode buttons, the overlay
 * toggle, zoom commands, animation playback, mouse-wheel handling and printing. Each check sends
 * an id through OnCmdMsg, in one of two ways. A CCmdUI asks for the enabled and checked state. A
 * null pointer runs the command. The fixture joins one document, a fake host that records every
 * timer, scroll-bar, update and print call, a tool and the host's mapping. A dialog fake answers
 * the custom-zoom prompt.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "DocumentTestSupport.h"
#include "FakeView.h"
#include "ScopedServices.h"
#include "TestFolder.h"
#include "app/VLSetting.h"
#include "document/VelmoraDoc.h"
#include "imaging/DCMImageObject.h"
#include "util/Utf8.h"
#include "view/Tool.h"
#include "view/ViewCommands.h"
#include "view/ViewCommandsHost.h"

namespace fs = std::filesystem;

namespace {

// Passed as the series argument to SmallSpec for every DICOM fixture built here.
const std::string kSeries = "1.2.826.0.1.3680043.9.7777.21";

// Sets the animation record for one test and puts the previous one back.
class CAnimationSettingsGuard {
public:
    // The previous record is copied in the initializer before the new one is stored, so the
    // destructor restores what was there. allFrames is always set to true.
    CAnimationSettingsGuard(int target, int framesPerSecond, bool loop = true)
        : saved(GetSettings()->GetAnimation()) {
        CAnimationSettings value;
        value.target = target;
        value.framesPerSecond = framesPerSecond;
        value.allFrames = true;
        value.loop = loop;
        GetSettings()->SetAnimation(value);
    }
    ~CAnimationSettingsGuard() { GetSettings()->SetAnimation(saved); }

private:
    CAnimationSettings saved;
};

// The view as its command table sees it: the fake view's mapping and tool host, with a timer, scroll
// bars that remember whether they are shown, a slider and printing, all recorded.
class CFakeCommandsHost : public CFakeView, public IViewCommandsHost {
public:
    using CFakeView::CFakeView;

    CVelmoraDoc* GetDocument() override { return document; }
    void Invalidate() override { ++invalidates; }
    // The shown state is stored so that HasScrollBar reports it back. Whether the wheel scrolls or
    // steps images therefore follows what the command code itself showed.
    void ShowScrollBar(bool horizontal, bool show) override { (horizontal ? shownX : shownY) = show; }
    void StartAnimationTimer(int period) override { timerStarts.push_back(period); }
    void StopAnimationTimer() override { ++timerStops; }
    void UpdateNow() override { ++immediateUpdates; }
    bool HasScrollBar(bool horizontal) override { return horizontal ? shownX : shownY; }
    int GetZoomSliderPosition() override { return sliderPosition; }
    void Print(bool direct) override { printed.push_back(direct ? L"direct" : L"dialog"); }
    void PrintPreview() override { printed.push_back(L"preview"); }

    bool shownX = false;
    bool shownY = false;
    std::vector<int> timerStarts;
    int timerStops = 0;
    int immediateUpdates = 0;
    int sliderPosition = 100;
    std::vector<std::wstring> printed;
};

// The zoom dialog answered by the test.
class CZoomDialog : public CFakeDialogService {
public:
    // Records the fit choice, percent and fit percent the dialog was opened with. The answers are
    // written back only when ok is set, so a cancel leaves the caller's values untouched.
    bool AskCustomZoom(bool& fitChosen, int& percent, int fitPercent) override {
        shownFit = fitChosen;
        shownPercent = percent;
        shownFitPercent = fitPercent;
        if (ok) {
            fitChosen = answerFit;
            percent = answerPercent;
        }
        return ok;
    }
    bool answerFit = false;
    int answerPercent = 100;
    bool shownFit = false;
    int shownPercent = -1;
    int shownFitPercent = -1;
};

class ViewCommands : public ::testing::Test {
protected:
    // The client size is set before the tool is given the view, so fit-zoom numbers in the tests
    // are computed for 100 x 80. The recorder is attached to see document notifications.
    void SetUp() override {
        host.clientWidth = 100;
        host.clientHeight = 80;
        ASSERT_TRUE(tool.SetView(&host));
        document.Attach(&recorder);
    }

    // Writes the files and opens the folder.
    void OpenFolder(const std::vector<CDicomFixtureFile>& files) {
        ASSERT_TRUE(WriteDicomFiles(folder, files));
        // The trailing slash passes a folder path rather than a file.
        ASSERT_TRUE(document.OnOpenDocument(Utf8ToWide(folder.Path().string() + "/")));
        // InitialUpdate computes the starting fit zoom. Resetting the recorder leaves only the
        // notifications caused by the test itself.
        host.mapping.InitialUpdate();
        recorder.Reset();
    }
    // Writes i1.dcm to i<count>.dcm, one 16 x 16 frame each, with the instance number matching the
    // file number.
    void OpenSingleFrames(int count) {
        std::vector<CDicomFixtureFile> files;
        for (int i = 1; i <= count; ++i)
            files.push_back({"i" + std::to_string(i) + ".dcm", SmallSpec(kSeries, i, 16, 16)});
        OpenFolder(files);
    }
    void OpenMultiFrame(unsigned frames) {
        OpenFolder({{"cine.dcm", SmallSpec(kSeries, 1, 16, 16, frames)}});
    }
    void OpenPicture() {
        const std::string path = folder.File("picture.png");
        ASSERT_TRUE(WritePicture(path, 20, 10));
        ASSERT_TRUE(document.OnOpenDocument(Utf8ToWide(path)));
    }

    // Queries the update state of a command and fails the test if the table does not handle the
    // id.
    CCmdUI State(unsigned id) {
        CCmdUI update(id);
        EXPECT_TRUE(commands.OnCmdMsg(id, &update)) << id;
        return update;
    }
    // A null CCmdUI makes OnCmdMsg run the command instead of reporting its state.
    void Run(unsigned id) { ASSERT_TRUE(commands.OnCmdMsg(id, nullptr)) << id; }

    std::string CurrentFile() const {
        const auto* image = document.GetCurrentImage();
        // Gives "none" when the document has no current image, so comparisons fail readably
        // instead of crashing.
        return image ? fs::path(WideToUtf8(image->GetFilePath())).filename().string() : "none";
    }
    int CurrentFrame() const {
        const CDCMImageObject* image = document.GetCurrentDicomImage();
        // Gives -1 when the current object is not a DICOM image.
        return image ? image->GetCurrentFrame() : -1;
    }

    CTestFolder folder;
    CMessageRecorder messages;
    CZoomDialog dialogs;
    CNotificationRecorder recorder;
    // Members build in declaration order. The document must exist before the host, which holds its
    // address, and the command table is built last from the host, the tool and the host's mapping.
    CVelmoraDoc document;
    CFakeCommandsHost host{&document};
    CTool tool;
    CViewCommands commands{host, tool, host.mapping};
};

} // namespace

TEST_F(ViewCommands, ToolModesFollowTheCurrentObject) {
    enum Kind { NONE, PICTURE, SINGLE, MULTI };
    const struct {
        unsigned id;
        int mode;
        bool enabled[4]; // none, picture, single-frame DICOM, multi-frame DICOM
        bool checkable;
    } cases[] = {
        {32798, TOOL_SELECT, {true, true, true, true}, true},
        {32793, TOOL_PAN, {true, true, true, true}, true},
        {32799, TOOL_WINDOW_LEVEL, {false, false, true, true}, true},
        {40001, TOOL_ZOOM, {false, true, true, true}, true},
        {40023, TOOL_FRAME, {false, false, false, true}, true},
        {32780, TOOL_RECTANGLE, {false, true, true, true}, true},
        {32785, TOOL_ELLIPSE, {false, true, true, true}, true},
        {32783, TOOL_DISTANCE, {false, true, true, true}, true},
        {40050, TOOL_CALIBRATION, {false, true, true, true}, true},
        {32784, TOOL_ANGLE, {true, true, true, true}, false},
    };
    // Each kind gets its own folder, document, host, tool and table, so no mode or open file
    // carries over from the previous kind.
    for (Kind kind : {NONE, PICTURE, SINGLE, MULTI}) {
        CTestFolder own;
        CVelmoraDoc doc;
        CFakeCommandsHost docHost(&doc);
        CTool docTool;
        ASSERT_TRUE(docTool.SetView(&docHost));
        CViewCommands table(docHost, docTool, docHost.mapping);
        if (kind == PICTURE) {
            ASSERT_TRUE(WritePicture(own.File("p.png"), 20, 10));
            ASSERT_TRUE(doc.OnOpenDocument(own.WFile("p.png")));
        } else if (kind != NONE) {
            ASSERT_TRUE(
                WriteDicomFiles(own, {{"a.dcm", SmallSpec(kSeries, 1, 8, 8, kind == MULTI ? 3 : 1)}}));
            ASSERT_TRUE(doc.OnOpenDocument(own.WFile("a.dcm")));
        }
        for (const auto& c : cases) {
            // The command is run before its state is read. The tool mode must follow the command
            // even where the update reports it as disabled for this kind of object.
            ASSERT_TRUE(table.OnCmdMsg(c.id, nullptr));
            EXPECT_EQ(docTool.GetMode(), c.mode) << c.id;
            CCmdUI update(c.id);
            ASSERT_TRUE(table.OnCmdMsg(c.id, &update));
            EXPECT_EQ(update.IsEnabled(), c.enabled[kind]) << c.id << " kind " << kind;
            // For the angle entry, checkable is false: its button is never shown as checked, even
            // right after it is chosen.
            EXPECT_EQ(update.IsChecked(), c.checkable) << c.id;
            // Another mode unchecks it.
            ASSERT_TRUE(table.OnCmdMsg(c.id == 32793 ? 32798 : 32793, nullptr));
            CCmdUI after(c.id);
            table.OnCmdMsg(c.id, &after);
            EXPECT_FALSE(after.IsChecked()) << c.id;
        }
    }
}

// The overlay starts visible. Each toggle flips it and repaints exactly once.
TEST_F(ViewCommands, OverlayToggleRepaints) {
    EXPECT_TRUE(commands.IsOverlayVisible());
    EXPECT_TRUE(State(ID_VIEW_OVERLAY).IsChecked());
    const int before = host.invalidates;
    Run(ID_VIEW_OVERLAY);
    EXPECT_FALSE(commands.IsOverlayVisible());
    EXPECT_FALSE(State(ID_VIEW_OVERLAY).IsChecked());
    EXPECT_EQ(host.invalidates, before + 1);
    Run(ID_VIEW_OVERLAY);
    EXPECT_TRUE(commands.IsOverlayVisible());
}

TEST_F(ViewCommands, ZoomCommandsAndTheirChecks) {
    // Fit zoom is the smaller ratio: 100/16 = 6.25 against 80/16 = 5, so 5 wins.
    OpenSingleFrames(1); // 16 x 16 in 100 x 80: fit zoom 5
    EXPECT_FLOAT_EQ(host.mapping.GetZoom(), 5.0f);
    EXPECT_TRUE(State(ID_VIEW_FIT).IsChecked());
    EXPECT_FALSE(State(ID_VIEW_ACTUAL_SIZE).IsChecked());

    Run(ID_VIEW_ACTUAL_SIZE);
    EXPECT_FLOAT_EQ(host.mapping.GetZoom(), 1.0f);
    EXPECT_TRUE(State(ID_VIEW_ACTUAL_SIZE).IsChecked());
    EXPECT_FALSE(State(ID_VIEW_FIT).IsChecked());

    host.sliderPosition = 250;
    // The slider position is a percent: 250 gives zoom 2.5.
    Run(ID_VIEW_ZOOM_SLIDER);
    EXPECT_FLOAT_EQ(host.mapping.GetZoom(), 2.5f);
    // 5 percent would be zoom 0.05. Below the floor, the zoom stays at 2.5 rather than being
    // clamped.
    host.sliderPosition = 5; // below the 0.1 floor
    Run(ID_VIEW_ZOOM_SLIDER);
    EXPECT_FLOAT_EQ(host.mapping.GetZoom(), 2.5f);
    EXPECT_TRUE(State(ID_VIEW_ZOOM_SLIDER).IsEnabled());

    Run(ID_VIEW_FIT);
    EXPECT_FLOAT_EQ(host.mapping.GetZoom(), 5.0f);
    EXPECT_TRUE(State(ID_VIEW_FIT).IsChecked());
}

TEST_F(ViewCommands, CustomZoomStartsFromTheViewAndAppliesTheAnswer) {
    OpenSingleFrames(1);
    // 12/16 = 0.75 against 40/16 = 2.5, so the fit zoom becomes 0.75. OnResize must run for the
    // mapping to see the new size.
    host.clientWidth = 12; // fit zoom 0.75
    host.clientHeight = 40;
    host.mapping.OnResize();
    EXPECT_TRUE(State(ID_VIEW_CUSTOM_ZOOM).IsEnabled());

    dialogs.answerPercent = 67;
    Run(ID_VIEW_CUSTOM_ZOOM);
    // The dialog opens with the current state: fit chosen, and both the current and fit percents
    // at 75.
    EXPECT_TRUE(dialogs.shownFit);
    EXPECT_EQ(dialogs.shownFitPercent, 75);
    EXPECT_EQ(dialogs.shownPercent, 75);
    // Answering 67 percent without fit gives zoom 0.67 and turns fit-to-window off.
    EXPECT_FLOAT_EQ(host.mapping.GetZoom(), 0.67f);
    EXPECT_FALSE(host.mapping.IsFitToWindow());

    // Cancel changes nothing.
    dialogs.ok = false;
    dialogs.answerPercent = 200;
    Run(ID_VIEW_CUSTOM_ZOOM);
    // The second opening shows the zoom left by the first answer: not fit, 67 percent. The
    // cancelled answer of 200 is ignored.
    EXPECT_FALSE(dialogs.shownFit);
    EXPECT_EQ(dialogs.shownPercent, 67);
    EXPECT_FLOAT_EQ(host.mapping.GetZoom(), 0.67f);

    dialogs.ok = true;
    dialogs.answerFit = true;
    // Choosing fit restores the fit zoom of 0.75 regardless of the percent.
    Run(ID_VIEW_CUSTOM_ZOOM);
    EXPECT_TRUE(host.mapping.IsFitToWindow());
    EXPECT_FLOAT_EQ(host.mapping.GetZoom(), 0.75f);
}

TEST_F(ViewCommands, AnimationEnabledForFramesOrAWiderScope) {
    const struct {
        unsigned frames;
        int target;
        // A single frame with target 0 is the only disabled case. A nonzero target enables the
        // animation commands even for one frame, and four frames enable them with target 0.
        bool enabled;
    } cases[] = {{1, 0, false}, {1, 1, true}, {1, 4, true}, {4, 0, true}};
    for (const auto& c : cases) {
        CAnimationSettingsGuard guard(c.target, 25);
        CTestFolder own;
        CVelmoraDoc doc;
        CFakeCommandsHost docHost(&doc);
        CTool docTool;
        CViewCommands table(docHost, docTool, docHost.mapping);
        ASSERT_TRUE(WriteDicomFiles(own, {{"a.dcm", SmallSpec(kSeries, 1, 8, 8, c.frames)}}));
        ASSERT_TRUE(doc.OnOpenDocument(own.WFile("a.dcm")));
        for (unsigned id : {ID_ANIM_PLAY, ID_ANIM_REVERSE, ID_ANIM_PAUSE, ID_ANIM_STOP}) {
            CCmdUI update(id);
            ASSERT_TRUE(table.OnCmdMsg(id, &update));
            EXPECT_EQ(update.IsEnabled(), c.enabled)
                << id << " frames " << c.frames << " target " << c.target;
            // No animation command shows checked before any playback has started.
            EXPECT_FALSE(update.IsChecked()) << id;
        }
    }
}

TEST_F(ViewCommands, PauseFreezesPlayResumesStopReturnsToTheStart) {
    CAnimationSettingsGuard guard(0, 25);
    OpenMultiFrame(6);
    Run(ID_ANIM_PLAY);
    // 25 frames per second gives a 40 ms timer period.
    ASSERT_EQ(host.timerStarts, std::vector<int>{40});
    EXPECT_TRUE(document.IsAnimationRunning());
    EXPECT_TRUE(State(ID_ANIM_PLAY).IsChecked());
    commands.OnTimer();
    commands.OnTimer();
    // Two ticks move forward from frame 0 to frame 2.
    EXPECT_EQ(CurrentFrame(), 2);

    Run(ID_ANIM_PAUSE);
    EXPECT_TRUE(State(ID_ANIM_PAUSE).IsChecked());
    EXPECT_FALSE(State(ID_ANIM_PLAY).IsChecked());
    // While paused, a tick leaves the frame at 2.
    commands.OnTimer();
    EXPECT_EQ(CurrentFrame(), 2);

    Run(ID_ANIM_PLAY); // resumes, no new start
    // Play after pause reuses the running timer: the start count stays at 1.
    EXPECT_EQ(host.timerStarts.size(), 1u);
    commands.OnTimer();
    EXPECT_EQ(CurrentFrame(), 3);

    Run(ID_ANIM_REVERSE);
    EXPECT_TRUE(State(ID_ANIM_REVERSE).IsChecked());
    EXPECT_FALSE(State(ID_ANIM_PLAY).IsChecked());
    commands.OnTimer();
    commands.OnTimer();
    // Reverse uses the same timer. Two ticks move back from frame 3 to frame 1.
    EXPECT_EQ(CurrentFrame(), 1);
    EXPECT_EQ(host.timerStarts.size(), 1u);

    Run(ID_ANIM_STOP);
    EXPECT_FALSE(document.IsAnimationRunning());
    // Stop returns to frame 0, stops the timer once, and clears the reverse and pause flags.
    EXPECT_EQ(CurrentFrame(), 0);
    EXPECT_EQ(host.timerStops, 1);
    EXPECT_FALSE(commands.IsReversePlay());
    EXPECT_FALSE(commands.IsPaused());
    for (unsigned id : {ID_ANIM_PLAY, ID_ANIM_REVERSE, ID_ANIM_PAUSE})
        EXPECT_FALSE(State(id).IsChecked()) << id;
    // A tick already queued when the timer stopped moves nothing.
    commands.OnTimer();
    EXPECT_EQ(CurrentFrame(), 0);
}

TEST_F(ViewCommands, StopWithoutAnimationDoesNothing) {
    OpenMultiFrame(3);
    // Moves to frame 1 first, so a reset to the start would be visible.
    document.NextPlane(false);
    recorder.Reset();
    Run(ID_ANIM_STOP);
    EXPECT_EQ(host.timerStops, 0);
    EXPECT_EQ(CurrentFrame(), 1);
    // Stopping when nothing plays must not stop the timer, move the frame or send any
    // notification.
    EXPECT_TRUE(recorder.codes.empty());
}

TEST_F(ViewCommands, AnimationThatRunsOutStopsAtTheStartImage) {
    // Target 1 with looping off: playback runs through the following images and ends when there is
    // none.
    CAnimationSettingsGuard guard(1, 25, false);
    OpenSingleFrames(3);
    document.NextImage(false, 1);
    ASSERT_EQ(CurrentFile(), "i2.dcm");
    Run(ID_ANIM_PLAY);
    commands.OnTimer();
    EXPECT_EQ(CurrentFile(), "i3.dcm");
    EXPECT_TRUE(document.IsAnimationRunning());
    commands.OnTimer(); // no next image without looping
    EXPECT_FALSE(document.IsAnimationRunning());
    EXPECT_EQ(host.timerStops, 1);
    // Running out stops the timer and goes back to the image where playback began, i2, not the
    // last one shown.
    EXPECT_EQ(CurrentFile(), "i2.dcm");
}

TEST_F(ViewCommands, OptionsRestartARunningTimerWithTheNewRate) {
    CAnimationSettingsGuard guard(0, 25);
    OpenMultiFrame(3);
    // Options while nothing plays only shows the dialog and starts no timer.
    Run(ID_ANIM_OPTIONS); // not running: no timer
    EXPECT_TRUE(host.timerStarts.empty());
    Run(ID_ANIM_PLAY);
    CAnimationSettings changed = GetSettings()->GetAnimation();
    changed.framesPerSecond = 8;
    GetSettings()->SetAnimation(changed);
    Run(ID_ANIM_OPTIONS);
    // Changing to 8 frames per second while playing stops the 40 ms timer once and restarts it at
    // 1000/8 = 125 ms.
    EXPECT_EQ(host.timerStarts, (std::vector<int>{40, 125}));
    EXPECT_EQ(host.timerStops, 1);
    EXPECT_EQ(dialogs.log, (std::vector<std::wstring>{L"options:3", L"options:3"}));
    EXPECT_EQ(dialogs.optionsDocument, &document);
}

// The period is 1000 divided by the rate, truncated (3 gives 333). Rates of zero or below fall
// back to 1000, and high rates are held at 1 (5000 would truncate to 0).
TEST(ViewCommandsPeriod, StaysPositiveForAnyRate) {
    const struct {
        int rate;
        int period;
    } cases[] = {{25, 40}, {3, 333}, {1, 1000}, {0, 1000}, {-7, 1000}, {1000, 1}, {5000, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(CViewCommands::AnimationPeriod(c.rate), c.period) << c.rate;
}

// A negative delta, toward the user, gives positive lines. A 120 notch times setting 3 gives 3
// lines, and a 40 part-turn gives 1. Delta 19 rounds to 0. With the page setting, a full notch
// counts as one line either way.
TEST(ViewCommandsWheel, LinesPerTurn) {
    const struct {
        int delta;
        int setting;
        int lines;
    } cases[] = {{-120, 3, 3},
                 {120, 3, -3},
                 {-240, 3, 6},
                 {-40, 3, 1},
                 {40, 3, -1},
                 {19, 3, 0},
                 {-120, CViewCommands::kWheelPageScroll, 1},
                 {120, CViewCommands::kWheelPageScroll, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(CViewCommands::WheelLines(c.delta, c.setting), c.lines) << c.delta << " " << c.setting;
}

// With no scroll bar shown, the wheel steps between images. Forward from the last, i5, wraps to
// i1, and back from i1 wraps to i5. Nothing is scrolled, so no immediate update is asked for.
TEST_F(ViewCommands, WheelStepsImagesWithWrapWhenNoBarIsShown) {
    OpenSingleFrames(5);
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(document.NextImage(false, 1));
    ASSERT_EQ(CurrentFile(), "i5.dcm");
    EXPECT_TRUE(commands.OnMouseWheel(0, -120));
    EXPECT_EQ(CurrentFile(), "i1.dcm");
    EXPECT_TRUE(commands.OnMouseWheel(0, 120));
    EXPECT_EQ(CurrentFile(), "i5.dcm");
    EXPECT_EQ(host.immediateUpdates, 0);
}

TEST_F(ViewCommands, WheelStepsPlanesOfAMultiFrameImage) {
    OpenMultiFrame(4);
    // Back from frame 0 of four wraps to frame 3.
    EXPECT_TRUE(commands.OnMouseWheel(0, 120)); // away from the user: back, wrapping
    EXPECT_EQ(CurrentFrame(), 3);
    EXPECT_TRUE(commands.OnMouseWheel(0, -120));
    EXPECT_EQ(CurrentFrame(), 0);
}

TEST_F(ViewCommands, WheelScrollsWhenABarIsShown) {
    OpenSingleFrames(2);
    // At zoom 20 the 16 x 16 image is 320 x 320, larger than the 100 x 80 client, so both bars are
    // shown.
    host.mapping.SetZoom(20.0f); // 320 x 320 in 100 x 80: both bars
    ASSERT_TRUE(host.shownY);
    const int startY = host.positionY;
    EXPECT_TRUE(commands.OnMouseWheel(0, -120));
    // One toward-user notch scrolls 10 down and forces one immediate update. The current image
    // stays i1.
    EXPECT_EQ(host.positionY, startY + 10);
    EXPECT_EQ(host.immediateUpdates, 1);
    EXPECT_TRUE(commands.OnMouseWheel(0, 40)); // one line back is a page
    EXPECT_EQ(host.positionY, startY + 10 - 100);
    EXPECT_EQ(CurrentFile(), "i1.dcm");

    // Only a horizontal bar: it scrolls, without an immediate update.
    host.shownY = false;
    const int startX = host.positionX;
    EXPECT_TRUE(commands.OnMouseWheel(0, -120));
    EXPECT_EQ(host.positionX, startX + 10);
    EXPECT_EQ(host.immediateUpdates, 2);
    EXPECT_EQ(CurrentFile(), "i1.dcm");
}

TEST_F(ViewCommands, WheelWithModifiers) {
    OpenSingleFrames(2);
    // Starts from zoom 1 so each step of 0.1 is easy to see.
    host.mapping.ActualSize();
    // Control with three away notches raises the zoom by 0.3. With shift also held, one toward
    // notch lowers it by 0.1.
    EXPECT_TRUE(commands.OnMouseWheel(MOUSE_CONTROL, 360));
    EXPECT_NEAR(host.mapping.GetZoom(), 1.3f, 1e-5);
    EXPECT_TRUE(commands.OnMouseWheel(MOUSE_CONTROL | MOUSE_SHIFT, -120));
    EXPECT_NEAR(host.mapping.GetZoom(), 1.2f, 1e-5);
    // Shift alone is not handled: it returns false and changes neither the image nor the zoom.
    EXPECT_FALSE(commands.OnMouseWheel(MOUSE_SHIFT, -120));
    EXPECT_EQ(CurrentFile(), "i1.dcm");
    EXPECT_NEAR(host.mapping.GetZoom(), 1.2f, 1e-5);
    // Too small a turn moves nothing.
    EXPECT_TRUE(commands.OnMouseWheel(0, 10));
    EXPECT_EQ(CurrentFile(), "i1.dcm");
}

TEST_F(ViewCommands, PrintCommandsGoToTheHost) {
    const struct {
        unsigned id;
        const wchar_t* call;
    } cases[] = {
        {ID_FILE_PRINT, L"dialog"}, {ID_FILE_PRINT_DIRECT, L"direct"}, {ID_FILE_PRINT_PREVIEW, L"preview"}};
    for (const auto& c : cases) {
        host.printed.clear();
        EXPECT_TRUE(State(c.id).IsEnabled());
        Run(c.id);
        // Each print id must reach the host exactly once with its own kind of print.
        EXPECT_EQ(host.printed, std::vector<std::wstring>{c.call}) << c.id;
    }
    CCmdUI unknown(32807);
    // An id the table does not know is reported as not handled.
    EXPECT_FALSE(commands.OnCmdMsg(32807, &unknown));
}
