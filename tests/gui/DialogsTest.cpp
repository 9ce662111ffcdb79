/*
 * Exercises the small edit dialogs and the number field: custom zoom, windowing, iteration,
 * calibration and image size. Each dialog is built without being shown, its controls are driven
 * with synthetic input, and results are read after TransferDataFromWindow. Type, ClickRadio,
 * Choose and Spin imitate a user: each sets a control's value, and all but Type then send the
 * matching event by hand. CMessageRecorder collects the messages a refused value raises so their
 * text can be compared. The modal Run path is driven through DriveModal, which applies its action
 * from inside the modal loop.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>

#include "DialogTestSupport.h"
#include "ScopedServices.h"
#include "dialogs/CalibrationDlg.h"
#include "dialogs/CustomZoomDlg.h"
#include "dialogs/DialogFields.h"
#include "dialogs/ImageSizeDlg.h"
#include "dialogs/IterationDlg.h"
#include "dialogs/VLNumberEdit.h"
#include "dialogs/WindowingDlg.h"

namespace {

// What typing does: the text changes and the change handlers run.
void Type(wxTextCtrl* edit, const wxString& text) {
    // wxTextCtrl::SetValue sends the text-changed event by itself, unlike ChangeValue, so no event
    // is built here.
    edit->SetValue(text);
}

void ClickRadio(wxRadioButton* radio) {
    // SetValue on a radio sends no event, so the command event is built and sent to the handlers
    // explicitly.
    radio->SetValue(true);
    wxCommandEvent event(wxEVT_RADIOBUTTON, radio->GetId());
    event.SetEventObject(radio);
    event.SetInt(1);
    radio->ProcessWindowEvent(event);
}

void Choose(wxChoice* choice, const wxString& item) {
    const int index = choice->FindString(item);
    // Inside this void helper, a failed ASSERT ends only the helper; the caller goes on with the
    // old selection.
    ASSERT_NE(index, wxNOT_FOUND) << item;
    // SetSelection sends no event, so the choice event is built with the chosen index.
    choice->SetSelection(index);
    wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
    event.SetEventObject(choice);
    event.SetInt(index);
    choice->ProcessWindowEvent(event);
}

// One step of the spin to `position`, as the native control reports it.
void Spin(wxSpinButton* spin, int position) {
    // SetValue moves the position silently; the event then carries that same position to the
    // dialog's handlers.
    spin->SetValue(position);
    wxSpinEvent event(wxEVT_SPIN, spin->GetId());
    event.SetEventObject(spin);
    event.SetPosition(position);
    spin->ProcessWindowEvent(event);
}

// Like FindNamed, but a missing window is also recorded as a failure. Null is still returned so
// that callers can ASSERT on it.
template <typename T> T* Named(wxWindow* dialog, const char* name) {
    T* window = FindNamed<T>(dialog, name);
    EXPECT_NE(window, nullptr) << name;
    return window;
}

// The names of the zoom dialog's visible radios that are checked.
std::vector<std::string> CheckedZoomRadios(wxWindow* dialog) {
    // A missing radio is reported by Named and simply skipped here.
    std::vector<std::string> checked;
    for (const char* name : {"fit", "zoom400", "zoom200", "zoom100", "zoom66", "zoom50", "zoom33"})
        if (auto* radio = Named<wxRadioButton>(dialog, name); radio && radio->GetValue())
            checked.push_back(name);
    return checked;
}

using Names = std::vector<std::string>;

} // namespace

TEST(CustomZoomDlg, RadiosFollowTheTypedPercentage) {
    // Fit mode on a window where the picture fits at 75 %.
    CCustomZoomDlg dialog(nullptr, true, 75, 75);
    auto* edit = Named<wxTextCtrl>(&dialog, "percent");
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->GetValue(), "75");
    EXPECT_EQ(CheckedZoomRadios(&dialog), Names{"fit"});

    struct Case {
        const char* text;
        Names checked;
    };
    // "67" is neither a preset nor the fit percentage, and "033" checks nothing, so a radio is
    // checked only for the exact text of its percentage. "75" checks fit because the dialog was
    // opened with fit at 75.
    const Case cases[] = {
        {"66", {"zoom66"}},   {"67", {}},  {"75", {"fit"}},
        {"400", {"zoom400"}}, {"033", {}}, {"33", {"zoom33"}},
    };
    for (const Case& c : cases) {
        Type(edit, c.text);
        EXPECT_EQ(CheckedZoomRadios(&dialog), c.checked) << c.text;
    }

    Type(edit, "67");
    // The recorder is created before TransferDataFromWindow so that it captures any refusal
    // message.
    CMessageRecorder messages;
    ASSERT_TRUE(dialog.TransferDataFromWindow());
    EXPECT_FALSE(dialog.IsFitChosen()) << "a typed percentage is a fixed zoom";
    EXPECT_EQ(dialog.GetPercent(), 67);
    EXPECT_TRUE(messages.messages.empty());
}

TEST(CustomZoomDlg, RadiosAndSpinWriteThePercentage) {
    CCustomZoomDlg dialog(nullptr, false, 75, 100);
    EXPECT_EQ(CheckedZoomRadios(&dialog), Names{"zoom100"});
    auto* edit = Named<wxTextCtrl>(&dialog, "percent");
    auto* spin = Named<wxSpinButton>(&dialog, "percentSpin");
    ASSERT_TRUE(edit && spin);
    // The spin spans 10 to 400 and starts at the field's value.
    EXPECT_EQ(spin->GetMin(), 10);
    EXPECT_EQ(spin->GetMax(), 400);
    EXPECT_EQ(spin->GetValue(), 100);

    // A preset radio writes its percentage to both the field and the spin.
    ClickRadio(Named<wxRadioButton>(&dialog, "zoom200"));
    EXPECT_EQ(edit->GetValue(), "200");
    EXPECT_EQ(spin->GetValue(), 200) << "the spin follows the field";

    ClickRadio(Named<wxRadioButton>(&dialog, "fit"));
    // Fit writes its percentage, 75 here, into the field.
    EXPECT_EQ(edit->GetValue(), "75");
    EXPECT_EQ(CheckedZoomRadios(&dialog), Names{"fit"});
    ASSERT_TRUE(dialog.TransferDataFromWindow());
    EXPECT_TRUE(dialog.IsFitChosen());

    // A spin step leaves fit even when it lands on the fit percentage.
    Spin(spin, 76);
    EXPECT_EQ(edit->GetValue(), "76");
    // Landing back on 75 by a spin step checks no radio, not even fit.
    Spin(spin, 75);
    EXPECT_EQ(edit->GetValue(), "75");
    EXPECT_EQ(CheckedZoomRadios(&dialog), Names{});
    ASSERT_TRUE(dialog.TransferDataFromWindow());
    EXPECT_FALSE(dialog.IsFitChosen());
    EXPECT_EQ(dialog.GetPercent(), 75);

    // A preset radio whose percentage equals the fit one is a fixed zoom.
    CCustomZoomDlg atHundred(nullptr, true, 100, 100);
    EXPECT_EQ(CheckedZoomRadios(&atHundred), Names{"fit"});
    ClickRadio(Named<wxRadioButton>(&atHundred, "zoom100"));
    EXPECT_EQ(CheckedZoomRadios(&atHundred), Names{"zoom100"});
    ASSERT_TRUE(atHundred.TransferDataFromWindow());
    EXPECT_FALSE(atHundred.IsFitChosen());
}

TEST(CustomZoomDlg, PercentageOutsideTenToFourHundredIsRefused) {
    struct Case {
        const char* text;
        bool accepted;
        const wchar_t* message;
    };
    // 10 and 400 are the inclusive bounds. An integer outside them gets the range message; a
    // decimal or empty text gets the integer message.
    const Case cases[] = {
        {"10", true, nullptr},
        {"400", true, nullptr},
        {"9", false, L"Please enter an integer between 10 and 400."},
        {"500", false, L"Please enter an integer between 10 and 400."},
        {"12.5", false, L"Please enter an integer."},
        {"", false, L"Please enter an integer."},
    };
    for (const Case& c : cases) {
        CCustomZoomDlg dialog(nullptr, false, 75, 100);
        Type(Named<wxTextCtrl>(&dialog, "percent"), c.text);
        CMessageRecorder messages;
        EXPECT_EQ(dialog.TransferDataFromWindow(), c.accepted) << c.text;
        if (c.accepted) {
            EXPECT_TRUE(messages.messages.empty()) << c.text;
            // Accepted text round-trips: GetPercent formatted with %d equals the text that was
            // typed.
            EXPECT_EQ(wxString::Format("%d", dialog.GetPercent()), c.text);
        } else {
            EXPECT_EQ(messages.messages, std::vector<std::wstring>{c.message}) << c.text;
            EXPECT_EQ(dialog.GetPercent(), 100) << "the previous value is kept";
        }
    }

    // Fit does not use the percentage: a picture that fits at 5 % can still be fitted.
    CCustomZoomDlg tiny(nullptr, true, 5, 5);
    CMessageRecorder messages;
    // The dialog was opened with fit on, so the 5 % fit percentage is not range-checked.
    EXPECT_TRUE(tiny.TransferDataFromWindow());
    EXPECT_TRUE(tiny.IsFitChosen());
    EXPECT_TRUE(messages.messages.empty());
}

TEST(CustomZoomDlg, RunReturnsTheChoiceOnOkAndKeepsTheDialogOpenOnABadValue) {
    bool found = false;
    bool fitChosen = true;
    int percent = 75;
    // The first run types 150 and presses OK, so Run returns true and hands fitChosen false and
    // percent 150 back through its arguments.
    const bool ok = DriveModal<bool>(
        "CustomZoomDlg",
        [](wxDialog& dialog) {
            Type(FindNamed<wxTextCtrl>(&dialog, "percent"), "150");
            ClickButton(dynamic_cast<wxButton*>(dialog.FindWindow(wxID_OK)));
        },
        [&] { return CCustomZoomDlg::Run(nullptr, fitChosen, 75, percent); }, found);
    ASSERT_TRUE(found);
    EXPECT_TRUE(ok);
    EXPECT_FALSE(fitChosen);
    EXPECT_EQ(percent, 150);

    CMessageRecorder messages;
    bool stayedOpen = false;
    // In the second run, 500 is refused on OK and the dialog stays modal. DriveModal then ends it
    // with wxID_CANCEL, so Run returns false, percent keeps 150, and exactly one message is
    // recorded.
    const bool refused = DriveModal<bool>(
        "CustomZoomDlg",
        [&stayedOpen](wxDialog& dialog) {
            Type(FindNamed<wxTextCtrl>(&dialog, "percent"), "500");
            ClickButton(dynamic_cast<wxButton*>(dialog.FindWindow(wxID_OK)));
            stayedOpen = dialog.IsModal();
        },
        [&] { return CCustomZoomDlg::Run(nullptr, fitChosen, 75, percent); }, found);
    ASSERT_TRUE(found);
    EXPECT_TRUE(stayedOpen);
    EXPECT_FALSE(refused) << "closed by Cancel after the refusal";
    EXPECT_EQ(percent, 150) << "Cancel changes nothing";
    EXPECT_EQ(messages.messages.size(), 1u);
}

TEST(WindowingDlg, ReadsDecimalsAndStepsWholeNumbers) {
    CWindowingDlg dialog(nullptr, false, 40, 400);
    EXPECT_EQ(dialog.GetTitle(), "Edit Windowing");
    // Opened with false, the dialog shows the editing title and has no name field.
    EXPECT_EQ(FindNamed<wxTextCtrl>(&dialog, "name"), nullptr);
    auto* level = Named<wxTextCtrl>(&dialog, "level");
    auto* width = Named<wxTextCtrl>(&dialog, "width");
    auto* levelSpin = Named<wxSpinButton>(&dialog, "levelSpin");
    auto* widthSpin = Named<wxSpinButton>(&dialog, "widthSpin");
    ASSERT_TRUE(level && width && levelSpin && widthSpin);
    EXPECT_EQ(level->GetValue(), "40");
    EXPECT_EQ(width->GetValue(), "400");
    // Level spins from -10000 to 10000, and width spins from 0 to 10000.
    EXPECT_EQ(levelSpin->GetMin(), -10000);
    EXPECT_EQ(levelSpin->GetMax(), 10000);
    EXPECT_EQ(widthSpin->GetMin(), 0);
    EXPECT_EQ(widthSpin->GetMax(), 10000);

    // The fields take decimals even though the spins move in whole steps.
    Type(level, "-1500.5");
    Type(width, "2000.25");
    ASSERT_TRUE(dialog.TransferDataFromWindow());
    EXPECT_DOUBLE_EQ(dialog.GetCenter(), -1500.5);
    EXPECT_DOUBLE_EQ(dialog.GetWidth(), 2000.25);

    // A spin step replaces the decimal width with the whole spin position, 2001.
    Spin(widthSpin, 2001);
    EXPECT_EQ(width->GetValue(), "2001");

    CMessageRecorder messages;
    // An unreadable level is refused with one message, and the centre stays at its last accepted
    // -1500.5.
    Type(level, "forty");
    EXPECT_FALSE(dialog.TransferDataFromWindow());
    EXPECT_EQ(messages.messages, std::vector<std::wstring>{L"Please enter a number."});
    EXPECT_DOUBLE_EQ(dialog.GetCenter(), -1500.5);
}

TEST(WindowingDlg, SavePresetKeepsAWindowBeyondTheSpinRange) {
    // Opened with true, the dialog shows the preset title and a name field. The values given lie
    // beyond the spin maximum of 10000.
    CWindowingDlg dialog(nullptr, true, 20000.5, 30000);
    EXPECT_EQ(dialog.GetTitle(), "Save custom preset");
    auto* name = Named<wxTextCtrl>(&dialog, "name");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(Named<wxTextCtrl>(&dialog, "level")->GetValue(), "20000.5");
    Type(name, L"Lung wide");
    ASSERT_TRUE(dialog.TransferDataFromWindow());
    EXPECT_EQ(dialog.GetPresetName(), L"Lung wide");
    EXPECT_DOUBLE_EQ(dialog.GetCenter(), 20000.5) << "opening and OK do not clamp to the spin range";
    EXPECT_DOUBLE_EQ(dialog.GetWidth(), 30000);
}

TEST(IterationDlg, AcceptsOneToHundred) {
    struct Case {
        const char* text;
        bool accepted;
        const wchar_t* message;
    };
    // 1 and 100 are inclusive bounds. 0, 101 and -3 get the range message, while text gets the
    // integer message. A refused value leaves GetIterations at its starting 1.
    const Case cases[] = {
        {"1", true, nullptr},
        {"100", true, nullptr},
        {"0", false, L"Please enter an integer between 1 and 100."},
        {"101", false, L"Please enter an integer between 1 and 100."},
        {"-3", false, L"Please enter an integer between 1 and 100."},
        {"two", false, L"Please enter an integer."},
    };
    for (const Case& c : cases) {
        CIterationDlg dialog(nullptr, "Dilation");
        EXPECT_EQ(dialog.GetTitle(), "Dilation");
        auto* edit = Named<wxTextCtrl>(&dialog, "iteration");
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->GetValue(), "1");
        Type(edit, c.text);
        CMessageRecorder messages;
        EXPECT_EQ(dialog.TransferDataFromWindow(), c.accepted) << c.text;
        if (c.accepted) {
            EXPECT_EQ(wxString::Format("%d", dialog.GetIterations()), c.text);
            EXPECT_TRUE(messages.messages.empty());
        } else {
            EXPECT_EQ(dialog.GetIterations(), 1) << c.text;
            EXPECT_EQ(messages.messages, std::vector<std::wstring>{c.message}) << c.text;
        }
    }
}

TEST(CalibrationDlg, ConvertsTheTypedLengthToMillimetresAndRefusesNoLength) {
    struct Case {
        const char* text;
        const char* unit;
        float millimetres; // 0: refused
    };
    // Lengths are converted from the chosen unit into millimetres: 5 cm gives 50, and 1.9685
    // inches × 25.4 gives 49.9999. Zero, a negative, trailing letters, empty text and letters
    // alone are all refused with one message.
    const Case cases[] = {
        {"50", "mm", 50.0f}, {"5", "cm", 50.0f}, {"1.9685", "inches", 49.9999f},
        {"abc", "cm", 0.0f}, {"", "mm", 0.0f},   {"0", "mm", 0.0f},
        {"-4", "cm", 0.0f},  {"3x", "mm", 0.0f},
    };
    for (const Case& c : cases) {
        // The starting 200 mm is shown with two decimals, and mm is preselected.
        CCalibrationDlg dialog(nullptr, 200.0f);
        EXPECT_EQ(dialog.GetTitle(), "Calibration");
        auto* edit = Named<wxTextCtrl>(&dialog, "distance");
        auto* unit = Named<wxChoice>(&dialog, "unit");
        ASSERT_TRUE(edit && unit);
        EXPECT_EQ(edit->GetValue(), "200.00");
        EXPECT_EQ(unit->GetStringSelection(), "mm");
        EXPECT_FLOAT_EQ(*dialog.GetDistance(), 200.0f) << "untouched, the starting length stays";
        Type(edit, c.text);
        Choose(unit, c.unit);
        CMessageRecorder messages;
        if (c.millimetres > 0) {
            EXPECT_TRUE(dialog.TransferDataFromWindow()) << c.text;
            // The 1e-3 tolerance covers float rounding in the inch conversion.
            EXPECT_NEAR(*dialog.GetDistance(), c.millimetres, 1e-3) << c.text << " " << c.unit;
            EXPECT_TRUE(messages.messages.empty());
        } else {
            // A refused text leaves GetDistance empty even before OK is pressed.
            EXPECT_FALSE(dialog.GetDistance().has_value()) << c.text;
            EXPECT_FALSE(dialog.TransferDataFromWindow()) << c.text;
            EXPECT_EQ(messages.messages, std::vector<std::wstring>{L"Please enter a length greater than 0."})
                << c.text;
        }
    }

    // Changing only the unit converts the shown length.
    CCalibrationDlg dialog(nullptr, 12.0f);
    Choose(Named<wxChoice>(&dialog, "unit"), "cm");
    // The field's 12 is now read as centimetres: 12 × 10 = 120 mm.
    EXPECT_FLOAT_EQ(*dialog.GetDistance(), 120.0f);

    // Without a length in millimetres to start from, the field starts empty and OK is refused.
    CCalibrationDlg empty(nullptr, 0.0f);
    EXPECT_EQ(Named<wxTextCtrl>(&empty, "distance")->GetValue(), "");
    CMessageRecorder messages;
    EXPECT_FALSE(empty.TransferDataFromWindow());
    EXPECT_EQ(messages.messages.size(), 1u);
}

TEST(ImageSizeDlg, KeepsProportionsInPixels) {
    CImageSizeDlg dialog(640, 480, nullptr);
    auto* width = Named<wxTextCtrl>(&dialog, "width");
    auto* height = Named<wxTextCtrl>(&dialog, "height");
    auto* unit = Named<wxChoice>(&dialog, "unit");
    auto* constrain = Named<wxCheckBox>(&dialog, "constrain");
    ASSERT_TRUE(width && height && unit && constrain);
    EXPECT_EQ(unit->GetStringSelection(), "Pixel");
    // Percent coming first shows that the unit list is sorted rather than kept in insertion order.
    EXPECT_EQ(unit->GetString(0), "Percent") << "a sorted list";
    EXPECT_TRUE(constrain->GetValue());

    // With constrain on, a width of 320 gives a height of 320 × 480 / 640 = 240. Then a height of
    // 100 gives a width of 100 × 640 / 480 = 133.3, shown as 133.
    Type(width, "320");
    EXPECT_EQ(height->GetValue(), "240");
    Type(height, "100");
    EXPECT_EQ(width->GetValue(), "133");
    ASSERT_TRUE(dialog.TransferDataFromWindow());
    EXPECT_EQ(dialog.GetNewWidth(), 133);
    EXPECT_EQ(dialog.GetNewHeight(), 100);

    // Unchecked, the sides are independent; checking again derives the height from the width.
    ClickBox(constrain);
    Type(width, "500");
    EXPECT_EQ(height->GetValue(), "100");
    // Checking the box again recomputes the height from the width of 500: 500 × 480 / 640 = 375.
    ClickBox(constrain);
    EXPECT_EQ(height->GetValue(), "375");

    // A side being retyped is left alone until it holds a number.
    Type(width, "");
    EXPECT_EQ(height->GetValue(), "375");
    EXPECT_EQ(width->GetValue(), "");
}

TEST(ImageSizeDlg, PercentRoundTrip) {
    CImageSizeDlg dialog(640, 480, nullptr);
    auto* width = Named<wxTextCtrl>(&dialog, "width");
    auto* height = Named<wxTextCtrl>(&dialog, "height");
    auto* unit = Named<wxChoice>(&dialog, "unit");
    ASSERT_TRUE(width && height && unit);

    // Switching to Percent shows each side as 100 % of its original.
    Choose(unit, "Percent");
    EXPECT_EQ(width->GetValue(), "100");
    EXPECT_EQ(height->GetValue(), "100");
    // Under the constraint, a 50 % width keeps the height at 50 %, which converts back to 320 ×
    // 240 pixels.
    Type(width, "50");
    EXPECT_EQ(height->GetValue(), "50");
    ASSERT_TRUE(dialog.TransferDataFromWindow());
    EXPECT_EQ(dialog.GetNewWidth(), 320) << "the result is in pixels";
    EXPECT_EQ(dialog.GetNewHeight(), 240);

    // Switching back shows the same sizes in pixels.
    Choose(unit, "Pixel");
    EXPECT_EQ(width->GetValue(), "320");
    EXPECT_EQ(height->GetValue(), "240");

    CImageSizeDlg thousand(1000, 1000, nullptr);
    Type(Named<wxTextCtrl>(&thousand, "width"), "333");
    Choose(Named<wxChoice>(&thousand, "unit"), "Percent");
    EXPECT_EQ(Named<wxTextCtrl>(&thousand, "width")->GetValue(), "34") << "33.3 rounded up";
}

TEST(ImageSizeDlg, Conversions) {
    struct Case {
        int initial;
        int value;
        int percent; // PixelsToPercent(initial, value)
        int pixels;  // PercentToPixels(initial, value)
    };
    // Percentages round up: 33.3 gives 34 and 6.875 gives 7, while an exact 30 stays 30. Pixel
    // results of 0.3, 0.15 and 158.4 come out as 0, 0 and 158. An initial side of 0 gives 0 both
    // ways.
    const Case cases[] = {
        {1000, 333, 34, 3330}, {10, 3, 30, 0}, // exactly 30 %, not 31
        {5, 3, 60, 0},         {640, 320, 50, 2048}, {480, 33, 7, 158}, {0, 50, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CImageSizeDlg::PixelsToPercent(c.initial, c.value), c.percent)
            << c.value << " of " << c.initial;
        EXPECT_EQ(CImageSizeDlg::PercentToPixels(c.initial, c.value), c.pixels)
            << c.value << " % of " << c.initial;
    }
    // 100 × 640 / 480 = 133.3, which gives 133.
    EXPECT_EQ(CImageSizeDlg::ProportionalValue(100, 480, 640), 133);
    // 2000000000 × 3 exceeds int, and the result is capped at INT_MAX.
    EXPECT_EQ(CImageSizeDlg::ProportionalValue(2000000000, 1, 3), INT_MAX) << "held inside int";
}

TEST(ImageSizeDlg, RefusesANonIntegerNamingTheField) {
    CImageSizeDlg dialog(640, 480, nullptr);
    // The locale's decimal separator is used, or "." when that is 0, so "3.5" is read as a
    // non-integer in any locale.
    const wxString separator = LocaleDecimalSeparator() ? wxString(LocaleDecimalSeparator()) : wxString(".");
    Type(Named<wxTextCtrl>(&dialog, "height"), "3" + separator + "5");
    CMessageRecorder messages;
    EXPECT_FALSE(dialog.TransferDataFromWindow());
    ASSERT_EQ(messages.messages.size(), 1u);
    // The single message must name the Height field and carry the integer text.
    EXPECT_NE(messages.messages[0].find(L"Height"), std::wstring::npos);
    EXPECT_NE(messages.messages[0].find(L"Please enter an integer."), std::wstring::npos);
}

TEST(ImageSizeDlg, RefusesASizeWithoutPixels) {
    struct Case {
        int side;
        const char* unit;
        const char* field;
        const char* text;
        bool accepted;
    };
    // Refused: a side of 0, 1 % of 50 (half a pixel) and 70000 pixels, which is above 65535.
    // Accepted: 2 pixels, and 2 % of 50, which is one pixel.
    const Case cases[] = {
        {640, "Pixel", "width", "0", false},     {640, "Pixel", "height", "0", false},
        {50, "Percent", "width", "1", false}, // half a pixel
        {640, "Pixel", "width", "70000", false}, {640, "Pixel", "width", "2", true},
        {50, "Percent", "width", "2", true},
    };
    for (const Case& c : cases) {
        CImageSizeDlg dialog(c.side, c.side, nullptr);
        Choose(Named<wxChoice>(&dialog, "unit"), c.unit);
        Type(Named<wxTextCtrl>(&dialog, c.field), c.text);
        CMessageRecorder messages;
        EXPECT_EQ(dialog.TransferDataFromWindow(), c.accepted) << c.field << " " << c.text;
        if (c.accepted) {
            EXPECT_TRUE(messages.messages.empty());
            EXPECT_GE(dialog.GetNewWidth(), 1);
            EXPECT_GE(dialog.GetNewHeight(), 1);
        } else {
            EXPECT_EQ(messages.messages,
                      std::vector<std::wstring>{
                          L"The new size must be from 1 to 65535 pixels in width and height."})
                << c.field << " " << c.text;
        }
    }
}

TEST(VLNumberEdit, TakesDigitsTheSeparatorAndEditingKeysOnly) {
    wxDialog parent(nullptr, wxID_ANY, "number edit");
    // The field is a child of the stack dialog, which destroys it at the end of the test.
    auto* edit = new CVLNumberEdit(&parent, wxID_ANY);
    const wxChar separator = LocaleDecimalSeparator();
    // A separator of 0 would turn the separator case into a zero-character test.
    ASSERT_NE(separator, 0);

    struct Case {
        int unicodeKey;
        int keyCode;
        int modifiers;
        bool accepted;
    };
    // Digits, the separator, Backspace, Tab, Delete, navigation keys and Ctrl+V pass. Letters,
    // '-', a space, a character above the special key codes and Ctrl+Alt+@ are swallowed.
    const Case cases[] = {
        {'7', '7', wxMOD_NONE, true},
        {'0', '0', wxMOD_NONE, true},
        {int(separator), int(separator), wxMOD_NONE, true},
        {WXK_BACK, WXK_BACK, wxMOD_NONE, true},
        {WXK_TAB, WXK_TAB, wxMOD_NONE, true},
        {WXK_DELETE, WXK_DELETE, wxMOD_NONE, true},
        {WXK_NONE, WXK_LEFT, wxMOD_NONE, true},
        {WXK_NONE, WXK_HOME, wxMOD_NONE, true},
        {'v', 'V', wxMOD_CONTROL, true}, // paste
        {'a', 'A', wxMOD_NONE, false},
        {'Z', 'Z', wxMOD_SHIFT, false},
        {'-', '-', wxMOD_NONE, false},
        {' ', ' ', wxMOD_NONE, false},
        {0x4E00, WXK_NONE, wxMOD_NONE, false}, // a letter beyond the key codes of special keys
        {'@', '@', wxMOD_CONTROL | wxMOD_ALT, false},
    };
    for (const Case& c : cases) {
        wxKeyEvent event(wxEVT_CHAR);
        event.SetEventObject(edit);
        event.m_keyCode = c.keyCode;
        // m_uniChar carries the character and m_keyCode carries the key. Navigation keys have no
        // character, so their unicode value is WXK_NONE.
        event.m_uniChar = c.unicodeKey;
        event.m_controlDown = (c.modifiers & wxMOD_CONTROL) != 0;
        event.m_altDown = (c.modifiers & wxMOD_ALT) != 0;
        event.m_shiftDown = (c.modifiers & wxMOD_SHIFT) != 0;
        // A swallowed character is handled by the field; an accepted one goes on to the native control.
        const bool swallowed = edit->ProcessWindowEvent(event);
        EXPECT_EQ(!swallowed, c.accepted) << "key " << c.unicodeKey << "/" << c.keyCode;
    }
}
