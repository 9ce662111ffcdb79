/*
 * Tests the preferences dialog page by page against a memory settings store, with the desktop
 * association files placed in XDG folders inside a temporary folder. The fixture copies the shared
 * settings object's animation, colours, presets and flags, clears them for the test, and puts them
 * back in its destructor. Each test opens a dialog with Open, changes controls through the
 * helpers, and closes it with ApplyAndClose, CancelAndClose or Escape. The stored keys, the
 * association file and the document notifications are then read back. Tests that open more than
 * one dialog destroy each one themselves and reset the pointer.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/clrpicker.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>
#include <wx/treebook.h>

#include "DialogTestSupport.h"
#include "DocumentTestSupport.h"
#include "ScopedEnvironment.h"
#include "ScopedServices.h"
#include "TestFolder.h"
#include "app/MimeAppsList.h"
#include "app/WindowLevelPresets.h"
#include "dialogs/GeneralOptionPage.h"
#include "dialogs/OpenSavePage.h"
#include "dialogs/OptionDlg.h"
#include "document/VelmoraDoc.h"
#include "util/Utf8.h"

namespace {

// An association file where another program is the DICOM default, with a comment and an unrelated
// entry, so a file left alone can be compared byte for byte.
const char kOtherViewerList[] = "# my associations\n"
                                "[Default Applications]\n"
                                "text/plain=editor.desktop;\n"
                                "application/dicom=other-viewer.desktop;\n";
// velmora.desktop is the first DICOM default and another viewer follows it; unchecking should
// leave only the other one.
const char kVelmoraList[] = "[Default Applications]\n"
                            "application/dicom=velmora.desktop;other-viewer.desktop;\n";

// The options dialog over a memory settings store, with the desktop's association files in a
// temporary folder and the preset dialog and messages answered by the test.
class OptionDlgTest : public testing::Test {
protected:
    // XDG_DATA_HOME and XDG_CONFIG_HOME point into the test folder, so mimeapps.list is read from
    // config/ there; the presets are copied before they are cleared so the destructor can restore
    // them.
    OptionDlgTest() {
        environment.Set("XDG_DATA_HOME", folder.File("data"));
        environment.Set("XDG_CONFIG_HOME", folder.File("config"));
        std::filesystem::create_directories(folder.Path() / "config");
        const CWindowLevelPresets& presets = GetSettings()->GetPresets();
        for (size_t i = 0; i < presets.GetPresetCount(); ++i)
            savedPresets.push_back(presets.GetPreset(i));
        // Default animation, default annotation colours and a white overlay, so each test starts
        // from known values.
        GetSettings()->SetAnimation(CAnimationSettings());
        GetSettings()->SetAnnotationColors(CAnnotationColors());
        GetSettings()->SetOverlayColor(0xFFFFFF);
        GetSettings()->GetPresets().ClearPresets();
    }
    ~OptionDlgTest() override {
        if (dialog)
            dialog->Destroy();
        // The settings object outlives the test: its records and presets go back as they were.
        GetSettings()->SetAnimation(savedAnimation);
        GetSettings()->SetAnnotationColors(savedColors);
        CWindowLevelPresets& presets = GetSettings()->GetPresets();
        // The modified flag is read before ClearPresets and set again after the presets are
        // re-added, so restoring them leaves the flag as it was.
        const bool modified = presets.IsModified();
        presets.ClearPresets();
        for (const auto& preset : savedPresets)
            presets.AddPreset(preset.name, preset.center, preset.width);
        presets.SetModified(modified);
        GetSettings()->SetShowDefaultViewerPrompt(savedPrompt);
        GetSettings()->SetShowMaximized(savedMaximized);
    }

    COptionDlg& Open(int page, CVelmoraDoc* document = nullptr) {
        // The dialog is created without a parent and is not shown; the fixture holds it until a
        // test or the destructor calls Destroy.
        dialog = new COptionDlg(nullptr, page, document);
        // The association tools are not run against the test folders.
        if (auto* general = dynamic_cast<CGeneralOptionPage*>(dialog->GetPage(COptionDlg::PAGE_GENERAL)))
            general->GetAssociations().SetToolRunner([](const std::vector<std::string>&) { return true; });
        return *dialog;
    }
    template <typename T> T* Control(const char* name) {
        T* control = FindNamed<T>(dialog, name);
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
    // The default is returned for a missing key, so a test can tell absence apart from any value
    // it expects.
    int Stored(const wchar_t* key, int missing = -12345) {
        return settingsStore.store->ReadInt(key, missing);
    }
    std::string MimeApps() const { return ReadBytes(folder.File("config/mimeapps.list")); }
    // The handlers listed for application/dicom under [Default Applications], in file order.
    std::vector<std::wstring> DicomDefaults() const {
        CMimeAppsList list;
        list.Load(folder.WFile("config/mimeapps.list"));
        return list.GetEntries(L"Default Applications", L"application/dicom");
    }

    CTestFolder folder;
    CScopedEnvironment environment;
    CScopedSettingsStore settingsStore;
    CMessageRecorder messages;
    CFakeDialogService dialogs;
    COptionDlg* dialog = nullptr;
    // Members are built in declaration order, after settingsStore and before the constructor body,
    // so these read the values before the body resets them.
    const CAnimationSettings savedAnimation = GetSettings()->GetAnimation();
    const CAnnotationColors savedColors = GetSettings()->GetAnnotationColors();
    // Read through the empty store, so these are the values the settings object holds.
    const bool savedPrompt = GetSettings()->IsShowDefaultViewerPrompt();
    const bool savedMaximized = GetSettings()->IsShowMaximized();
    std::vector<CWindowLevelPreset> savedPresets;
};

} // namespace

TEST_F(OptionDlgTest, OpensOnTheRequestedPageWithOnlyThatPageRead) {
    const char* const captions[] = {"General",          "Open and Save",        "Window level presets",
                                    "Animation Option", "Measure and Annotate", "Overlay",
                                    "Archives"};
    // Three start pages; each pass opens a fresh dialog and destroys it.
    for (int page : {COptionDlg::PAGE_GENERAL, COptionDlg::PAGE_ANIMATION, COptionDlg::PAGE_MEASURE}) {
        COptionDlg& options = Open(page);
        EXPECT_EQ(options.GetTitle(), "Preferences");
        auto* book = Control<wxTreebook>("option_tree");
        ASSERT_NE(book, nullptr);
        ASSERT_EQ(book->GetPageCount(), std::size(captions));
        for (size_t i = 0; i < std::size(captions); ++i)
            EXPECT_EQ(book->GetPageText(i), captions[i]);
        EXPECT_EQ(options.GetSelectedPage(), page);
        // Pages are read only when shown, so only the starting page reports IsInitialized.
        for (int other = 0; other < COptionDlg::PAGE_COUNT; ++other)
            EXPECT_EQ(options.GetPage(other)->IsInitialized(), other == page) << page << " " << other;
        // Enter presses OK.
        auto* ok = dynamic_cast<wxButton*>(options.GetDefaultItem());
        ASSERT_NE(ok, nullptr);
        EXPECT_EQ(ok->GetId(), wxID_OK);
        dialog->Destroy();
        dialog = nullptr;
    }
}

TEST_F(OptionDlgTest, OkWritesTheShownPagesAndCancelOrEscapeWritesNothing) {
    enum Close { CLOSE_OK, CLOSE_CANCEL, CLOSE_ESCAPE };
    for (Close close : {CLOSE_OK, CLOSE_CANCEL, CLOSE_ESCAPE}) {
        // A fresh store for each pass; the two setters below write the default records into it,
        // and those are what the unwritten keys read back as: target 4, loop on, 25 per second,
        // handle colour 0x0000FF.
        CScopedSettingsStore fresh;
        GetSettings()->SetAnimation(CAnimationSettings());
        GetSettings()->SetAnnotationColors(CAnnotationColors());
        COptionDlg& options = Open(COptionDlg::PAGE_ANIMATION);
        Control<wxChoice>("anim_source")->SetSelection(1);
        ClickBox(Control<wxCheckBox>("anim_loop"));
        Control<wxTextCtrl>("anim_fps")->SetValue("12");
        // Switching pages shows the measure page too, so OK writes both pages.
        options.SelectPage(COptionDlg::PAGE_MEASURE);
        Control<wxColourPickerCtrl>("annot_handle_color")->SetColour(wxColour(0x12, 0x34, 0x56));

        if (close == CLOSE_OK)
            EXPECT_TRUE(options.ApplyAndClose());
        else if (close == CLOSE_CANCEL)
            options.CancelAndClose();
        else
            PressKey(&options, WXK_ESCAPE);

        const bool written = close == CLOSE_OK;
        EXPECT_EQ(options.GetReturnCode(), written ? wxID_OK : wxID_CANCEL) << close;
        EXPECT_EQ(fresh.store->ReadInt(L"anim_animTarget", -1), written ? 1 : 4) << close;
        EXPECT_EQ(fresh.store->ReadInt(L"anim_bLoop", -1), written ? 0 : 1) << close;
        EXPECT_EQ(fresh.store->ReadInt(L"anim_nFramePerSecond", -1), written ? 12 : 25) << close;
        // The colour is stored with red in the low byte: (0x12, 0x34, 0x56) reads back as
        // 0x563412.
        EXPECT_EQ(static_cast<uint32_t>(fresh.store->ReadInt(L"annot_handle_color", -1)),
                  written ? 0x563412u : 0x0000FFu)
            << close;
        EXPECT_EQ(GetSettings()->GetAnimation().framesPerSecond, written ? 12 : 25) << close;
        // Pages that were never shown write nothing, even on OK.
        for (const wchar_t* key :
             {L"ShowSplash", L"ShowMaximized", L"LastOpenDir", L"UseLastOpen", L"overlay_color"})
            EXPECT_FALSE(fresh.store->HasKey(key)) << WideToUtf8(key) << " " << close;
        dialog->Destroy();
        dialog = nullptr;
    }
}

TEST_F(OptionDlgTest, ZeroFramesPerSecondShowsOneAndTextIsRefused) {
    COptionDlg& options = Open(COptionDlg::PAGE_ANIMATION);
    auto* fps = Control<wxTextCtrl>("anim_fps");
    ASSERT_NE(fps, nullptr);
    EXPECT_EQ(fps->GetValue(), "25");
    struct Case {
        const char* typed;
        const char* shown;
    };
    // The change handler rewrites the typed value: anything reading as zero, "00" and " 0"
    // included, shows as 1, while an empty field stays empty.
    const Case cases[] = {{"0", "1"}, {"00", "1"}, {" 0", "1"}, {"30", "30"}, {"", ""}};
    for (const auto& c : cases) {
        fps->SetValue(c.typed); // as typed: the change event runs
        EXPECT_EQ(fps->GetValue(), c.shown) << c.typed;
    }

    // Not an integer: refused on OK, the dialog stays on the page and nothing is written.
    options.SelectPage(COptionDlg::PAGE_GENERAL);
    fps->SetValue("fast");
    EXPECT_FALSE(options.ApplyAndClose());
    EXPECT_EQ(options.GetSelectedPage(), COptionDlg::PAGE_ANIMATION);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0], L"Please enter an integer.");
    // This 25 is the default the fixture's constructor wrote, not a value written by this OK.
    EXPECT_EQ(Stored(L"anim_nFramePerSecond"), 25);
    EXPECT_FALSE(settingsStore.store->HasKey(L"ShowSplash")) << "no page is written when one refuses";

    // Zero is accepted on OK and stored as one.
    fps->SetValue("0");
    EXPECT_TRUE(options.ApplyAndClose());
    EXPECT_EQ(Stored(L"anim_nFramePerSecond"), 1);
}

TEST_F(OptionDlgTest, RememberLastUsedDisablesTheFolderEditAndBrowsingEnablesIt) {
    // Not remembering, so the open folder edit starts enabled.
    GetSettings()->SetUseLastOpen(false);
    GetSettings()->SetOpenFolder(folder.WFile(""));
    std::filesystem::create_directories(folder.Path() / "chosen");
    COptionDlg& options = Open(COptionDlg::PAGE_OPEN_SAVE);
    auto* page = dynamic_cast<COpenSavePage*>(options.GetPage(COptionDlg::PAGE_OPEN_SAVE));
    ASSERT_NE(page, nullptr);
    wxString startedAt;
    // Replaces the folder dialog: it records the folder Browse starts from, swaps in "chosen" and
    // reports success.
    page->SetFolderChooser([&](wxWindow*, wxString& chosen) {
        startedAt = chosen;
        chosen = folder.File("chosen");
        return true;
    });
    auto* edit = Control<wxTextCtrl>("open_folder");
    auto* useLast = Control<wxCheckBox>("open_use_last");
    ASSERT_TRUE(edit && useLast);
    EXPECT_FALSE(useLast->GetValue());
    EXPECT_TRUE(edit->IsEnabled());
    // The save row keeps its default: remembering, so its edit starts disabled.
    EXPECT_FALSE(Control<wxTextCtrl>("save_folder")->IsEnabled());

    ClickBox(useLast);
    EXPECT_FALSE(edit->IsEnabled());
    ClickBox(useLast);
    EXPECT_TRUE(edit->IsEnabled());
    // The third click checks the box again, so the browse below is seen to uncheck it and enable
    // the edit.
    ClickBox(useLast);

    ClickButton(Control<wxButton>("open_browse"));
    EXPECT_EQ(startedAt, wxString::FromUTF8(folder.File("")));
    EXPECT_EQ(edit->GetValue(), wxString::FromUTF8(folder.File("chosen") + "/"));
    EXPECT_FALSE(useLast->GetValue());
    EXPECT_TRUE(edit->IsEnabled());

    // A folder that does not exist is put back when the edit is left.
    edit->SetValue(wxString::FromUTF8(folder.File("missing")));
    // A kill-focus event is sent by hand so the edit's leave handler runs without moving focus;
    // the missing folder is replaced by the last valid one, with no message.
    wxFocusEvent leave(wxEVT_KILL_FOCUS, edit->GetId());
    leave.SetEventObject(edit);
    edit->ProcessWindowEvent(leave);
    EXPECT_EQ(edit->GetValue(), wxString::FromUTF8(folder.File("chosen") + "/"));
    EXPECT_TRUE(messages.messages.empty());

    EXPECT_TRUE(options.ApplyAndClose());
    EXPECT_EQ(Stored(L"UseLastOpen"), 0);
    // The save row was never touched, yet its remembering state is stored, because its page was
    // shown and accepted.
    EXPECT_EQ(Stored(L"UseLastSave"), 1);
    EXPECT_EQ(settingsStore.store->ReadString(L"LastOpenDir", L""), folder.WFile("chosen") + L"/");
}

TEST_F(OptionDlgTest, AssociationBoxesAreAppliedOnlyWhenClicked) {
    struct Case {
        const char* name;
        const char* list;  // mimeapps.list before
        bool startChecked; // what the boxes show
        bool click;        // click ".dcm30"
        bool velmoraFirst; // afterwards
        int prompt;        // "DefaultViewerDlg" afterwards
    };
    // For example, "both unchecked" starts from kVelmoraList with both boxes checked; the click
    // clears both, and OK leaves only other-viewer.desktop for the type and turns the
    // default-viewer prompt back on (1).
    const Case cases[] = {
        {"another program owns the type, untouched", kOtherViewerList, false, false, false, 0},
        {"bound, untouched", kVelmoraList, true, false, true, 0},
        {"checked", kOtherViewerList, false, true, true, 0},
        {"both unchecked", kVelmoraList, true, true, false, 1},
    };
    for (const auto& c : cases) {
        WriteBytes(folder.File("config/mimeapps.list"), c.list);
        // Turned off so that its stored value shows whether OK turned it back on.
        GetSettings()->SetShowDefaultViewerPrompt(false); // as after "Not now" in an earlier run
        COptionDlg& options = Open(COptionDlg::PAGE_GENERAL);
        auto* dcm = Control<wxCheckBox>("assoc_dcm");
        auto* dcm30 = Control<wxCheckBox>("assoc_dcm30");
        ASSERT_TRUE(dcm && dcm30);
        EXPECT_EQ(dcm->GetValue(), c.startChecked) << c.name;
        EXPECT_EQ(dcm30->GetValue(), c.startChecked) << c.name;
        if (c.click) {
            ClickBox(dcm30);
            // Both extensions are one file type here, so the boxes move together.
            EXPECT_EQ(dcm->GetValue(), dcm30->GetValue()) << c.name;
        }
        // Every pass changes "show_maximized", so the general page has something to write even
        // when the boxes are not clicked.
        ClickBox(Control<wxCheckBox>("show_maximized"));
        EXPECT_TRUE(options.ApplyAndClose());

        if (!c.click) {
            EXPECT_EQ(MimeApps(), c.list) << c.name << ": the file is not rewritten";
        }
        const auto defaults = DicomDefaults();
        EXPECT_EQ(!defaults.empty() && defaults.front() == L"velmora.desktop", c.velmoraFirst) << c.name;
        if (c.click && !c.velmoraFirst) {
            EXPECT_EQ(defaults, std::vector<std::wstring>{L"other-viewer.desktop"}) << c.name;
        }
        EXPECT_EQ(Stored(L"DefaultViewerDlg"), c.prompt) << c.name;
        EXPECT_EQ(Stored(L"ShowMaximized"), 1) << c.name;
        dialog->Destroy();
        dialog = nullptr;
        // Reset, since the next pass clicks the box again and expects 1.
        GetSettings()->SetShowMaximized(false);
    }
}

TEST_F(OptionDlgTest, PresetRowsAreEditedAsACopyAndWrittenInOrderOnOk) {
    CWindowLevelPresets& presets = GetSettings()->GetPresets();
    // Bone's width has three decimals; the list shows two, and the preset dialog is given the
    // shown 1500.13.
    presets.AddPreset(L"Lung", -600, 1500);
    presets.AddPreset(L"Bone", 300, 1500.126);
    presets.AddPreset(L"Brain", 40, 80);
    COptionDlg& options = Open(COptionDlg::PAGE_WINDOW_LEVEL);
    auto* list = Control<wxListCtrl>("presets_list");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetItemCount(), 3);
    EXPECT_EQ(list->GetItemText(1, 0), "Bone");
    EXPECT_EQ(list->GetItemText(1, 1), "300.00");
    EXPECT_EQ(list->GetItemText(1, 2), "1500.13");
    EXPECT_EQ(list->GetItemText(0, 1), "-600.00");

    // Without a selected row: a message and no change.
    ClickButton(Control<wxButton>("preset_remove"));
    ClickButton(Control<wxButton>("preset_change"));
    EXPECT_EQ(messages.messages, (std::vector<std::wstring>{L"No selected item", L"No selected item"}));
    EXPECT_TRUE(dialogs.log.empty());

    // Change keeps the row's place and shows the dialog the row's values.
    list->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    dialogs.presetName = L"Bone wide";
    dialogs.windowCenter = 500;
    dialogs.windowWidth = 2500.5;
    ClickButton(Control<wxButton>("preset_change"));
    EXPECT_DOUBLE_EQ(dialogs.shownCenter, 300);
    EXPECT_DOUBLE_EQ(dialogs.shownWidth, 1500.13);
    EXPECT_EQ(list->GetItemText(1, 0), "Bone wide");

    // Row 0, Lung, is removed, then Add appends Abdomen after Brain; Add opens the preset dialog
    // with zero values.
    list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    ClickButton(Control<wxButton>("preset_remove"));
    dialogs.presetName = L"Abdomen";
    dialogs.windowCenter = 60;
    dialogs.windowWidth = 400;
    ClickButton(Control<wxButton>("preset_add"));
    EXPECT_DOUBLE_EQ(dialogs.shownCenter, 0) << "Add opens empty";

    // A cancelled preset dialog changes nothing.
    dialogs.ok = false;
    ClickButton(Control<wxButton>("preset_add"));
    // Still three rows: Bone wide, Brain, Abdomen.
    EXPECT_EQ(list->GetItemCount(), 3);

    ASSERT_EQ(presets.GetPresetCount(), 3u) << "the settings' list waits for OK";
    EXPECT_EQ(presets.GetPreset(0).name, L"Lung");

    EXPECT_TRUE(options.ApplyAndClose());
    // OK replaces the settings' presets with the rows in list order, holding the values the fake
    // dialog returned.
    const std::vector<std::wstring> names{L"Bone wide", L"Brain", L"Abdomen"};
    const double centers[] = {500, 40, 60}, widths[] = {2500.5, 80, 400};
    ASSERT_EQ(presets.GetPresetCount(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(presets.GetPreset(i).name, names[i]);
        EXPECT_DOUBLE_EQ(presets.GetPreset(i).center, centers[i]);
        EXPECT_DOUBLE_EQ(presets.GetPreset(i).width, widths[i]);
    }
}

TEST_F(OptionDlgTest, ColoursAreStoredAndOnlyAnAttachedDocumentIsNotified) {
    struct Case {
        const char* name;
        bool withDocument;
        int page;
        const char* picker;
        const wchar_t* key;
    };
    const Case cases[] = {
        {"overlay from a document", true, COptionDlg::PAGE_OVERLAY, "overlay_color", L"overlay_color"},
        {"overlay from the animate menu", false, COptionDlg::PAGE_OVERLAY, "overlay_color", L"overlay_color"},
        {"line colour from a document", true, COptionDlg::PAGE_MEASURE, "annot_color", L"annot_color"},
        {"text colour without a document", false, COptionDlg::PAGE_MEASURE, "annot_text_color",
         L"annot_text_color"},
    };
    for (const auto& c : cases) {
        CNotificationRecorder views; // outlives the document, which detaches it
        CVelmoraDoc document;
        document.Attach(&views);
        // Without a document nothing is notified, even though the document exists and has a
        // recorder attached.
        COptionDlg& options = Open(c.page, c.withDocument ? &document : nullptr);
        Control<wxColourPickerCtrl>(c.picker)->SetColour(wxColour(0x10, 0x20, 0x30));
        EXPECT_TRUE(options.ApplyAndClose());
        // (0x10, 0x20, 0x30) is stored with red in the low byte, as 0x302010.
        EXPECT_EQ(static_cast<uint32_t>(Stored(c.key)), 0x302010u) << c.name;
        EXPECT_EQ(views.codes,
                  c.withDocument ? std::vector<unsigned>{NOTIFY_ANNOTATION_EDIT} : std::vector<unsigned>{})
            << c.name;
        dialog->Destroy();
        dialog = nullptr;
    }
    // The overlay colour last written came from the second case; the measure cases leave it alone.
    EXPECT_EQ(GetSettings()->GetOverlayColor(), 0x302010u);
}
