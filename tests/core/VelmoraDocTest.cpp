/*
 * Drives the document through its public entry points and the command router, using fixture files
 * written to a temporary folder. The fixture records every notification the document sends and
 * fakes the message, dialog, clipboard and export services. Tests can therefore check which
 * notifications go out and in what order, which dialogs appear and what the user is told. Opening
 * a file or a folder builds the root object and picks a current object. Image and plane stepping,
 * animation, annotations, calibration, saving and the clipboard and export commands all act on
 * that current object.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AnnotationTestSupport.h"
#include "DocumentTestSupport.h"
#include "ScopedServices.h"
#include "TestFolder.h"
#include "annotation/MDistanceObject.h"
#include "app/VLSetting.h"
#include "document/BusyCursor.h"
#include "document/CommandIds.h"
#include "document/CommandRouter.h"
#include "document/VelmoraDoc.h"
#include "imaging/CommonImageObject.h"
#include "imaging/DCMImageObject.h"
#include "model/DicomContainer.h"
#include "util/Utf8.h"
#include "view/Selection.h"

namespace fs = std::filesystem;

namespace {

// Folder layout used by the navigation tests: series A with two images, series B with one.
std::vector<CDicomFixtureFile> TwoSeries() {
    // Each string serves as a series identifier; the tests rely only on the two being different.
    const std::string a = "1.2.826.0.1.3680043.9.7777.11";
    const std::string b = "1.2.826.0.1.3680043.9.7777.12";
    // Image b1 gets its own series number and a window of 30/60, which the window test expects it
    // to keep.
    auto b1 = SmallSpec(b, 1);
    b1.seriesNumber = 2;
    b1.windowCenter = "30";
    b1.windowWidth = "60";
    return {{"s1/a1.dcm", SmallSpec(a, 1)}, {"s1/a2.dcm", SmallSpec(a, 2)}, {"s2/b1.dcm", b1}};
}

// Returns the file name of an image object, or "none" for anything else. Null also gives "none",
// since dynamic_cast of a null pointer yields null.
std::string FileOf(const CBaseObject* object) {
    const auto* image = dynamic_cast<const CImageObject*>(object);
    return image ? fs::path(WideToUtf8(image->GetFilePath())).filename().string() : "none";
}

// Restores the animation settings a test changes.
class CAnimationGuard {
public:
    // Saves the current animation settings, then changes only target, allFrames and loop. The
    // destructor writes the saved values back through the shared settings, so the change does not
    // carry over into later tests.
    explicit CAnimationGuard(int target, bool allFrames, bool loop) : saved(GetSettings()->GetAnimation()) {
        CAnimationSettings value = saved;
        value.target = target;
        value.allFrames = allFrames;
        value.loop = loop;
        GetSettings()->SetAnimation(value);
    }
    ~CAnimationGuard() { GetSettings()->SetAnimation(saved); }

private:
    CAnimationSettings saved;
};

class VelmoraDoc : public ::testing::Test {
protected:
    // Attached before any open, so the recorder sees every notification the test causes.
    void SetUp() override { document.Attach(&recorder); }

    // Opens the files written into the test folder: one file by name, or the whole folder.
    bool Open(const std::vector<CDicomFixtureFile>& files, const std::string& open) {
        // Returns false without opening if any fixture file could not be written.
        if (!WriteDicomFiles(folder, files))
            return false;
        // An empty name opens the whole folder, passed with a trailing slash.
        const bool opened = document.OnOpenDocument(open.empty() ? FolderPath() : folder.WFile(open));
        // Notifications raised by the open itself are cleared, so each test sees only what
        // follows.
        recorder.Reset();
        return opened;
    }
    std::wstring FolderPath() const { return Utf8ToWide(folder.Path().string() + "/"); }

    CTestFolder folder;
    // Constructed as members, so the messages and dialogs the document raises reach these
    // recorders throughout each test.
    CMessageRecorder messages;
    CFakeDialogService dialogs;
    // Declared before the document, which detaches it when destroyed.
    CNotificationRecorder recorder;
    CVelmoraDoc document;
};

} // namespace

TEST_F(VelmoraDoc, OpeningADicomFileMakesItsOnlyImageCurrent) {
    ASSERT_TRUE(WriteDicomFiles(folder, {{"one.dcm", SmallSpec("1.2.3.4", 1, 8, 6)}}));
    ASSERT_TRUE(document.OnOpenDocument(folder.WFile("one.dcm")));

    auto root = document.GetRoot();
    ASSERT_TRUE(root);
    ASSERT_EQ(root->GetKind(), KIND_CONTAINER);
    auto* container = document.GetContainer();
    ASSERT_EQ(container->GetPatientCount(), 1u);
    ASSERT_TRUE(document.GetCurrentDicomImage());
    EXPECT_EQ(document.GetCurrentImage(), document.GetCurrentObject());
    EXPECT_FALSE(document.GetCurrentPictureImage());
    EXPECT_EQ(FileOf(document.GetCurrentObject()), "one.dcm");
    // The size text is columns x rows, padded with three spaces on each side.
    EXPECT_EQ(document.GetImageSizeText(), L"   8x6   ");
    EXPECT_EQ(document.GetPathName(), folder.WFile("one.dcm"));
    EXPECT_EQ(document.GetTitle(), L"one.dcm");
    EXPECT_FALSE(document.IsModified());
    // Making the image current empties the selection (258), then the load is announced.
    EXPECT_EQ(recorder.codes, (std::vector<unsigned>{NOTIFY_CURRENT, NOTIFY_LOADED}));
    EXPECT_EQ(recorder.params[0], &document.GetSelection());
    EXPECT_EQ(recorder.params[1], nullptr);
}

TEST_F(VelmoraDoc, OpeningAPictureMakesTheRootCurrentAndHasNoImageSteps) {
    ASSERT_TRUE(WritePicture(folder.File("pic.png"), 12, 7));
    ASSERT_TRUE(document.OnOpenDocument(folder.WFile("pic.png")));
    ASSERT_TRUE(document.GetRoot());
    EXPECT_EQ(document.GetRoot()->GetKind(), KIND_PICTURE_IMAGE);
    // A picture has no container, so the root itself is the current object.
    EXPECT_EQ(document.GetCurrentObject(), document.GetRoot().get());
    EXPECT_TRUE(document.GetCurrentPictureImage());
    EXPECT_FALSE(document.GetCurrentDicomImage());
    EXPECT_EQ(document.GetImageSizeText(), L"   12x7   ");
    EXPECT_EQ(document.GetPlaneText(), L"");
    recorder.Reset();

    // None of the step calls succeeds, and none sends a notification.
    EXPECT_FALSE(document.NextImage(true, 4));
    EXPECT_FALSE(document.PreviousImage(true, 4));
    EXPECT_FALSE(document.NextPlane(true));
    EXPECT_TRUE(recorder.codes.empty());
}

TEST_F(VelmoraDoc, AFailedOpenLeavesNothingBehind) {
    ASSERT_TRUE(Open({{"one.dcm", SmallSpec("1.2.3.4", 1)}}, "one.dcm"));
    ASSERT_TRUE(document.GetCurrentImage());

    // A failed open drops the file that was loaded before rather than keeping it.
    EXPECT_FALSE(document.OnOpenDocument(folder.WFile("missing.dcm")));
    EXPECT_FALSE(messages.messages.empty()); // the import service told the user
    EXPECT_FALSE(document.GetRoot());
    EXPECT_EQ(document.GetCurrentObject(), nullptr);
    EXPECT_EQ(document.GetImageSizeText(), L"");
    // Nothing is announced, even though the content was dropped.
    EXPECT_TRUE(recorder.codes.empty());
}

TEST_F(VelmoraDoc, ImageSteppingRunsOverTheFolderAndWraps) {
    ASSERT_TRUE(Open(TwoSeries(), ""));
    EXPECT_EQ(FileOf(document.GetCurrentObject()), "a1.dcm");

    std::vector<std::string> seen;
    for (int i = 0; i < 3; ++i) {
        recorder.Reset();
        ASSERT_TRUE(document.NextImage(true, 4));
        seen.push_back(FileOf(document.GetCurrentObject()));
        // Making it current empties the selection, then the step is announced with the image.
        ASSERT_EQ(recorder.codes, (std::vector<unsigned>{NOTIFY_CURRENT, NOTIFY_IMAGE}));
        EXPECT_EQ(recorder.params[1], document.GetCurrentObject());
    }
    // The third step passes the end of series B and wraps back to the first image of the folder.
    EXPECT_EQ(seen, (std::vector<std::string>{"a2.dcm", "b1.dcm", "a1.dcm"}));

    ASSERT_TRUE(document.PreviousImage(true, 4));
    EXPECT_EQ(FileOf(document.GetCurrentObject()), "b1.dcm");
    // Within the series only, without wrapping, the last image of series B has no successor.
    recorder.Reset();
    EXPECT_FALSE(document.NextImage(false, 1));
    EXPECT_EQ(FileOf(document.GetCurrentObject()), "b1.dcm");
    EXPECT_TRUE(recorder.codes.empty());
}

TEST_F(VelmoraDoc, ANewCurrentImageShowsTheWindowLastChosenInItsSeries) {
    ASSERT_TRUE(Open(TwoSeries(), ""));
    dialogs.windowCenter = 77;
    dialogs.windowWidth = 33;
    CCommandRouter router({&document});
    // The edit dialog supplies 77/33 as the window for the series of the current image.
    ASSERT_TRUE(router.Execute(ID_WINDOW_EDIT));

    double center = 0, width = 0;
    ASSERT_TRUE(document.NextImage(true, 4)); // a2, same series
    document.GetCurrentDicomImage()->GetWindow(center, width);
    EXPECT_EQ(center, 77);
    EXPECT_EQ(width, 33);
    ASSERT_TRUE(document.NextImage(true, 4)); // b1, its own window
    document.GetCurrentDicomImage()->GetWindow(center, width);
    // Image b1 belongs to series B, so it keeps the 30/60 written into its file.
    EXPECT_EQ(center, 30);
    EXPECT_EQ(width, 60);
}

TEST_F(VelmoraDoc, PlaneSteppingAndItsCommands) {
    ASSERT_TRUE(Open({{"multi.dcm", SmallSpec("1.2.3.5", 1, 8, 6, 10)}}, "multi.dcm"));
    CDCMImageObject* image = document.GetCurrentDicomImage();
    ASSERT_TRUE(image);
    ASSERT_EQ(image->GetFrameCount(), 10);
    CCommandRouter router({&document});

    // On the first frame only the next-plane command is enabled.
    EXPECT_EQ(document.GetPlaneText(), L" Plane: 1/10 ");
    EXPECT_FALSE(router.QueryState(ID_PREVIOUS_PLANE).IsEnabled());
    EXPECT_TRUE(router.QueryState(ID_NEXT_PLANE).IsEnabled());

    // SetPlane and GetCurrentFrame count frames from 0, while the plane text counts from 1, so
    // frame 9 shows as 10/10.
    document.SetPlane(9);
    EXPECT_EQ(recorder.codes, (std::vector<unsigned>{NOTIFY_IMAGE}));
    EXPECT_EQ(router.QueryState(ID_PANE_PLANE).GetText(), L" Plane: 10/10 ");
    EXPECT_TRUE(router.QueryState(ID_PREVIOUS_PLANE).IsEnabled());
    EXPECT_FALSE(router.QueryState(ID_NEXT_PLANE).IsEnabled());

    recorder.Reset();
    // Without wrapping, stepping past the last frame fails, stays on frame 9 and sends nothing.
    EXPECT_FALSE(document.NextPlane(false));
    EXPECT_EQ(image->GetCurrentFrame(), 9);
    EXPECT_TRUE(recorder.codes.empty());
    // Greyed, but invoked anyway it wraps; an accelerator respects the rule.
    EXPECT_FALSE(router.ExecuteIfEnabled(ID_NEXT_PLANE));
    EXPECT_EQ(image->GetCurrentFrame(), 9);
    EXPECT_TRUE(router.Execute(ID_NEXT_PLANE));
    EXPECT_EQ(image->GetCurrentFrame(), 0);
    EXPECT_EQ(recorder.codes, (std::vector<unsigned>{NOTIFY_IMAGE}));
    // The plane notification carries no object, whereas an image step carries the new image.
    EXPECT_EQ(recorder.params[0], nullptr);

    EXPECT_TRUE(router.Execute(ID_PREVIOUS_PLANE));
    EXPECT_EQ(image->GetCurrentFrame(), 9);
    document.SetPlane(0);
    recorder.Reset();
    // Likewise there is no wrap back from frame 0.
    EXPECT_FALSE(document.PreviousPlane(false));
    EXPECT_EQ(image->GetCurrentFrame(), 0);
    EXPECT_TRUE(recorder.codes.empty());
}

TEST_F(VelmoraDoc, AnimationOverTheFramesOfOneImage) {
    ASSERT_TRUE(Open({{"multi.dcm", SmallSpec("1.2.3.5", 1, 8, 6, 10)}}, "multi.dcm"));
    // Scope 0 animates the frames of the current image, all frames, without looping.
    CAnimationGuard guard(0, true, false);
    CDCMImageObject* image = document.GetCurrentDicomImage();

    document.StartAnimation();
    std::vector<int> frames;
    // Each forward step advances one frame and returns true, but from frame 9 it returns false.
    // The loop therefore collects frames 1 to 9 and stops, and the size check guards against an
    // endless run.
    while (document.AnimationStep(false)) {
        frames.push_back(image->GetCurrentFrame());
        ASSERT_LT(frames.size(), 20u);
    }
    EXPECT_EQ(frames, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(image->GetCurrentFrame(), 9);

    // Backwards it ends on frame 0 and keeps running.
    for (int i = 0; i < 12; ++i)
        EXPECT_TRUE(document.AnimationStep(true));
    // Nine of the twelve backward steps already reach frame 0, and the remaining steps leave it
    // there.
    EXPECT_EQ(image->GetCurrentFrame(), 0);
    document.StopAnimation();
}

TEST_F(VelmoraDoc, AnimationOverASeriesLoopsWithoutStopping) {
    ASSERT_TRUE(Open(TwoSeries(), ""));
    // Scope 1 runs over the series of the current image, without all frames and looping. Series A
    // has two images, so the steps alternate between a2 and a1 and never return false.
    CAnimationGuard guard(1, false, true);
    document.StartAnimation();
    std::vector<std::string> seen;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(document.AnimationStep(false));
        seen.push_back(FileOf(document.GetCurrentObject()));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"a2.dcm", "a1.dcm", "a2.dcm", "a1.dcm"}));
}

TEST_F(VelmoraDoc, AnimationScopeOutsideTheRangeAndWithoutFramesDoesNothing) {
    ASSERT_TRUE(Open({{"multi.dcm", SmallSpec("1.2.3.5", 1, 8, 6, 3)}}, "multi.dcm"));
    // Scopes -1 and 5 are outside the accepted range, so each step returns true and changes
    // nothing.
    for (int scope : {-1, 5}) {
        CAnimationGuard guard(scope, true, true);
        EXPECT_TRUE(document.AnimationStep(false)) << scope;
    }
    // With scope 0 and allFrames off there is nothing to step through, so the frame stays 0 and no
    // notification is sent.
    CAnimationGuard guard(0, false, true);
    EXPECT_TRUE(document.AnimationStep(false));
    EXPECT_EQ(document.GetCurrentDicomImage()->GetCurrentFrame(), 0);
    EXPECT_TRUE(recorder.codes.empty());
}

TEST_F(VelmoraDoc, StoppingReturnsToTheStartImageOnFrameZero) {
    std::vector<CDicomFixtureFile> files = TwoSeries();
    // Giving a1 three frames makes the first step in scope 4 move inside a1 before going on to a2
    // and b1.
    files[0].desc.frames = 3;
    files[2].desc.columns = 16; // b1 differs in size
    ASSERT_TRUE(Open(files, ""));
    CAnimationGuard guard(4, true, true);
    CBaseObject* start = document.GetCurrentObject();
    // Starting on frame 1 shows that stopping resets the start image to frame 0, not to the frame
    // it had.
    document.GetCurrentDicomImage()->SetCurrentFrame(1);

    document.StartAnimation();
    document.StartAnimation(); // already running: the start image stays
    ASSERT_TRUE(document.IsAnimationRunning());
    for (int i = 0; i < 3; ++i) // a1 frame 2, a2, b1
        ASSERT_TRUE(document.AnimationStep(false));
    ASSERT_EQ(FileOf(document.GetCurrentObject()), "b1.dcm");
    EXPECT_EQ(document.GetImageSizeText(), L"   16x6   ");

    recorder.Reset();
    // Stopping restores the image that was current when the first StartAnimation ran and resets it
    // to frame 0. It then announces that image once with NOTIFY_IMAGE.
    document.StopAnimation();
    EXPECT_FALSE(document.IsAnimationRunning());
    EXPECT_EQ(document.GetCurrentObject(), start);
    EXPECT_EQ(document.GetCurrentDicomImage()->GetCurrentFrame(), 0);
    EXPECT_EQ(recorder.codes, (std::vector<unsigned>{NOTIFY_IMAGE}));
    EXPECT_EQ(recorder.params, (std::vector<void*>{start})) << "the browser is told which image is on show";
    // The status bar and the next step follow the image on show.
    EXPECT_EQ(document.GetImageSizeText(), L"   8x6   ");
    // Stepping after the stop continues from the restored a1, not from b1 where the animation
    // ended.
    ASSERT_TRUE(document.NextImage(true, 4));
    EXPECT_EQ(FileOf(document.GetCurrentObject()), "a2.dcm");

    recorder.Reset();
    document.StopAnimation(); // not running: nothing
    EXPECT_TRUE(recorder.codes.empty());
}

TEST_F(VelmoraDoc, AnnotationsGoToTheCurrentImage) {
    // A null annotation is refused. A real one is accepted while no image is loaded, but it is
    // attached to nothing and nothing is announced.
    EXPECT_FALSE(document.AddAnnotation(nullptr));
    auto early = std::make_shared<CMDistanceObject>();
    EXPECT_TRUE(document.AddAnnotation(early)); // no image: accepted, not kept
    EXPECT_TRUE(recorder.codes.empty());

    ASSERT_TRUE(Open({{"one.dcm", SmallSpec("1.2.3.4", 1)}}, "one.dcm"));
    auto line = std::make_shared<CMDistanceObject>();
    EXPECT_TRUE(document.AddAnnotation(line));
    EXPECT_EQ(recorder.codes, (std::vector<unsigned>{NOTIFY_ANNOTATIONS}));
    // The annotation is bound to the current image and listed among its annotations, after a
    // single NOTIFY_ANNOTATIONS.
    EXPECT_EQ(line->GetImage(), document.GetCurrentImage());
    ASSERT_EQ(document.GetCurrentImage()->GetAnnotations().size(), 1u);
    EXPECT_EQ(early->GetImage(), nullptr);
}

TEST_F(VelmoraDoc, CalibrationReachesTheSeriesImagesBeforeAndAfterTheCurrentOne) {
    ASSERT_TRUE(Open(TwoSeries(), ""));
    std::vector<std::shared_ptr<CMDistanceObject>> lines;
    // One 30 by 40 line goes on each of a1, a2 and b1, and each measures 50 (a 3-4-5 triangle).
    for (int i = 0; i < 3; ++i) {
        auto line = std::make_shared<CMDistanceObject>();
        ASSERT_TRUE(document.AddAnnotation(line));
        DrawByMouse(*line, {0, 0}, {{30, 40}});
        lines.push_back(line);
        document.NextImage(true, 4);
    }
    document.NextImage(true, 4); // a2: a1 lies before the current image
    const CDicomContainer* container = document.GetContainer();
    const auto before = container->GetImageIndex();
    for (auto& line : lines)
        ASSERT_FLOAT_EQ(line->GetMeasure(), 50.0f);

    // Calibrating a2 calibrates a1 (same series, same pixels), not b1 of the other series.
    ASSERT_TRUE(document.GetCurrentImage()->Calibrate(0.5f));
    document.RefreshCalibration();
    EXPECT_FLOAT_EQ(lines[0]->GetMeasure(), 25.0f);
    EXPECT_FLOAT_EQ(lines[1]->GetMeasure(), 25.0f);
    EXPECT_FLOAT_EQ(lines[2]->GetMeasure(), 50.0f);
    EXPECT_EQ(lines[0]->GetBasis(), LengthBasis::Calibrated);
    EXPECT_NE(lines[2]->GetBasis(), LengthBasis::Calibrated);
    EXPECT_EQ(FileOf(document.GetCurrentObject()), "a2.dcm");
    // Refreshing the calibration leaves the current image and the container's image index where
    // they were.
    EXPECT_EQ(container->GetImageIndex(), before);

    // Reset on a1 removes it from both.
    document.PreviousImage(true, 4);
    ASSERT_EQ(FileOf(document.GetCurrentObject()), "a1.dcm");
    document.GetCurrentImage()->ResetCalibration();
    document.RefreshCalibration();
    EXPECT_FLOAT_EQ(lines[0]->GetMeasure(), 50.0f);
    EXPECT_FLOAT_EQ(lines[1]->GetMeasure(), 50.0f);
}

TEST_F(VelmoraDoc, SaveNeverWritesOverTheSourceAndThenKeepsItsNewFile) {
    ASSERT_TRUE(Open({{"one.dcm", SmallSpec("1.2.3.4", 1, 8, 6)}}, "one.dcm"));
    const std::string source = ReadBytes(folder.File("one.dcm"));
    CCommandRouter router({&document});
    // Rotation changes the pixels, so the document becomes modified.
    ASSERT_TRUE(router.Execute(ID_ROTATE_LEFT));
    ASSERT_TRUE(document.IsModified());

    // Save behaves as Save As, proposing a new name beside the source.
    dialogs.savePath = folder.WFile("mine.dcm");
    ASSERT_TRUE(router.Execute(ID_FILE_SAVE));
    EXPECT_EQ(dialogs.log, std::vector<std::wstring>{L"save:replace"});
    // The proposal is the source's stem with -edited appended, in the source's folder, so the
    // dialog never starts on the source file.
    EXPECT_EQ(dialogs.proposedPath, folder.WFile("one-edited.dcm"));
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_FALSE(document.IsModified());
    EXPECT_EQ(ReadBytes(folder.File("one.dcm")), source);

    // Once saved, Save writes to that file again without asking.
    ASSERT_TRUE(router.Execute(ID_ROTATE_LEFT));
    dialogs.log.clear();
    // The path name is now mine.dcm, so Save writes there without a dialog, and the source still
    // holds its original bytes.
    ASSERT_TRUE(document.Save());
    EXPECT_TRUE(dialogs.log.empty());
    EXPECT_EQ(ReadBytes(folder.File("one.dcm")), source);

    CVelmoraDoc reopened;
    ASSERT_TRUE(reopened.OnOpenDocument(folder.WFile("mine.dcm")));
    // mine.dcm was rotated left twice, so 8x6 became 6x8 and then 8x6 again.
    EXPECT_EQ(reopened.GetImageSizeText(), L"   8x6   "); // turned twice
}

TEST_F(VelmoraDoc, SaveAsRefusesEveryFileADocumentHasOpen) {
    ASSERT_TRUE(Open(TwoSeries(), ""));
    CVelmoraDoc other;
    WriteDicomFiles(folder, {{"elsewhere/x.dcm", SmallSpec("1.2.3.9", 1)}});
    ASSERT_TRUE(other.OnOpenDocument(folder.WFile("elsewhere/x.dcm")));
    std::error_code ignored;
    // Any error from making the link goes into the ignored code instead of throwing, so the loop
    // below still runs.
    fs::create_symlink(folder.Path() / "s1" / "a1.dcm", folder.Path() / "link.dcm", ignored);
    const std::string a2 = ReadBytes(folder.File("s1/a2.dcm"));
    // Each target reaches an open file directly, through a link, through a path with .., or in the
    // other document. Every one is refused with a single message.
    for (const std::string target :
         {"s1/a1.dcm", "s1/a2.dcm", "link.dcm", "elsewhere/x.dcm", "s2/../s1/a2.dcm"}) {
        messages.messages.clear();
        dialogs.savePath = folder.WFile(target);
        EXPECT_FALSE(document.DoSave(L"", true)) << target;
        ASSERT_EQ(messages.messages.size(), 1u) << target;
        EXPECT_NE(messages.messages[0].find(L"is open in a document"), std::wstring::npos) << target;
    }
    // No refused save wrote to a2, and the document keeps its folder path name.
    EXPECT_EQ(ReadBytes(folder.File("s1/a2.dcm")), a2);
    EXPECT_EQ(document.GetPathName(), FolderPath());
}

TEST_F(VelmoraDoc, OnlyPixelAndGeometryChangesMarkTheDocument) {
    ASSERT_TRUE(Open({{"one.dcm", SmallSpec("1.2.3.4", 1, 8, 6)}}, "one.dcm"));
    CCommandRouter router({&document});
    dialogs.windowCenter = 10;
    dialogs.windowWidth = 20;
    // The window, preset and inverse commands change only the display, so none of them marks the
    // document.
    for (unsigned id : {ID_WINDOW_DEFAULT, ID_WINDOW_AUTO, ID_WINDOW_EDIT, ID_PRESET_FIRST, ID_INVERSE}) {
        router.Execute(id);
        EXPECT_FALSE(document.IsModified()) << id;
    }
    for (unsigned id : {ID_FLIP_HORIZONTAL, ID_ROTATE_RIGHT, ID_BLUR}) {
        // The flag is cleared before each command, so each command must set it on its own.
        document.SetModifiedFlag(false);
        ASSERT_TRUE(router.Execute(id));
        EXPECT_TRUE(document.IsModified()) << id;
    }
}

TEST_F(VelmoraDoc, SaveAsTakesTheNewNameOnlyWhenItWorked) {
    ASSERT_TRUE(Open({{"one.dcm", SmallSpec("1.2.3.4", 1)}}, "one.dcm"));
    CCommandRouter router({&document});

    dialogs.ok = false;
    // A cancelled dialog makes the save return false without any message.
    EXPECT_FALSE(document.DoSave(L"", true));
    EXPECT_EQ(dialogs.proposedPath, folder.WFile("one-edited.dcm"));
    EXPECT_TRUE(messages.messages.empty());

    dialogs.ok = true;
    dialogs.savePath = folder.WFile("copy.dcm");
    ASSERT_TRUE(router.Execute(ID_FILE_SAVE_AS));
    EXPECT_EQ(dialogs.log.back(), L"save:replace");
    EXPECT_TRUE(fs::exists(folder.File("copy.dcm")));
    EXPECT_EQ(document.GetPathName(), folder.WFile("copy.dcm"));
    EXPECT_EQ(document.GetTitle(), L"copy.dcm");

    // A copy keeps the document's name.
    EXPECT_TRUE(document.DoSave(folder.WFile("other.dcm"), false));
    EXPECT_EQ(document.GetPathName(), folder.WFile("copy.dcm"));
}

TEST_F(VelmoraDoc, AFolderIsNotReplacedBySavingOneImage) {
    ASSERT_TRUE(Open(TwoSeries(), ""));
    dialogs.ok = false;
    CCommandRouter router({&document});
    ASSERT_TRUE(router.Execute(ID_FILE_SAVE));
    EXPECT_EQ(dialogs.log, (std::vector<std::wstring>{L"save:replace"}));
    // For a folder, the proposal is based on the current image a1, inside its own subfolder s1.
    EXPECT_EQ(dialogs.proposedPath, folder.WFile("s1/a1-edited.dcm"));
}

TEST_F(VelmoraDoc, AnUntitledDocumentProposesItsTitleWithTheDefaultExtension) {
    dialogs.ok = false;
    document.SetTitle(L"Scan 3:2");
    EXPECT_FALSE(document.DoSave(L"", true));
    // The title has no folder. The part from the colon on is dropped before -edited.dcm is
    // appended, so Scan 3:2 becomes Scan 3-edited.dcm.
    EXPECT_EQ(dialogs.proposedPath, L"Scan 3-edited.dcm");
}

TEST_F(VelmoraDoc, SavingAPictureFailsAndKeepsTheChosenFile) {
    ASSERT_TRUE(WritePicture(folder.File("pic.png"), 4, 4));
    ASSERT_TRUE(document.OnOpenDocument(folder.WFile("pic.png")));
    document.SetModifiedFlag(true);
    WriteBytes(folder.File("existing.dcm"), "keep me");

    struct Case {
        std::string target;
        bool existsAfter;
    };
    // A picture cannot be saved. Each attempt fails with one message and creates no new file. An
    // existing file keeps its bytes, and the modified flag and the path name stay as they were.
    for (const Case& c : {Case{"new.dcm", false}, Case{"existing.dcm", true}}) {
        messages.messages.clear();
        dialogs.savePath = folder.WFile(c.target);
        EXPECT_FALSE(document.DoSave(L"", true)) << c.target;
        ASSERT_EQ(messages.messages.size(), 1u) << c.target;
        EXPECT_EQ(messages.messages[0].rfind(L"Couldn't save the file", 0), 0u) << c.target;
        EXPECT_EQ(fs::exists(folder.File(c.target)), c.existsAfter) << c.target;
        EXPECT_TRUE(document.IsModified());
        EXPECT_EQ(document.GetPathName(), folder.WFile("pic.png"));
    }
    EXPECT_EQ(ReadBytes(folder.File("existing.dcm")), "keep me");

    CVelmoraDoc empty;
    messages.messages.clear();
    // A document with nothing loaded fails with the same message.
    EXPECT_FALSE(empty.OnSaveDocument(folder.WFile("none.dcm")));
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].rfind(L"Couldn't save the file", 0), 0u);
}

TEST_F(VelmoraDoc, SavingShowsTheBusyCursor) {
    CBusyCursorRecorder cursor;
    ASSERT_TRUE(Open({{"one.dcm", SmallSpec("1.2.3.4", 1)}}, "one.dcm"));
    EXPECT_TRUE(document.DoSave(folder.WFile("saved.dcm"), false));
    // The busy cursor is shown once around the save: one begin and one end.
    EXPECT_EQ(cursor.calls, (std::vector<std::string>{"begin", "end"}));
}

TEST_F(VelmoraDoc, ClipboardCommandsAndTheirMessages) {
    CFakeClipboard clipboard;
    CCommandRouter router({&document});
    ASSERT_TRUE(Open({{"one.dcm", SmallSpec("1.2.3.4", 1, 8, 6)}}, "one.dcm"));

    ASSERT_TRUE(router.Execute(ID_EXPORT_CLIPBOARD));
    EXPECT_EQ(messages.messages, std::vector<std::wstring>{L"Image is exported to clipboard"});
    ASSERT_EQ(clipboard.dibs.size(), 1u);
    // The DIB is a 40-byte header followed by six rows of the row stride for eight columns.
    EXPECT_EQ(clipboard.dibs[0].size(), 40u + DibRowStride(8) * 6);

    clipboard.accept = false;
    messages.messages.clear();
    // The command still counts as handled when the clipboard refuses the image; only the message
    // changes.
    ASSERT_TRUE(router.Execute(ID_EXPORT_CLIPBOARD));
    EXPECT_EQ(messages.messages,
              std::vector<std::wstring>{L"There is a problem. Image isn't exported to clipboard"});

    ASSERT_TRUE(WritePicture(folder.File("pic.png"), 4, 4));
    ASSERT_TRUE(document.OnOpenDocument(folder.WFile("pic.png")));
    clipboard.accept = true;
    messages.messages.clear();
    // Copying a picture succeeds silently, but exporting a picture to the clipboard reports the
    // problem message.
    ASSERT_TRUE(router.Execute(ID_COPY_IMAGE));
    EXPECT_TRUE(messages.messages.empty());
    ASSERT_TRUE(router.Execute(ID_EXPORT_CLIPBOARD));
    EXPECT_EQ(messages.messages,
              std::vector<std::wstring>{L"There is a problem. Image isn't exported to clipboard"});
    EXPECT_EQ(clipboard.dibs.size(), 2u);
}

TEST_F(VelmoraDoc, ExportCommandsAskThenExportThenReport) {
    auto service = std::make_shared<CFakeExportService>();
    // Held in an optional so the service can be removed partway through the test with reset.
    std::optional<CScopedExportService> installed(std::in_place, service);
    CCommandRouter router({&document});

    // Nothing loaded: no dialog.
    ASSERT_TRUE(router.Execute(ID_EXPORT_PICTURE));
    EXPECT_TRUE(dialogs.log.empty());

    ASSERT_TRUE(Open(TwoSeries(), ""));
    struct Case {
        unsigned id;
        bool ok;
        bool result;
        std::vector<std::wstring> calls;
        std::vector<std::wstring> messages;
    };
    // A cancelled dialog exports nothing and says nothing. An accepted one calls the service once
    // with the document root and reports according to the result.
    const std::vector<Case> cases = {
        {ID_EXPORT_PICTURE, false, true, {}, {}},
        {ID_EXPORT_PICTURE, true, true, {L"pictures"}, {L"Export is finished"}},
        {ID_EXPORT_VIDEO, true, false, {L"video"}, {L"Export is failed"}},
    };
    for (const Case& c : cases) {
        dialogs.ok = c.ok;
        service->result = c.result;
        service->calls.clear();
        messages.messages.clear();
        dialogs.pictureChoice.destination = L"/out/";
        dialogs.videoChoice.outputFile = L"/out/video.avi";
        ASSERT_TRUE(router.Execute(c.id));
        EXPECT_EQ(dialogs.exportRoot, document.GetRoot().get());
        EXPECT_EQ(service->calls, c.calls) << c.id;
        EXPECT_EQ(messages.messages, c.messages) << c.id;
        if (!c.calls.empty()) {
            EXPECT_EQ(service->lastRoot, document.GetRoot().get());
        }
    }

    // Without an export service the command stops after the dialog.
    installed.reset();
    dialogs.ok = true;
    messages.messages.clear();
    ASSERT_TRUE(router.Execute(ID_EXPORT_VIDEO));
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(VelmoraDoc, DestructionDetachesEveryObserver) {
    CNotificationRecorder pane;
    {
        CVelmoraDoc scoped;
        // Destroying the document clears the subject of every attached observer, so the pane no
        // longer points at it.
        scoped.Attach(&pane);
        EXPECT_EQ(pane.GetSubject(), &scoped);
    }
    EXPECT_EQ(pane.GetSubject(), nullptr);
}
