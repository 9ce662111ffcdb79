/*
 * Drives the picture and video export dialogs and their helpers through wx events without showing
 * them. Each test checks the controls a dialog opens with, what OK does with the typed values, and
 * what ends up in the in-memory settings store. Every test first scans a small synthetic folder of
 * two series into a container, and the dialogs read the current node from it. Button presses and
 * choice changes are sent as events to the dialog's handler; dialogs that only run modally are
 * answered by a timer that finds them among the top-level windows. The last tests cover the
 * encoder prompt of the video writer and the bitmap handed to the clipboard.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include "ScopedServices.h"
#include "TestFolder.h"
#include "app/MemorySettingsStore.h"
#include "app/SyntheticDicom.h"
#include "app/VLSetting.h"
#include "export/CodecChooser.h"
#include "export/CodecChooserDlg.h"
#include "export/ExportAviManager.h"
#include "export/ExportImageManager.h"
#include "export/ExportSourceChoice.h"
#include "export/ExportToAviDlg.h"
#include "export/ExportToImagesDlg.h"
#include "export/WxClipboardService.h"
#include "export/WxCodecChooser.h"
#include "imaging/DCMImageObject.h"
#include "model/DicomContainer.h"
#include "model/DicomPatient.h"
#include "model/DicomSeries.h"
#include "model/DicomStudy.h"
#include "model/VLImportFactory.h"
#include "util/MessageService.h"
#include "util/PathUtils.h"
#include "util/Utf8.h"

namespace {

// Fresh export settings in memory, with the default save folder in the test folder.
class ExportDialogsTest : public testing::Test {
protected:
    // The settings object is shared by the whole run, so each test gives it a new memory store and
    // resets both export records; the save folder keeps its trailing "/", which the destination
    // edit then shows unchanged.
    void SetUp() override {
        settings = GetSettings();
        settings->SetStore(std::make_shared<CMemorySettingsStore>());
        settings->SetUseLastSave(true);
        settings->SetSaveFolder(folder.WFile("saved") + L"/");
        settings->SetPictureExport(CPictureExportSettings());
        settings->SetVideoExport(CVideoExportSettings());
    }

    // Two series of one patient, two single-frame images each; the first image is current.
    std::shared_ptr<CDicomContainer> Scan() {
        // Writes four files, in/S1I1 to in/S2I2, each 8 × 8 pixels; the series number and a series
        // UID that differs per series make the scan split them into two series of two images.
        // EXPECT rather than ASSERT lets a failed write be reported while the scan still runs.
        for (int series = 1; series <= 2; ++series)
            for (int image = 1; image <= 2; ++image) {
                CSyntheticImage desc;
                desc.seriesNumber = series;
                desc.seriesInstanceUid = "1.2.3." + std::to_string(series);
                desc.instanceNumber = image;
                desc.rows = desc.columns = 8;
                const auto path =
                    folder.Path() / "in" / ("S" + std::to_string(series) + "I" + std::to_string(image));
                std::filesystem::create_directories(path.parent_path());
                EXPECT_TRUE(WriteSyntheticImage(desc, path.string()));
            }
        auto container = GetImportFactory()->ScanFolder(folder.WFile("in/"));
        // A failed scan returns null, which every test catches with ASSERT_TRUE before using the
        // container.
        if (container)
            container->SetCurrent(FirstImage(*container));
        return container;
    }
    static CDicomSeries* FirstSeries(CDicomContainer& container) {
        return container.GetPatient(0)->GetStudy(0)->GetSeries(0);
    }
    static CDCMImageObject* FirstImage(CDicomContainer& container) {
        return FirstSeries(container)->GetImage(0, true);
    }

    // Looks a control up by its window name below `dialog`; a missing control or one of another
    // type fails the test here and yields null, so callers assert before using it.
    template <typename T> static T* Find(wxWindow* dialog, const char* name) {
        auto* window = dynamic_cast<T*>(wxWindow::FindWindowByName(name, dialog));
        EXPECT_TRUE(window) << name;
        return window;
    }
    // SetSelection alone sends no wxEVT_CHOICE, so the event is built and processed by hand; the
    // dialog's handler then sees the change as if the user had picked the item.
    static void Choose(wxChoice* choice, int position) {
        choice->SetSelection(position);
        wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
        event.SetEventObject(choice);
        event.SetInt(position);
        choice->GetEventHandler()->ProcessEvent(event);
    }
    // Sends the button command straight to the dialog's handler, so OK runs its checks on a dialog
    // that was never shown; whether it closed is read from GetReturnCode afterwards.
    static void Press(wxDialog& dialog, int id) {
        wxCommandEvent event(wxEVT_BUTTON, id);
        dialog.GetEventHandler()->ProcessEvent(event);
    }

    CTestFolder folder;
    std::shared_ptr<CVLSetting> settings;
    // Collects the messages shown during a test in log.messages; log.answer is what it replies to
    // a yes/no question, as the video cases use it.
    CMessageRecorder log;
};

// Answers the modal dialogs named `name` as they come up, one scripted action each; a dialog beyond
// the script is cancelled, so a faulty test cannot wait for ever.
class CModalDriver : public wxTimer {
public:
    // Start(20) fires Notify every 20 ms, also while a modal dialog runs its own loop, for as long
    // as the driver lives.
    CModalDriver(const wxString& name, std::deque<std::function<void(wxDialog&)>> actions)
        : name(name), actions(std::move(actions)) {
        Start(20);
    }
    // Each tick handles at most one dialog, the first modal one with the given name; handled
    // counts every dialog met, the ones cancelled for lack of a scripted action included.
    void Notify() override {
        for (wxWindow* window : wxTopLevelWindows) {
            auto* dialog = dynamic_cast<wxDialog*>(window);
            if (!dialog || !dialog->IsModal() || dialog->GetName() != name)
                continue;
            ++handled;
            if (actions.empty()) {
                dialog->EndModal(wxID_CANCEL);
                return;
            }
            // The action is taken off the queue before it runs, so the next tick moves on to the
            // next action.
            auto action = std::move(actions.front());
            actions.pop_front();
            action(*dialog);
            return;
        }
    }
    int handled = 0;

private:
    wxString name;
    std::deque<std::function<void(wxDialog&)>> actions;
};

} // namespace

TEST_F(ExportDialogsTest, PictureDialogOpensWithTheStoredChoicesAndStoresTheNewOnes) {
    auto container = Scan();
    ASSERT_TRUE(container);
    // Stored choices that differ from the defaults, so the dialog is seen to read them.
    CPictureExportSettings saved;
    saved.target = 2;
    saved.format = 4;
    saved.separateFrames = false;
    saved.subFolders = true;
    settings->SetPictureExport(saved);

    CExportToImagesDlg dialog(nullptr, container);
    EXPECT_EQ(dialog.GetTitle(), "Export to Images");
    auto* destination = Find<wxTextCtrl>(&dialog, "Destination");
    auto* source = Find<wxChoice>(&dialog, "Source");
    auto* format = Find<wxChoice>(&dialog, "Format");
    auto* frames = Find<wxCheckBox>(&dialog, "SeparateFrames");
    auto* subFolders = Find<wxCheckBox>(&dialog, "SubFolders");
    ASSERT_TRUE(destination && source && format && frames && subFolders);
    EXPECT_EQ(destination->GetValue().ToStdWstring(), folder.WFile("saved") + L"/");
    // The current node is an image, which offers all five levels, so the list position of a source
    // equals its code: stored target 2 selects position 2.
    ASSERT_EQ(source->GetCount(), 5u);
    EXPECT_EQ(source->GetString(0), "Current image");
    EXPECT_EQ(source->GetString(4), "All patients");
    EXPECT_EQ(source->GetSelection(), 2);
    // The metafile format cannot be written here and is not offered.
    ASSERT_EQ(format->GetCount(), 5u);
    EXPECT_EQ(format->GetString(4), "TIF files");
    EXPECT_EQ(format->FindString("WMF EMF files"), wxNOT_FOUND);
    // The format is stored one above its list position: stored 4 shows position 3, and picking
    // position 0 below gives format 1 with the ".bmp" extension.
    EXPECT_EQ(format->GetSelection(), 3);
    EXPECT_FALSE(frames->GetValue());
    EXPECT_TRUE(subFolders->GetValue());

    // A folder two levels deep that does not exist yet and has no trailing slash; OK creates it,
    // and the choice carries it with "/" appended.
    const std::wstring target = folder.WFile("new/deeper");
    destination->SetValue(target);
    Choose(source, 4);
    Choose(format, 0);
    frames->SetValue(true);
    subFolders->SetValue(false);
    Press(dialog, wxID_OK);

    EXPECT_EQ(dialog.GetReturnCode(), wxID_OK);
    EXPECT_TRUE(log.messages.empty());
    EXPECT_TRUE(std::filesystem::is_directory(folder.Path() / "new" / "deeper"));
    const CPictureExportChoice& choice = dialog.GetChoice();
    EXPECT_EQ(choice.destination, target + L"/");
    EXPECT_EQ(choice.source, EXPORT_ALL_PATIENTS);
    EXPECT_EQ(choice.extension, L".bmp");
    EXPECT_EQ(choice.format, 1);
    EXPECT_TRUE(choice.separateFrames);
    EXPECT_FALSE(choice.subFolders);
    const auto store = settings->GetStore();
    EXPECT_EQ(store->ReadInt(L"exp_image_target", -1), 4);
    EXPECT_EQ(store->ReadInt(L"exp_image_format", -1), 1);
    EXPECT_EQ(store->ReadInt(L"exp_image_frame", -1), 1);
    EXPECT_EQ(store->ReadInt(L"exp_image_subfolder", -1), 0);
    // The accepted destination also becomes the save folder the next dialog opens with.
    EXPECT_EQ(settings->GetSaveFolder(), target + L"/");
}

TEST_F(ExportDialogsTest, UnwritableDestinationsKeepTheDialogsOpenButStoreTheChoices) {
    auto container = Scan();
    ASSERT_TRUE(container);
    // "plain" is a file, so "plain/sub" can be neither created nor written to; both dialogs refuse
    // OK with the same message.
    WriteBytes(folder.File("plain"), "not a folder");
    const std::wstring blocked = folder.WFile("plain/sub");
    {
        CExportToImagesDlg dialog(nullptr, container);
        Find<wxTextCtrl>(&dialog, "Destination")->SetValue(blocked);
        Choose(Find<wxChoice>(&dialog, "Format"), 4);
        Press(dialog, wxID_OK);
        EXPECT_NE(dialog.GetReturnCode(), wxID_OK);
        EXPECT_EQ(log.messages, std::vector<std::wstring>{L"You must have write permission"});
        // Format position 4 is stored as 5 even though OK was refused: the choices are stored
        // either way.
        EXPECT_EQ(settings->GetPictureExport().format, 5);
    }
    log.messages.clear();
    {
        CExportToAviDlg dialog(nullptr, container);
        Find<wxTextCtrl>(&dialog, "OutputFile")->SetValue(blocked + L"/movie.avi");
        Find<wxTextCtrl>(&dialog, "FramesPerSecond")->SetValue("7");
        Press(dialog, wxID_OK);
        EXPECT_NE(dialog.GetReturnCode(), wxID_OK);
        EXPECT_EQ(log.messages, std::vector<std::wstring>{L"You must have write permission"});
        EXPECT_EQ(settings->GetVideoExport().framesPerSecond, 7);
    }
}

// The list offers the levels the current node belongs to, and the selection is what is exported.
TEST_F(ExportDialogsTest, SourceListFollowsTheCurrentNode) {
    auto container = Scan();
    ASSERT_TRUE(container);
    CDicomSeries* series = FirstSeries(*container);
    CDicomPatient* patient = container->GetPatient(0);
    struct Case {
        CBaseObject* current;
        int saved;
        std::vector<int> codes;
        int selection;
        int source;
    };
    // Each case gives the current node, the stored target, the codes the list should offer, the
    // position selected and the code exported. For the series with 2 stored, the list offers 1 to
    // 4, so code 2 sits at position 1; a patient offers only 3 and 4, and no current node only 4.
    const std::vector<Case> cases = {
        {FirstImage(*container), 3, {0, 1, 2, 3, 4}, 3, 3},
        {series, 2, {1, 2, 3, 4}, 1, 2},
        // A saved source the node does not offer: the first item is shown and exported.
        {series, 0, {1, 2, 3, 4}, 0, 1},
        {patient, 1, {3, 4}, 0, 3},
        {nullptr, 0, {4}, 0, 4},
    };
    // One dialog per case, destroyed at the end of each pass.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saved);
        container->SetCurrent(c.current);
        CPictureExportSettings saved;
        saved.target = c.saved;
        settings->SetPictureExport(saved);
        CExportToImagesDlg dialog(nullptr, container);
        auto* source = Find<wxChoice>(&dialog, "Source");
        ASSERT_TRUE(source);
        ASSERT_EQ(source->GetCount(), c.codes.size());
        EXPECT_EQ(source->GetSelection(), c.selection);
        Press(dialog, wxID_OK);
        EXPECT_EQ(dialog.GetChoice().source, c.source);
    }
    // A lone picture offers every level, as a loaded image does.
    EXPECT_EQ(CExportSourceChoice::CodesFor(FirstImage(*container)), (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_F(ExportDialogsTest, VideoDialogChecksRateAndReplacement) {
    auto container = Scan();
    ASSERT_TRUE(container);
    // Stored video choices the dialog must show on opening: target 1, no compression, 12 per
    // second, not each frame.
    CVideoExportSettings saved;
    saved.target = 1;
    saved.noCompression = true;
    saved.framesPerSecond = 12;
    saved.eachFrame = false;
    settings->SetVideoExport(saved);
    // An existing file, so the replace question comes up.
    WriteBytes(folder.File("old.avi"), "x");

    struct Case {
        std::string rate;
        std::string file;
        bool replace;
        bool closes;
        std::wstring message;
    };
    // A rate above 100 or an empty rate is refused with the range message, while 0 is accepted.
    // "new/a.avi" lies in a folder that does not exist yet, and OK still closes. For old.avi the
    // question is asked both times, and only a yes closes the dialog.
    const std::vector<Case> cases = {
        {"101", "a.avi", false, false, L"Please enter an integer between 0 and 100."},
        {"", "a.avi", false, false, L"Please enter an integer between 0 and 100."},
        {"0", "new/a.avi", false, true, L""},
        {"100", "old.avi", false, false, L"old.avi already exists. Do you want to replace it?"},
        {"100", "old.avi", true, true, L"old.avi already exists. Do you want to replace it?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate + " " + c.file);
        log.messages.clear();
        // The recorder's reply to the replace question.
        log.answer = c.replace;
        // A pass that closed with OK stored its values, so the stored record is put back before
        // the next dialog opens.
        settings->SetVideoExport(saved);
        CExportToAviDlg dialog(nullptr, container);
        auto* output = Find<wxTextCtrl>(&dialog, "OutputFile");
        auto* rate = Find<wxTextCtrl>(&dialog, "FramesPerSecond");
        auto* each = Find<wxCheckBox>(&dialog, "EachFrame");
        auto* none = Find<wxRadioButton>(&dialog, "NoCompression");
        auto* with = Find<wxRadioButton>(&dialog, "WithCompression");
        ASSERT_TRUE(output && rate && each && none && with);
        // Opening shows the stored choices.
        EXPECT_EQ(output->GetValue().ToStdWstring(), settings->GetSaveFolder() + L"video.avi");
        EXPECT_EQ(Find<wxChoice>(&dialog, "Source")->GetSelection(), 1);
        EXPECT_FALSE(each->GetValue());
        EXPECT_TRUE(none->GetValue());

        output->SetValue(folder.WFile(c.file));
        rate->SetValue(c.rate);
        with->SetValue(true);
        each->SetValue(true);
        Press(dialog, wxID_OK);
        EXPECT_EQ(dialog.GetReturnCode() == wxID_OK, c.closes);
        if (c.message.empty())
            EXPECT_TRUE(log.messages.empty());
        else
            EXPECT_EQ(log.messages, std::vector<std::wstring>{c.message});
        // Refused passes stop here; the remaining checks apply to accepted ones.
        if (!c.closes)
            continue;
        const CVideoExportChoice& choice = dialog.GetChoice();
        EXPECT_EQ(choice.outputFile, folder.WFile(c.file));
        EXPECT_EQ(choice.source, EXPORT_CURRENT_SERIES);
        EXPECT_EQ(choice.framesPerSecond, std::stoi(c.rate));
        EXPECT_TRUE(choice.compress);
        EXPECT_TRUE(choice.separateFrames);
        const auto store = settings->GetStore();
        // Choosing compression stores 0 under this key, the opposite of choice.compress.
        EXPECT_EQ(store->ReadInt(L"exp_video_compression", -1), 0);
        EXPECT_EQ(store->ReadInt(L"exp_video_frame", -1), 1);
        // The settings keep at least one frame per second; the export itself takes 0 as 1.
        EXPECT_EQ(store->ReadInt(L"exp_video_frame_count", -1), std::max(1, std::stoi(c.rate)));
        // The folder of the accepted file becomes the save folder.
        EXPECT_EQ(settings->GetSaveFolder(), GetFolder(folder.WFile(c.file)));
    }
}

// The run functions show the dialogs modally and hand back the choices only on OK.
TEST_F(ExportDialogsTest, RunFunctionsReturnTheChoicesOnlyOnOK) {
    auto container = Scan();
    ASSERT_TRUE(container);
    const std::wstring target = folder.WFile("run");
    // The first picture dialog gets a destination and OK, the second is cancelled; both are found
    // by the window name "ExportToImages".
    CModalDriver pictures("ExportToImages", {[&](wxDialog& dialog) {
                                                 Find<wxTextCtrl>(&dialog, "Destination")->SetValue(target);
                                                 Press(dialog, wxID_OK);
                                             },
                                             [](wxDialog& dialog) { dialog.EndModal(wxID_CANCEL); }});
    CPictureExportChoice choice;
    EXPECT_TRUE(RunPictureExportDialog(nullptr, container, choice));
    EXPECT_EQ(choice.destination, target + L"/");
    CPictureExportChoice untouched;
    untouched.destination = L"kept";
    // The second run ends with Cancel, and the choice passed in keeps its values.
    EXPECT_FALSE(RunPictureExportDialog(nullptr, container, untouched));
    EXPECT_EQ(untouched.destination, L"kept");
    EXPECT_EQ(pictures.handled, 2);

    // One scripted action; any further video dialog would be cancelled by the driver.
    CModalDriver videos("ExportToAvi", {[&](wxDialog& dialog) {
                            Find<wxTextCtrl>(&dialog, "OutputFile")->SetValue(target + L"/clip.avi");
                            Press(dialog, wxID_OK);
                        }});
    CVideoExportChoice video;
    EXPECT_TRUE(RunVideoExportDialog(nullptr, container, video));
    EXPECT_EQ(video.outputFile, target + L"/clip.avi");
}

// "With compression" asks before the first frame; cancelling stops that image only, and the next
// image of the series asks again.
TEST_F(ExportDialogsTest, CancelledEncoderChoiceStopsThatImage) {
    auto container = Scan();
    ASSERT_TRUE(container);
    // The wx chooser is installed for this test's scope, so each compression request of the
    // manager shows the "CodecChooser" dialog the driver answers.
    CWxCodecChooser chooser;
    CScopedCodecChooser installed(&chooser);
    wxString proposed;
    // For the first dialog, note the proposed compressor and cancel; for the second, pick "Motion
    // JPEG" and accept.
    CModalDriver driver("CodecChooser", {[&](wxDialog& dialog) {
                                             proposed =
                                                 Find<wxChoice>(&dialog, "Compressor")->GetStringSelection();
                                             dialog.EndModal(wxID_CANCEL);
                                         },
                                         [&](wxDialog& dialog) {
                                             auto* list = Find<wxChoice>(&dialog, "Compressor");
                                             list->SetSelection(list->FindString("Motion JPEG"));
                                             dialog.EndModal(wxID_OK);
                                         }});
    const std::string path = folder.File("series.avi");
    CExportAviManager manager(Utf8ToWide(path), true, 5, L"MSVC");
    // The video is written, but without the image whose choice was cancelled: not complete.
    EXPECT_FALSE(manager.Export(EXPORT_CURRENT_SERIES, container.get()));
    // There are two prompts for the two images of the series: the first was cancelled, so only the
    // second image's frame was written.
    EXPECT_EQ(driver.handled, 2);
    EXPECT_EQ(proposed, "Microsoft Video 1");
    EXPECT_EQ(manager.GetWrittenFrames(), 1);
    EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(ExportDialogsTest, ClipboardReceivesTheBitmapUpright) {
    // A 5 × 3 DIB: red top-left, everything else blue; rows are stored bottom-up.
    const int width = 5, height = 3;
    // Each row is padded to DibRowStride; the buffer starts zeroed, so green and any padding stay
    // 0.
    const size_t stride = DibRowStride(width);
    CBitmapInfoHeader header;
    header.width = width;
    header.height = height;
    PackedDib dib(sizeof(header) + stride * height, 0);
    std::memcpy(dib.data(), &header, sizeof(header));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Row y is stored at height - 1 - y, three bytes per pixel with blue first: the
            // top-left pixel (0, 0) lands in the last stored row, 2 × stride bytes after the
            // header.
            uint8_t* pixel = dib.data() + sizeof(header) + stride * (height - 1 - y) + 3 * x;
            const bool red = x == 0 && y == 0;
            pixel[0] = red ? 0 : 255; // blue
            pixel[2] = red ? 255 : 0; // red
        }
    CWxClipboardService service;
    // A 10-byte buffer is refused; this runs before the clipboard probe, so it is checked even
    // where the test is then skipped.
    EXPECT_FALSE(service.PutDib(PackedDib(10, 0)));
    // Probes the clipboard once and closes it again, so PutDib can open it itself.
    if (!wxTheClipboard->Open())
        GTEST_SKIP() << "the X clipboard cannot be opened here";
    wxTheClipboard->Close();

    ASSERT_TRUE(service.PutDib(dib));
    // Holds the clipboard open while the bitmap is read back.
    wxClipboardLocker locker;
    ASSERT_TRUE(!!locker);
    ASSERT_TRUE(wxTheClipboard->IsSupported(wxDF_BITMAP));
    wxBitmapDataObject data;
    ASSERT_TRUE(wxTheClipboard->GetData(data));
    const wxImage image = data.GetBitmap().ConvertToImage();
    ASSERT_EQ(image.GetSize(), wxSize(width, height));
    // Red at (0, 0) and blue in the bottom row show that the bottom-up rows were turned upright.
    EXPECT_EQ(image.GetRed(0, 0), 255);
    EXPECT_EQ(image.GetBlue(0, 0), 0);
    EXPECT_EQ(image.GetRed(0, height - 1), 0);
    EXPECT_EQ(image.GetBlue(width - 1, height - 1), 255);
}
