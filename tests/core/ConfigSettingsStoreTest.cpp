/*
 * Runs one set of settings-store checks against both the configuration file adapter and the
 * in-memory store, then adds checks that only the file adapter can meet. Round-trip tests write
 * through one Open inside an inner scope and read through a second Open. The file-only tests look
 * at the disk directly, either with a separate wxFileConfig or with a file written by hand.
 */
#include <filesystem>
#include <gtest/gtest.h>
#include <limits>
#include <wx/fileconf.h>

#include "TestFolder.h"
#include "app/ConfigSettingsStore.h"
#include "app/MemorySettingsStore.h"

namespace fs = std::filesystem;

namespace {
// Each case runs against the configuration file adapter and the in-memory store, which stands
// in for it until the application installs the file.
enum class StoreKind { File, Memory };

class SettingsStoreTest : public testing::TestWithParam<StoreKind> {
protected:
    // For memory, the first call creates the store and every later call returns that same object.
    // For the file kind, each call builds a new adapter on the same path, so the second Open of a
    // round-trip test only sees what actually reached the file.
    std::shared_ptr<ISettingsStore> Open() {
        if (GetParam() == StoreKind::Memory) {
            if (!memory)
                memory = std::make_shared<CMemorySettingsStore>();
            return memory;
        }
        return CConfigSettingsStore::OpenFile(path);
    }

    // folder must stay declared before path: members are initialised in declaration order, and
    // path is built from folder.
    CTestFolder folder;
    std::wstring path = folder.WFile("Velmora.conf");
    std::shared_ptr<ISettingsStore> memory;
};

// Each entry holds something a line-based config format could alter. These include an empty value,
// surrounding spaces, quotes, backslashes, '=', '#', ';', a line break and tab, and a bracketed
// group header. Others are environment-variable syntax that must come back unexpanded, and
// non-ASCII text including a character beyond the 16-bit range.
const wchar_t* const kStrings[] = {
    L"",
    L"/home/user/Documents/",
    L"  leading and trailing spaces  ",
    L"$HOME/not/expanded",
    L"%USERPROFILE%\\win\\folder\\",
    L"quotes \" and ' and \\ and = and # and ;",
    L"line\nbreak\ttab",
    L"[not a group]",
    L"\u00e4\u00f6\u00fc \u20ac \u4e2d\u6587 \U0001F600",
};
} // namespace

// Nothing was written, so each typed read returns its own default and the key reports absent.
TEST_P(SettingsStoreTest, MissingValuesYieldTheDefault) {
    auto store = Open();
    EXPECT_EQ(store->ReadInt(L"anim_nFramePerSecond", 25), 25);
    EXPECT_EQ(store->ReadDouble(L"scale", 1.5), 1.5);
    EXPECT_EQ(store->ReadString(L"LastOpenDir", L"/docs/"), L"/docs/");
    EXPECT_FALSE(store->HasKey(L"LastOpenDir"));
}

TEST_P(SettingsStoreTest, IntegersRoundTrip) {
    // Both int limits are included, and the read default 7 is not among the values, so a lost key
    // fails the comparison instead of passing by chance.
    const int values[] = {
        0, 1, -1, 25, 0x00FFFF, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()};
    {
        auto store = Open();
        for (size_t i = 0; i < std::size(values); ++i)
            ASSERT_TRUE(store->WriteInt(L"int" + std::to_wstring(i), values[i]));
    }
    auto store = Open();
    for (size_t i = 0; i < std::size(values); ++i)
        EXPECT_EQ(store->ReadInt(L"int" + std::to_wstring(i), 7), values[i]) << i;
}

TEST_P(SettingsStoreTest, DoublesRoundTripExactly) {
    // Compared with exact equality, so 1.0/3.0 and 1e-300 only pass when every bit survives the
    // text form.
    const double values[] = {0.0, 0.1, -2.5, 1.0 / 3.0, 1e-300, 123456789.125};
    {
        auto store = Open();
        for (size_t i = 0; i < std::size(values); ++i)
            ASSERT_TRUE(store->WriteDouble(L"double" + std::to_wstring(i), values[i]));
    }
    auto store = Open();
    for (size_t i = 0; i < std::size(values); ++i)
        EXPECT_EQ(store->ReadDouble(L"double" + std::to_wstring(i), 7.0), values[i]) << i;
}

TEST_P(SettingsStoreTest, StringsRoundTripUnchanged) {
    {
        auto store = Open();
        for (size_t i = 0; i < std::size(kStrings); ++i)
            ASSERT_TRUE(store->WriteString(L"text" + std::to_wstring(i), kStrings[i]));
    }
    auto store = Open();
    for (size_t i = 0; i < std::size(kStrings); ++i) {
        // HasKey must hold for every entry, the empty string included, not just for values with
        // visible text.
        EXPECT_TRUE(store->HasKey(L"text" + std::to_wstring(i)));
        EXPECT_EQ(store->ReadString(L"text" + std::to_wstring(i), L"default"), kStrings[i]) << i;
    }
}

TEST_P(SettingsStoreTest, ValuesOfTheWrongKindYieldTheDefault) {
    auto store = Open();
    store->WriteString(L"word", L"abc");
    store->WriteString(L"partly", L"7x");
    store->WriteString(L"fraction", L"1.5");
    store->WriteString(L"huge", L"99999999999999");
    // Only a whole, in-range integer is accepted. "7x" has trailing text, "1.5" has a fraction,
    // and 99999999999999 exceeds the int maximum of 2147483647, so each gives the default 4.
    EXPECT_EQ(store->ReadInt(L"word", 4), 4);
    EXPECT_EQ(store->ReadInt(L"partly", 4), 4);
    EXPECT_EQ(store->ReadInt(L"fraction", 4), 4);
    EXPECT_EQ(store->ReadInt(L"huge", 4), 4);
    EXPECT_EQ(store->ReadDouble(L"word", 2.5), 2.5);
    EXPECT_EQ(store->ReadDouble(L"partly", 2.5), 2.5);
    // ReadDouble takes "1.5" as a number while still rejecting "abc" and the partly numeric "7x".
    EXPECT_EQ(store->ReadDouble(L"fraction", 2.5), 1.5);
}

TEST_P(SettingsStoreTest, DeleteKeyRemovesTheValue) {
    auto store = Open();
    store->WriteInt(L"ShowSplash", 0);
    // After the delete the key reads as absent with its default, and a second delete of the
    // now-missing key returns false.
    EXPECT_TRUE(store->DeleteKey(L"ShowSplash"));
    EXPECT_FALSE(store->HasKey(L"ShowSplash"));
    EXPECT_EQ(store->ReadInt(L"ShowSplash", 1), 1);
    EXPECT_FALSE(store->DeleteKey(L"ShowSplash"));
}

// Runs every TEST_P above once per store kind; the lambda names the instances File and Memory in
// test output.
INSTANTIATE_TEST_SUITE_P(Stores, SettingsStoreTest, testing::Values(StoreKind::File, StoreKind::Memory),
                         [](const testing::TestParamInfo<StoreKind>& info) {
                             return info.param == StoreKind::File ? "File" : "Memory";
                         });

TEST(ConfigSettingsStore, EveryWriteReachesTheFileAtOnce) {
    CTestFolder folder;
    auto store = CConfigSettingsStore::OpenFile(folder.WFile("Velmora.conf"));
    ASSERT_TRUE(store->WriteInt(L"UseLastOpen", 0));
    ASSERT_TRUE(store->WriteString(L"LastOpenDir", L"/scans/"));

    // A second reader sees the values while the first store is still open.
    wxFileConfig reader(wxEmptyString, wxEmptyString, folder.File("Velmora.conf"), wxEmptyString,
                        wxCONFIG_USE_LOCAL_FILE, wxConvUTF8);
    // No destructor or explicit flush has run yet, so the values are visible only if each Write
    // call put them on disk itself.
    EXPECT_EQ(reader.ReadLong("UseLastOpen", 9), 0);
    EXPECT_EQ(reader.Read("LastOpenDir", wxString()), "/scans/");
}

TEST(ConfigSettingsStore, ReadsValuesWrittenByHand) {
    CTestFolder folder;
    // The file holds a raw UTF-8 multi-byte sequence and a line without '='. The store must decode
    // the former into the matching wide character and still read the keys around the malformed
    // line.
    WriteBytes(folder.File("Velmora.conf"), "ShowSplash=2\nLastOpenDir=/images/\xC3\xA4/\nbroken line\n");
    auto store = CConfigSettingsStore::OpenFile(folder.WFile("Velmora.conf"));
    EXPECT_EQ(store->ReadInt(L"ShowSplash", 1), 2);
    EXPECT_EQ(store->ReadString(L"LastOpenDir", L""), L"/images/\u00e4/");
}

TEST(ConfigSettingsStore, FailedWritesReportFalse) {
    CTestFolder folder;
    fs::create_directory(folder.Path() / "Velmora.conf"); // a folder where the file should be
    auto store = CConfigSettingsStore::OpenFile(folder.WFile("Velmora.conf"));
    // A directory occupies the file's path, so the write cannot reach a file and WriteInt must
    // report false.
    EXPECT_FALSE(store->WriteInt(L"ShowSplash", 0));
}

TEST(ConfigSettingsStore, UserStoreLivesInTheApplicationConfigFolder) {
    CTestFolder folder;
    // Nothing creates config/Velmora before the store does. After the first write, Velmora.conf
    // must exist inside it and the store must expose its underlying config object.
    const std::wstring appFolder = folder.WFile("config/Velmora") + L"/";
    auto store = CConfigSettingsStore::OpenUser(appFolder);
    ASSERT_TRUE(store->WriteInt(L"ShowMaximized", 1));
    EXPECT_TRUE(fs::is_regular_file(folder.Path() / "config" / "Velmora" / "Velmora.conf"));
    EXPECT_NE(store->GetConfig(), nullptr);
}
