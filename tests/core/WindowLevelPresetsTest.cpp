/*
 * Tests CWindowLevelPresets: which entries AddPreset accepts, exact-match lookup, the byte layout
 * SavePresets writes, how LoadPresets reads loose or damaged files, and the shipped defaults file.
 * Each test builds its own list. The fixture supplies a temporary folder and a recorder whose
 * collected messages the tests compare. IsModified is checked throughout, since SavePresets writes
 * only a modified list.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "ScopedServices.h"
#include "TestFolder.h"
#include "app/WindowLevelPresets.h"
#include "util/MessageService.h"
#include "util/Utf8.h"

namespace {

class WindowLevelPresets : public ::testing::Test {
protected:
    // Collects names in index order, so order and duplicates can be compared in one assertion.
    std::vector<std::wstring> Names(const CWindowLevelPresets& presets) const {
        std::vector<std::wstring> names;
        for (size_t i = 0; i < presets.GetPresetCount(); ++i)
            names.push_back(presets.GetPreset(i).name);
        return names;
    }

    CMessageRecorder recorder;
    CTestFolder folder;
};

// Each case uses a fresh list, so the count is 1 only when that single call was accepted. A zero
// width and a negative centre pass. An empty name, a negative width, or a non-finite centre or
// width are refused, and a refused call leaves IsModified false.
TEST_F(WindowLevelPresets, AddPresetRefusesInvalidEntries) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const wchar_t* name;
        double center, width;
        bool added;
    } cases[] = {
        {L"Brain", 40, 80, true},    {L"Zero", -5, 0, true},       {L"", 40, 80, false},
        {L"Neg", 40, -1, false},     {L"NaN", 40, nan, false},     {L"Inf", 40, inf, false},
        {L"Centre", nan, 80, false}, {L"Centre", -inf, 80, false},
    };
    for (const auto& c : cases) {
        CWindowLevelPresets presets;
        presets.AddPreset(c.name, c.center, c.width);
        EXPECT_EQ(presets.GetPresetCount(), c.added ? 1u : 0u) << c.name;
        EXPECT_EQ(presets.IsModified(), c.added) << c.name;
    }
}

TEST_F(WindowLevelPresets, KeepsOrderAndFindsExactWindows) {
    CWindowLevelPresets presets;
    presets.AddPreset(L"Narrow", 40, 80);
    presets.AddPreset(L"Wide", 40, 400);
    presets.AddPreset(L"Narrow", 40, 80); // duplicates are allowed
    EXPECT_EQ(Names(presets), (std::vector<std::wstring>{L"Narrow", L"Wide", L"Narrow"}));
    // Both centre and width must match exactly: 80.001 misses, and so does swapping the arguments
    // to (400, 40). With two equal entries the first, index 0, is returned.
    EXPECT_EQ(presets.FindPreset(40, 400), 1);
    EXPECT_EQ(presets.FindPreset(40, 80), 0);
    EXPECT_EQ(presets.FindPreset(40, 80.001), -1);
    EXPECT_EQ(presets.FindPreset(400, 40), -1);

    // An index past the end yields a default preset with an empty name and zeros rather than
    // failing.
    const CWindowLevelPreset outside = presets.GetPreset(3);
    EXPECT_TRUE(outside.name.empty());
    EXPECT_EQ(outside.center, 0);
    EXPECT_EQ(outside.width, 0);

    // Clearing an unmodified list leaves IsModified false, so clearing alone does not make the
    // list savable.
    presets.SetModified(false);
    presets.ClearPresets();
    EXPECT_EQ(presets.GetPresetCount(), 0u);
    EXPECT_FALSE(presets.IsModified());
}

TEST_F(WindowLevelPresets, SavesTheFileLayoutExactly) {
    CWindowLevelPresets presets;
    presets.AddPreset(L"Brain", 40, 80);
    presets.AddPreset(L"Lungs \"deep\" & <wide>", -600, 1500);
    presets.AddPreset(L"Half", 40.125, 0.5);
    const std::wstring path = folder.WFile("windowlevels.xml");
    ASSERT_TRUE(presets.SavePresets(path));
    // Every line ends in CRLF. Quotes, ampersands and angle brackets in names are escaped, and
    // numbers always carry two decimals, so 40.125 is written as 40.12.
    EXPECT_EQ(ReadBytes(folder.File("windowlevels.xml")),
              "<?xml version=\"1.0\"?>\r\n"
              "<WINDOWLEVEL>\r\n"
              "<PRESET name=\"Brain\" center=\"40.00\" width=\"80.00\"/>\r\n"
              "<PRESET name=\"Lungs &quot;deep&quot; &amp; &lt;wide&gt;\" center=\"-600.00\" "
              "width=\"1500.00\"/>\r\n"
              "<PRESET name=\"Half\" center=\"40.12\" width=\"0.50\"/>\r\n"
              "</WINDOWLEVEL>\r\n");

    // Reloading restores the escaped name exactly but the centre only to the written precision,
    // and it leaves the list unmodified.
    CWindowLevelPresets loaded;
    ASSERT_TRUE(loaded.LoadPresets(path));
    ASSERT_EQ(loaded.GetPresetCount(), 3u);
    EXPECT_EQ(loaded.GetPreset(1).name, L"Lungs \"deep\" & <wide>");
    EXPECT_EQ(loaded.GetPreset(1).center, -600);
    EXPECT_EQ(loaded.GetPreset(2).center, 40.12); // written with two decimals
    EXPECT_FALSE(loaded.IsModified());
    EXPECT_TRUE(recorder.messages.empty());
}

TEST_F(WindowLevelPresets, SavesNothingUnlessModified) {
    CWindowLevelPresets presets;
    // A fresh list is unmodified, so the save returns false and creates no file.
    EXPECT_FALSE(presets.SavePresets(folder.WFile("a.xml")));
    EXPECT_FALSE(std::filesystem::exists(folder.File("a.xml")));

    presets.SetModified(true); // an emptied list is still written
    ASSERT_TRUE(presets.SavePresets(folder.WFile("a.xml")));
    EXPECT_EQ(ReadBytes(folder.File("a.xml")), "<?xml version=\"1.0\"?>\r\n<WINDOWLEVEL/>\r\n");
    CWindowLevelPresets loaded;
    EXPECT_TRUE(loaded.LoadPresets(folder.WFile("a.xml")));
    EXPECT_EQ(loaded.GetPresetCount(), 0u);

    // A folder that does not exist makes the save fail.
    EXPECT_FALSE(presets.SavePresets(folder.WFile("missing/a.xml")));
}

TEST_F(WindowLevelPresets, LoadsEntriesAsWritten) {
    WriteBytes(folder.File("p.xml"), "<WINDOWLEVEL>\n"
                                     "  <PRESET name='No width' center='12.5'/>\n"
                                     "  <PRESET name=\"Text\" center=\"abc\" width=\" 7.5mm\"/>\n"
                                     "  <OTHER name=\"skipped\"/>\n"
                                     "  <PRESET center=\"+1e2\" width=\"-3\"/>\n"
                                     "  <PRESET name=\"NotANumber\" center=\"nan\" width=\"inf\"/>\n"
                                     "</WINDOWLEVEL>");
    CWindowLevelPresets presets;
    presets.AddPreset(L"Old", 1, 1);
    ASSERT_TRUE(presets.LoadPresets(folder.WFile("p.xml")));
    // Loading replaces the earlier entry "Old". A missing attribute or non-numeric text reads as
    // 0, " 7.5mm" yields its leading 7.5, and "+1e2" reads as 100. nan and inf become 0, the OTHER
    // element is skipped, and a missing name gives "". A negative width loads even though
    // AddPreset would refuse it.
    const struct {
        const wchar_t* name;
        double center, width;
    } expected[] = {{L"No width", 12.5, 0}, {L"Text", 0, 7.5}, {L"", 100, -3}, {L"NotANumber", 0, 0}};
    ASSERT_EQ(presets.GetPresetCount(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const CWindowLevelPreset preset = presets.GetPreset(i);
        EXPECT_EQ(preset.name, expected[i].name) << i;
        EXPECT_EQ(preset.center, expected[i].center) << i;
        EXPECT_EQ(preset.width, expected[i].width) << i;
    }
    EXPECT_FALSE(presets.IsModified());
    EXPECT_TRUE(recorder.messages.empty());
}

// Both files exist but cannot be used: one ends inside a start tag, and the other has a different
// root element.
TEST_F(WindowLevelPresets, ReportsUnreadableFilesAndLeavesTheListEmpty) {
    WriteBytes(folder.File("broken.xml"), "<WINDOWLEVEL><PRESET name=\"a\"");
    WriteBytes(folder.File("other.xml"),
               "<?xml version=\"1.0\"?>\r\n<PRESETS><PRESET name=\"a\"/></PRESETS>\r\n");
    const struct {
        std::string file;
        const wchar_t* message;
    } cases[] = {
        {"missing.xml", L"Failed to load "},
        {"broken.xml", L"Failed to load "},
        {"other.xml", L"No Roor element in "},
    };
    // Each load starts from a list holding "Old". A failed load must still empty it and report
    // exactly one message: the expected prefix followed by the path.
    for (const auto& c : cases) {
        recorder.messages.clear();
        CWindowLevelPresets presets;
        presets.AddPreset(L"Old", 1, 1);
        const std::wstring path = folder.WFile(c.file);
        EXPECT_FALSE(presets.LoadPresets(path)) << c.file;
        EXPECT_EQ(presets.GetPresetCount(), 0u) << c.file;
        EXPECT_EQ(recorder.messages, std::vector<std::wstring>{c.message + path}) << c.file;
    }
}

// Checks the shipped defaults file from the source resources. It needs at least 10 presets with
// unique non-empty names, widths in (0, 4096] and centres in [-1024, 3000], and the (40, 80) and
// (-600, 1500) windows under the names Brain and Lungs.
TEST_F(WindowLevelPresets, ShippedDefaultsAreSensibleAndInSavedLayout) {
    const std::string shipped = std::string(VELMORA_SOURCE_RESOURCES) + "/settings/windowlevels.xml";
    CWindowLevelPresets presets;
    ASSERT_TRUE(presets.LoadPresets(Utf8ToWide(shipped)));
    EXPECT_TRUE(recorder.messages.empty());
    ASSERT_GE(presets.GetPresetCount(), 10u);

    std::set<std::wstring> names;
    for (size_t i = 0; i < presets.GetPresetCount(); ++i) {
        const CWindowLevelPreset preset = presets.GetPreset(i);
        EXPECT_FALSE(preset.name.empty());
        EXPECT_TRUE(names.insert(preset.name).second) << WideToUtf8(preset.name) << " appears twice";
        EXPECT_GT(preset.width, 0) << WideToUtf8(preset.name);
        EXPECT_GE(preset.center, -1024) << WideToUtf8(preset.name);
        EXPECT_LE(preset.center, 3000) << WideToUtf8(preset.name);
        EXPECT_LE(preset.width, 4096) << WideToUtf8(preset.name);
    }
    const int brain = presets.FindPreset(40, 80);
    ASSERT_GE(brain, 0);
    EXPECT_EQ(presets.GetPreset(brain).name, L"Brain");
    const int lungs = presets.FindPreset(-600, 1500);
    ASSERT_GE(lungs, 0);
    EXPECT_EQ(presets.GetPreset(lungs).name, L"Lungs");

    // Saving the loaded list gives the shipped bytes back: the file is in the layout the program writes.
    presets.SetModified(true);
    ASSERT_TRUE(presets.SavePresets(folder.WFile("resaved.xml")));
    EXPECT_EQ(ReadBytes(folder.File("resaved.xml")), ReadBytes(shipped));
}

} // namespace
