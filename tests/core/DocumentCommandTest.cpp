/*
 * Checks how the document's commands behave when reached through a command router whose chain
 * holds only the document: which commands are enabled or checked, what status-pane text they give,
 * and which notifications, modified flag, dialogs and window changes each one causes. The fixture
 * opens either nothing, one small synthetic DICOM file or one PNG picture into a fresh document. A
 * notification recorder is attached in SetUp and emptied after each load, so assertions see only
 * what the commands under test send. Fake dialogs answer with values the test sets and log each
 * call. CPresetGuard snapshots the global preset list and puts it back when a test ends.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DocumentTestSupport.h"
#include "ScopedServices.h"
#include "TestFolder.h"
#include "annotation/MDistanceObject.h"
#include "app/VLSetting.h"
#include "app/WindowLevelPresets.h"
#include "document/CommandIds.h"
#include "document/CommandRouter.h"
#include "document/VelmoraDoc.h"
#include "imaging/CommonImageObject.h"
#include "imaging/DCMImageObject.h"
#include "view/Selection.h"

namespace {

// The kind of file Load opens; Nothing opens no file but still empties the recorder.
enum class Loaded { Nothing, Dicom, Picture };

// Restores the preset list a test changes.
class CPresetGuard {
public:
    // Copies every preset and the modified flag, because the list lives in the global settings and
    // would otherwise carry one test's changes into the next.
    CPresetGuard() {
        CWindowLevelPresets& presets = GetSettings()->GetPresets();
        for (size_t i = 0; i < presets.GetPresetCount(); ++i)
            saved.push_back(presets.GetPreset(i));
        modified = presets.IsModified();
    }
    // The modified flag is set after the presets are re-added, so the flag ends up as it was
    // saved, whatever AddPreset does to it.
    ~CPresetGuard() {
        CWindowLevelPresets& presets = GetSettings()->GetPresets();
        presets.ClearPresets();
        for (const auto& preset : saved)
            presets.AddPreset(preset.name, preset.center, preset.width);
        presets.SetModified(modified);
    }
    // Replaces the list with presets "p0", "p1", ... of centre 1000 + i and width 10 + i.
    void Fill(size_t count) {
        CWindowLevelPresets& presets = GetSettings()->GetPresets();
        // Fill(0) leaves an empty list, so a preset saved afterwards lands at index 0; Fill(3)
        // gives p0 (1000, 10), p1 (1001, 11) and p2 (1002, 12).
        presets.ClearPresets();
        for (size_t i = 0; i < count; ++i)
            presets.AddPreset(L"p" + std::to_wstring(i), 1000.0 + i, 10.0 + i);
    }

private:
    std::vector<CWindowLevelPreset> saved;
    bool modified = false;
};

class DocumentCommands : public ::testing::Test {
protected:
    // The recorder is attached before any file is opened, so Load must reset it to drop the
    // opening notices.
    void SetUp() override { document.Attach(&recorder); }

    // ASSERT_TRUE inside this void helper returns only from the helper; the test is still marked
    // failed but keeps running. The DICOM file is 8 columns by 6 rows with one frame and the
    // stored window 100/200 from SmallSpec.
    void Load(Loaded what) {
        if (what == Loaded::Dicom) {
            ASSERT_TRUE(WriteDicomFiles(folder, {{"one.dcm", SmallSpec("1.2.3.4", 1, 8, 6)}}));
            ASSERT_TRUE(document.OnOpenDocument(folder.WFile("one.dcm")));
        } else if (what == Loaded::Picture) {
            ASSERT_TRUE(WritePicture(folder.File("pic.png"), 8, 6));
            ASSERT_TRUE(document.OnOpenDocument(folder.WFile("pic.png")));
        }
        recorder.Reset();
    }
    // Dereferences the pointer unchecked, so it is only called once a DICOM image is current.
    CDCMImageObject& Dicom() { return *document.GetCurrentDicomImage(); }
    // Packs the current window into a pair so it can be compared with std::make_pair.
    std::pair<double, double> Window() {
        double center = 0, width = 0;
        Dicom().GetWindow(center, width);
        return {center, width};
    }

    CTestFolder folder;
    CMessageRecorder messages;
    // Holds a CScopedDialogService built with itself for its lifetime, which is how the document's
    // commands in these tests reach the fake instead of real dialogs.
    CFakeDialogService dialogs;
    CNotificationRecorder recorder;
    CVelmoraDoc document;
    // The chain holds the document alone, so only the document's own command handlers answer here.
    CCommandRouter router{{&document}};
};

// Enabled and checked states with no image, a DICOM image and a picture.
struct StateCase {
    // The three flags are the expected enabled state with nothing, a DICOM image and a picture
    // current.
    unsigned id;
    bool none, dicom, picture;
};

// WithoutAnImageCommandsDoNothing also executes most ids in this table on an empty document, so a
// new entry is run there as well.
const std::vector<StateCase> kStates = {
    {ID_FLIP_HORIZONTAL, false, true, true},
    {ID_FLIP_VERTICAL, false, true, true},
    {ID_ROTATE_LEFT, false, true, true},
    {ID_ROTATE_RIGHT, false, true, true},
    {ID_RESTORE_ORIENTATION, false, true, true},
    {ID_INVERSE, false, true, true},
    {ID_WINDOW_EDIT, false, true, false},
    {ID_WINDOW_DEFAULT, false, true, false},
    {ID_WINDOW_AUTO, false, true, false},
    {ID_PRESET_FIRST, false, true, false},
    {ID_PRESET_LAST, false, true, false},
    {ID_SAVE_PRESET, false, true, false},
    {ID_PRESET_COMBO, false, true, false},
    {ID_BLUR, false, true, true},
    {ID_BLUR_MORE, false, true, true},
    {ID_AVERAGE, false, true, true},
    {ID_MOTION_BLUR, false, true, true},
    {ID_GAUSSIAN_BLUR, false, true, true},
    {ID_SHARPEN, false, true, true},
    {ID_UNSHARP_MASK, false, true, true},
    {ID_CANNY, false, true, true},
    {ID_EDGE_SOBEL, false, true, true},
    {ID_LAPLACIAN, false, true, true},
    {ID_DILATION, false, true, true},
    {ID_OPENING, false, true, true},
    {ID_EROSION, false, true, true},
    {ID_CLOSING, false, true, true},
    {ID_MORPH_EDGE, false, true, true},
    {ID_IMAGE_SIZE, false, true, true},
    {ID_DICOM_TAGS, false, true, false},
    {ID_PREVIOUS_PLANE, false, false, false}, // frame 0
    {ID_NEXT_PLANE, false, false, false},     // the only frame
    {ID_NEXT_IMAGE, true, true, true},
    {ID_PREVIOUS_IMAGE, true, true, true},
    {ID_COPY_IMAGE, false, true, true},
    {ID_EXPORT_CLIPBOARD, false, true, true},
    {ID_EXPORT_PICTURE, true, true, true},
    {ID_EXPORT_VIDEO, true, true, true},
    {ID_SHOW_ANNOTATIONS, false, true, true},
    {ID_DELETE_ALL_ANNOTATIONS, true, true, true},
    {ID_DELETE_SELECTED, false, false, false}, // the selection is empty
    {ID_PREFERENCES, true, true, true},
    {ID_OPTIONS_MEASURE, true, true, true},
    {ID_PANE_IMAGE_SIZE, true, true, true},
    {ID_PANE_PLANE, true, true, true},
    {ID_FILE_SAVE, true, true, true},
    {ID_FILE_SAVE_AS, true, true, true},
    {32782, false, false, false}, // "Measure &Free Hand": nobody's
    {32811, false, false, false}, // "Save DICOM directory": nobody's
};

} // namespace

TEST_F(DocumentCommands, EnableRulesByWhatIsCurrent) {
    // The same document is reused and Load never closes a file, so Nothing has to come first to
    // test the empty state before anything is opened.
    for (Loaded what : {Loaded::Nothing, Loaded::Dicom, Loaded::Picture}) {
        Load(what);
        for (const StateCase& c : kStates) {
            // Picks the column of the case that matches what is loaded.
            const bool expected = what == Loaded::Nothing ? c.none
                                  : what == Loaded::Dicom ? c.dicom
                                                          : c.picture;
            // The enum is printed as 0, 1 or 2 for Nothing, Dicom and Picture.
            EXPECT_EQ(router.QueryState(c.id).IsEnabled(), expected)
                << "command " << c.id << " with " << static_cast<int>(what);
        }
        // Only the annotation toggle carries a check mark: visible by default.
        EXPECT_EQ(router.QueryState(ID_SHOW_ANNOTATIONS).IsChecked(), what != Loaded::Nothing);
        // IsCheckSet tells whether the handler set a check state at all; the annotation toggle
        // sets one even with nothing loaded, where it is unchecked, while the flip command never
        // does.
        EXPECT_TRUE(router.QueryState(ID_SHOW_ANNOTATIONS).IsCheckSet());
        EXPECT_FALSE(router.QueryState(ID_FLIP_HORIZONTAL).IsCheckSet());
        // Nothing the rules ask changes the document.
        EXPECT_TRUE(recorder.codes.empty());
        EXPECT_FALSE(document.IsModified());
    }
}

TEST_F(DocumentCommands, StatusPanesByWhatIsCurrent) {
    struct Case {
        Loaded what;
        std::wstring size, plane;
    };
    // 8x6 comes from SmallSpec's 8 columns and 6 rows; the plane count is one-based, so the single
    // frame reads 1/1.
    for (const Case& c : {Case{Loaded::Nothing, L"", L""}, Case{Loaded::Dicom, L"   8x6   ", L" Plane: 1/1 "},
                          Case{Loaded::Picture, L"   8x6   ", L""}}) {
        Load(c.what);
        EXPECT_EQ(router.QueryState(ID_PANE_IMAGE_SIZE).GetText(), c.size);
        EXPECT_EQ(router.QueryState(ID_PANE_PLANE).GetText(), c.plane);
        // The plane text is set in all three cases, empty for nothing and for a picture, so the
        // handler always writes the pane.
        EXPECT_TRUE(router.QueryState(ID_PANE_PLANE).IsTextSet());
    }
}

TEST_F(DocumentCommands, WithoutAnImageCommandsDoNothing) {
    for (const StateCase& c : kStates) {
        // These commands are left out of the run on an empty document.
        if (c.id == ID_FILE_SAVE || c.id == ID_FILE_SAVE_AS || c.id == ID_PREFERENCES ||
            c.id == ID_OPTIONS_MEASURE || c.id == ID_DELETE_SELECTED)
            continue; // dialogs of their own; the selection always announces that it emptied
        // The result of Execute is not checked; only the side effects are counted below.
        router.Execute(c.id);
    }
    EXPECT_TRUE(recorder.codes.empty());
    EXPECT_FALSE(document.IsModified());
    EXPECT_TRUE(dialogs.log.empty());
    EXPECT_TRUE(messages.messages.empty());
}

// What one command does to a DICOM image: the notifications in order and the modified flag.
struct EffectCase {
    unsigned id;
    std::vector<unsigned> codes;
    bool modified;
    // Dialog log entries as the fake writes them, for example "iterations:" followed by the title
    // the command passes.
    std::vector<std::wstring> dialogs;
};

TEST_F(DocumentCommands, EffectsOnADicomImage) {
    // Orientation restore, inversion and the window commands notify without marking the document
    // modified; only changes to pixels, orientation or size set the flag. The options pages are 0
    // and 4.
    const std::vector<EffectCase> cases = {
        {ID_FLIP_HORIZONTAL, {NOTIFY_IMAGE}, true, {}},
        {ID_FLIP_VERTICAL, {NOTIFY_IMAGE}, true, {}},
        {ID_ROTATE_LEFT, {NOTIFY_IMAGE}, true, {}},
        {ID_ROTATE_RIGHT, {NOTIFY_IMAGE}, true, {}},
        {ID_RESTORE_ORIENTATION, {NOTIFY_IMAGE}, false, {}},
        {ID_INVERSE, {NOTIFY_IMAGE}, false, {}},
        {ID_WINDOW_EDIT, {NOTIFY_WINDOWLEVEL}, false, {L"windowing"}},
        {ID_WINDOW_DEFAULT, {NOTIFY_WINDOWLEVEL}, false, {}},
        {ID_WINDOW_AUTO, {NOTIFY_WINDOWLEVEL}, false, {}},
        {ID_SAVE_PRESET, {}, false, {L"preset"}},
        {ID_BLUR, {NOTIFY_IMAGE}, true, {}},
        {ID_BLUR_MORE, {NOTIFY_IMAGE}, true, {}},
        {ID_AVERAGE, {NOTIFY_IMAGE}, true, {}},
        {ID_MOTION_BLUR, {NOTIFY_IMAGE}, true, {}},
        {ID_GAUSSIAN_BLUR, {NOTIFY_IMAGE}, true, {}},
        {ID_SHARPEN, {NOTIFY_IMAGE}, true, {}},
        {ID_UNSHARP_MASK, {NOTIFY_IMAGE}, true, {}},
        {ID_CANNY, {NOTIFY_IMAGE}, true, {}},
        {ID_EDGE_SOBEL, {NOTIFY_IMAGE}, true, {}},
        {ID_LAPLACIAN, {NOTIFY_IMAGE}, true, {}},
        {ID_DILATION, {NOTIFY_IMAGE}, true, {L"iterations:Dilation"}},
        {ID_OPENING, {NOTIFY_IMAGE}, true, {L"iterations:Opening"}},
        {ID_EROSION, {NOTIFY_IMAGE}, true, {L"iterations:Erosion"}},
        {ID_CLOSING, {NOTIFY_IMAGE}, true, {L"iterations:Closing"}},
        {ID_MORPH_EDGE, {NOTIFY_IMAGE}, true, {L"iterations:Gradient"}},
        {ID_IMAGE_SIZE, {NOTIFY_IMAGE}, true, {L"size"}},
        {ID_DICOM_TAGS, {}, false, {L"tags"}},
        {ID_SHOW_ANNOTATIONS, {NOTIFY_ANNOTATIONS}, false, {}},
        {ID_DELETE_ALL_ANNOTATIONS, {NOTIFY_CURRENT, NOTIFY_ANNOTATIONS}, false, {}},
        {ID_PREFERENCES, {}, false, {L"options:0"}},
        {ID_OPTIONS_MEASURE, {}, false, {L"options:4"}},
    };
    // Guards the preset list that ID_SAVE_PRESET adds "mine" to.
    CPresetGuard presets;
    // Answers are set once for all cases; ok stays true, so every dialog accepts.
    dialogs.windowCenter = 50;
    dialogs.windowWidth = 20;
    dialogs.presetName = L"mine";
    dialogs.newWidth = 4;
    dialogs.newHeight = 3;
    for (const EffectCase& c : cases) {
        Load(Loaded::Dicom); // a fresh image each time
        // Load does not touch the dialog log, so it is cleared per case.
        dialogs.log.clear();
        // ASSERT stops at the first command the router does not handle.
        ASSERT_TRUE(router.Execute(c.id)) << c.id;
        EXPECT_EQ(recorder.codes, c.codes) << c.id;
        EXPECT_EQ(document.IsModified(), c.modified) << c.id;
        EXPECT_EQ(dialogs.log, c.dialogs) << c.id;
    }
}

TEST_F(DocumentCommands, CancelledDialogsChangeNothing) {
    Load(Loaded::Dicom);
    CPresetGuard presets;
    // An empty list, so a count of 0 at the end shows the cancelled save added nothing.
    presets.Fill(0);
    dialogs.ok = false;
    const auto before = Window();
    for (unsigned id : {ID_WINDOW_EDIT, ID_SAVE_PRESET, ID_DILATION, ID_OPENING, ID_EROSION, ID_CLOSING,
                        ID_MORPH_EDGE, ID_IMAGE_SIZE}) {
        ASSERT_TRUE(router.Execute(id));
    }
    // One dialog per command: windowing, preset, five iteration dialogs and the size dialog.
    EXPECT_EQ(dialogs.log.size(), 8u);
    EXPECT_TRUE(recorder.codes.empty());
    EXPECT_FALSE(document.IsModified());
    EXPECT_EQ(Window(), before);
    EXPECT_EQ(GetSettings()->GetPresets().GetPresetCount(), 0u);
    // The size text still reports the file's 8x6, so the cancelled resize was not applied.
    EXPECT_EQ(document.GetImageSizeText(), L"   8x6   ");
}

TEST_F(DocumentCommands, DialogsStartFromTheImageAndTheirResultsApply) {
    Load(Loaded::Dicom);
    CPresetGuard presets;
    presets.Fill(0);

    dialogs.windowCenter = 50;
    dialogs.windowWidth = 20;
    ASSERT_TRUE(router.Execute(ID_WINDOW_EDIT));
    EXPECT_EQ(dialogs.shownCenter, 100); // the file's window
    EXPECT_EQ(dialogs.shownWidth, 200);
    EXPECT_EQ(Window(), std::make_pair(50.0, 20.0));

    dialogs.presetName = L"Soft";
    dialogs.windowCenter = 40;
    dialogs.windowWidth = 400;
    ASSERT_TRUE(router.Execute(ID_SAVE_PRESET));
    // The save-preset dialog starts from the window just applied (50), not the file's 100.
    EXPECT_EQ(dialogs.shownCenter, 50);
    ASSERT_EQ(GetSettings()->GetPresets().GetPresetCount(), 1u);
    EXPECT_EQ(GetSettings()->GetPresets().GetPreset(0).name, L"Soft");
    EXPECT_EQ(GetSettings()->GetPresets().GetPreset(0).width, 400);
    EXPECT_EQ(Window(), std::make_pair(50.0, 20.0)); // saving a preset does not apply it

    dialogs.iterations = 3;
    ASSERT_TRUE(router.Execute(ID_EROSION));
    // The fake would answer 3, so the 1 seen here is the starting count the command passes.
    EXPECT_EQ(dialogs.shownIterations, 1);

    dialogs.newWidth = 16;
    dialogs.newHeight = 12;
    // Emptied so the size pane below is read after only the resize.
    recorder.Reset();
    ASSERT_TRUE(router.Execute(ID_IMAGE_SIZE));
    // The dialog opens with the current 8x6 size before the answer 16x12 is applied.
    EXPECT_EQ(dialogs.shownWidth, 8);
    EXPECT_EQ(dialogs.shownHeight, 6);
    EXPECT_EQ(Dicom().GetWidth(), 16);
    EXPECT_EQ(document.GetImageSizeText(), L"   16x12   ");
    EXPECT_EQ(router.QueryState(ID_PANE_IMAGE_SIZE).GetText(), L"   16x12   ");

    ASSERT_TRUE(router.Execute(ID_DICOM_TAGS));
    // The tags dialog receives the current DICOM object itself.
    EXPECT_EQ(dialogs.tagsImage, &Dicom());
    ASSERT_TRUE(router.Execute(ID_PREFERENCES));
    EXPECT_EQ(dialogs.optionsDocument, &document);
}

TEST_F(DocumentCommands, PresetComboShowsNothingForAFileWithoutAWindow) {
    CSyntheticImage desc = SmallSpec("1.2.3.5", 1, 8, 6);
    // Empty window strings, so the written file carries no stored window.
    desc.windowCenter.clear();
    desc.windowWidth.clear();
    ASSERT_TRUE(WriteDicomFiles(folder, {{"bare.dcm", desc}}));
    ASSERT_TRUE(document.OnOpenDocument(folder.WFile("bare.dcm")));
    CPresetGuard presets;
    presets.Fill(3);
    // Shown under its minimum-maximum window, which is neither a default from the file nor a preset.
    EXPECT_EQ(router.QueryState(ID_PRESET_COMBO).GetComboSelection(), CCmdUI::kComboNone);
    // ID_PRESET_FIRST + 1 applies preset index 1, p1 (1001, 11).
    ASSERT_TRUE(router.Execute(ID_PRESET_FIRST + 1));
    // The combo places the presets after two leading items, so preset i is item 2 + i: 2 + 1 = 3.
    EXPECT_EQ(router.QueryState(ID_PRESET_COMBO).GetComboSelection(), 2 + 1);
}

TEST_F(DocumentCommands, PresetCommandsAndThePresetCombo) {
    Load(Loaded::Dicom);
    CPresetGuard presets;
    // 25 presets, more than the preset command range covers.
    presets.Fill(25);

    // Default window of the file: item 0.
    EXPECT_EQ(router.QueryState(ID_PRESET_COMBO).GetComboSelection(), 0);

    ASSERT_TRUE(router.Execute(ID_PRESET_FIRST + 3));
    // Preset 3 from Fill is centre 1000 + 3 and width 10 + 3.
    EXPECT_EQ(Window(), std::make_pair(1003.0, 13.0));
    EXPECT_EQ(recorder.codes, (std::vector<unsigned>{NOTIFY_WINDOWLEVEL}));
    EXPECT_FALSE(document.IsModified()); // only what is shown changed
    // Preset 3 shows as combo item 2 + 3 = 5.
    EXPECT_EQ(router.QueryState(ID_PRESET_COMBO).GetComboSelection(), 2 + 3);

    // Past the twentieth preset the combo box calls the document directly.
    EXPECT_TRUE(document.ApplyPreset(24));
    // Preset 24 is centre 1024 and width 34.
    EXPECT_EQ(Window(), std::make_pair(1024.0, 34.0));
    EXPECT_EQ(router.QueryState(ID_PRESET_COMBO).GetComboSelection(), 2 + 24);
    // The id after the last preset command is "&Default value", not preset 20.
    ASSERT_TRUE(router.Execute(ID_PRESET_LAST + 1));
    // 100/200 is the window stored in the file by SmallSpec.
    EXPECT_EQ(Window(), std::make_pair(100.0, 200.0));

    // A window that matches no preset and is not the file's: no selection.
    dialogs.windowCenter = 1;
    dialogs.windowWidth = 7;
    ASSERT_TRUE(router.Execute(ID_WINDOW_EDIT));
    EXPECT_EQ(router.QueryState(ID_PRESET_COMBO).GetComboSelection(), CCmdUI::kComboNone);

    // While the list is open the selection is left alone.
    CCmdUI open(ID_PRESET_COMBO);
    open.SetDroppedDown(true);
    router.Update(open);
    EXPECT_TRUE(open.IsEnabled());
    // The handler enables the combo but leaves the selection at kComboUntouched.
    EXPECT_EQ(open.GetComboSelection(), CCmdUI::kComboUntouched);

    // A preset that is not in the list applies nothing.
    presets.Fill(2);
    recorder.Reset();
    // The command is still handled, so Execute returns true even though nothing is applied.
    ASSERT_TRUE(router.Execute(ID_PRESET_FIRST + 5));
    EXPECT_FALSE(document.ApplyPreset(2));
    // The window stays at 1/7 from the earlier edit.
    EXPECT_EQ(Window(), std::make_pair(1.0, 7.0));
    EXPECT_TRUE(recorder.codes.empty());
}

TEST_F(DocumentCommands, PictureImagesAndRefusedOrientationChanges) {
    Load(Loaded::Picture);
    CCommonImageObject* picture = document.GetCurrentPictureImage();
    ASSERT_TRUE(picture);

    // Rotating the 8x6 picture by a quarter turn makes it 6 wide.
    ASSERT_TRUE(router.Execute(ID_ROTATE_RIGHT));
    EXPECT_EQ(recorder.codes, (std::vector<unsigned>{NOTIFY_IMAGE}));
    EXPECT_TRUE(document.IsModified());
    EXPECT_EQ(picture->GetWidth(), 6);

    // A picture cannot rebuild itself: nothing announced, nothing marked.
    document.SetModifiedFlag(false);
    recorder.Reset();
    ASSERT_TRUE(router.Execute(ID_RESTORE_ORIENTATION));
    EXPECT_TRUE(recorder.codes.empty());
    EXPECT_FALSE(document.IsModified());

    // Window commands need a DICOM image, even when sent anyway.
    for (unsigned id :
         {ID_WINDOW_EDIT, ID_WINDOW_DEFAULT, ID_WINDOW_AUTO, ID_PRESET_FIRST, ID_SAVE_PRESET, ID_DICOM_TAGS})
        ASSERT_TRUE(router.Execute(id));
    EXPECT_TRUE(dialogs.log.empty());
    EXPECT_TRUE(recorder.codes.empty());
}

TEST_F(DocumentCommands, AnnotationCommandsAndTheSelectionFirst) {
    Load(Loaded::Dicom);
    CImageObject* image = document.GetCurrentImage();
    // Two distance annotations with no points, used only for selection and deletion.
    auto first = std::make_shared<CMDistanceObject>();
    auto second = std::make_shared<CMDistanceObject>();
    document.AddAnnotation(first);
    document.AddAnnotation(second);

    // The selection takes its own command before the document's table.
    document.GetSelection().Select(first, CSelection::SELECT_REPLACE);
    EXPECT_TRUE(router.QueryState(ID_DELETE_SELECTED).IsEnabled());
    recorder.Reset();
    // Deleting the selected one sends a single NOTIFY_CURRENT and no annotation notice.
    ASSERT_TRUE(router.Execute(ID_DELETE_SELECTED));
    EXPECT_EQ(image->GetAnnotations().size(), 1u);
    EXPECT_EQ(recorder.codes, (std::vector<unsigned>{NOTIFY_CURRENT}));

    recorder.Reset();
    ASSERT_TRUE(router.Execute(ID_SHOW_ANNOTATIONS));
    EXPECT_FALSE(image->AreAnnotationsVisible());
    EXPECT_FALSE(router.QueryState(ID_SHOW_ANNOTATIONS).IsChecked());
    ASSERT_TRUE(router.Execute(ID_SHOW_ANNOTATIONS));
    EXPECT_TRUE(router.QueryState(ID_SHOW_ANNOTATIONS).IsChecked());
    // Each toggle sends one NOTIFY_ANNOTATIONS.
    EXPECT_EQ(recorder.codes, (std::vector<unsigned>{NOTIFY_ANNOTATIONS, NOTIFY_ANNOTATIONS}));

    document.GetSelection().Select(second, CSelection::SELECT_REPLACE);
    recorder.Reset();
    ASSERT_TRUE(router.Execute(ID_DELETE_ALL_ANNOTATIONS));
    EXPECT_TRUE(image->GetAnnotations().empty());
    EXPECT_TRUE(document.GetSelection().IsEmpty());
    // A deleted annotation no longer refers to an image.
    EXPECT_EQ(second->GetImage(), nullptr);
    EXPECT_EQ(recorder.codes, (std::vector<unsigned>{NOTIFY_CURRENT, NOTIFY_ANNOTATIONS}));
    // The NOTIFY_CURRENT notice carries the selection object as its parameter.
    EXPECT_EQ(recorder.params[0], &document.GetSelection());
}
