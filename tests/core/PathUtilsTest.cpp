/*
 * Table-driven tests of the path helpers, with inputs that use backslash, slash or both as
 * separators. TextCase pairs an input with its expected output, and PrintTo and InputName make
 * gtest show and name each case by its input. Each parameterised suite applies one helper to every
 * case and compares the result exactly. The plain tests cover helpers that take an extra argument
 * or return bool.
 */
#include <gtest/gtest.h>

#include "CaseName.h"
#include "util/PathUtils.h"

namespace {
struct TextCase {
    std::wstring input;
    std::wstring expected;
};

// gtest finds this PrintTo by argument-dependent lookup and uses it in failure messages.
void PrintTo(const TextCase& c, std::ostream* os) {
    *os << testing::PrintToString(c.input);
}

// CaseName builds each generated test name from the case index and the input.
std::string InputName(const testing::TestParamInfo<TextCase>& info) {
    return CaseName(info.index, info.param.input);
}
} // namespace

class GetFileNameTest : public testing::TestWithParam<TextCase> {};
TEST_P(GetFileNameTest, TakesThePartAfterTheLastSeparator) {
    EXPECT_EQ(GetFileName(GetParam().input), GetParam().expected);
}
// Whichever separator comes last ends the folder part, and a path ending in a separator has an
// empty file name.
INSTANTIATE_TEST_SUITE_P(PathUtils, GetFileNameTest,
                         testing::Values(TextCase{L"C:\\a\\b.dcm", L"b.dcm"},
                                         TextCase{L"/data/ct/b.dcm", L"b.dcm"}, TextCase{L"b.dcm", L"b.dcm"},
                                         TextCase{L"/data\\mixed/x.png", L"x.png"},
                                         TextCase{L"/data/x\\y.png", L"y.png"},
                                         TextCase{L"/data/folder/", L""}, TextCase{L"", L""}),
                         InputName);

class GetFolderTest : public testing::TestWithParam<TextCase> {};
TEST_P(GetFolderTest, KeepsEverythingUpToTheLastSeparator) {
    EXPECT_EQ(GetFolder(GetParam().input), GetParam().expected);
}
// The folder keeps its trailing separator, and a path with no separator comes back unchanged, not
// empty.
INSTANTIATE_TEST_SUITE_P(PathUtils, GetFolderTest,
                         testing::Values(TextCase{L"C:\\a\\b.dcm", L"C:\\a\\"}, TextCase{L"b.dcm", L"b.dcm"},
                                         TextCase{L"/data/ct/b.dcm", L"/data/ct/"},
                                         TextCase{L"/data/ct\\b.dcm", L"/data/ct\\"}, TextCase{L"/", L"/"},
                                         TextCase{L"", L""}),
                         InputName);

TEST(PathUtils, GetFolderWithAGivenSeparatorIgnoresTheOther) {
    EXPECT_EQ(GetFolder(L"C:\\a\\b.dcm", L'\\'), L"C:\\a\\");
    // With '/' given, backslashes are ordinary characters, so the cut falls right after the slash.
    EXPECT_EQ(GetFolder(L"C:\\a/b\\c.dcm", L'/'), L"C:\\a/");
    // With no slash at all, the whole path comes back.
    EXPECT_EQ(GetFolder(L"C:\\a\\b.dcm", L'/'), L"C:\\a\\b.dcm");
}

class RemoveExtensionTest : public testing::TestWithParam<TextCase> {};
TEST_P(RemoveExtensionTest, DropsOnlyTheLastExtensionOfTheFileName) {
    EXPECT_EQ(RemoveExtension(GetParam().input), GetParam().expected);
}
// Only a dot in the last component counts, so a dotted folder name is left alone. A trailing dot
// is removed along with its empty extension.
INSTANTIATE_TEST_SUITE_P(
    PathUtils, RemoveExtensionTest,
    testing::Values(TextCase{L"C:\\a.b\\c", L"C:\\a.b\\c"}, TextCase{L"C:\\a\\c.tar.gz", L"C:\\a\\c.tar"},
                    TextCase{L"/data/a.b/c", L"/data/a.b/c"}, TextCase{L"/data/ct001.dcm", L"/data/ct001"},
                    TextCase{L"a.b.dcm", L"a.b"}, TextCase{L"noextension", L"noextension"},
                    TextCase{L"trailingdot.", L"trailingdot"}, TextCase{L"", L""}),
    InputName);

TEST(PathUtils, EndsWithBackslashAcceptsEitherSeparator) {
    EXPECT_TRUE(EndsWithBackslash(L"C:\\images\\"));
    EXPECT_TRUE(EndsWithBackslash(L"/images/"));
    EXPECT_FALSE(EndsWithBackslash(L"/images"));
    // An empty string has no last character, so it does not end with a separator.
    EXPECT_FALSE(EndsWithBackslash(L""));
}

class AddTrailingBackslashTest : public testing::TestWithParam<TextCase> {};
TEST_P(AddTrailingBackslashTest, AppendsOneSeparatorOnlyWhenMissing) {
    EXPECT_EQ(AddTrailingBackslash(GetParam().input), GetParam().expected);
}
// A separator already present, of either kind, is kept, and a missing one is added as
// kPathSeparator. An empty path stays empty rather than becoming a root.
INSTANTIATE_TEST_SUITE_P(PathUtils, AddTrailingBackslashTest,
                         testing::Values(TextCase{L"C:/data/", L"C:/data/"},
                                         TextCase{L"C:\\data\\", L"C:\\data\\"},
                                         TextCase{L"/data", std::wstring(L"/data") + kPathSeparator},
                                         TextCase{L"", L""}),
                         InputName);

TEST(PathUtils, RemoveSlashesDropsBothSeparators) {
    EXPECT_EQ(RemoveSlashes(L"AX T1/FS\\2"), L"AX T1FS2");
    // Removing every character is allowed and yields an empty string.
    EXPECT_EQ(RemoveSlashes(L"//\\"), L"");
    EXPECT_EQ(RemoveSlashes(L"plain"), L"plain");
}
