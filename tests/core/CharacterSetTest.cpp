/*
 * Tests how the Specific Character Set (0008,0005) selects a code page and the text conversions
 * built on it. GetItemCodePage picks the code page for a data set or item, and GetElementText
 * decodes one element with the code page of the item holding it. ToWide and ToNarrow convert
 * between bytes and wide text for a given code page. Table-driven cases pin each term, malformed
 * input and edge case. Two randomized tests push generated bytes and wide text through every term
 * and known code page, checking only the bounds and validity of the output.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>

#include "model/CharacterSet.h"
#include "model/CodePageObject.h"

namespace {

// Escape and shift sequences, whole and cut short, that the random test splices into its bytes so
// decoders meet both complete and broken switches.
const char* const iso2022Escapes[] = {"\x1b(B",  "\x1b(J", "\x1b(I", "\x1b$B", "\x1b$@", "\x1b$(D", "\x1b)I",
                                      "\x1b$)C", "\x1b-A", "\x1b$",  "\x1b(",  "\x1b",   "\x0e",    "\x0f"};

// Every term of the table with its code page.
const std::pair<const char*, int> characterSetTerms[] = {
    {"ISO_IR 6", 20127},        {"ISO_IR 100", 28591},      {"ISO_IR 101", 28592},
    {"ISO_IR 109", 28593},      {"ISO_IR 110", 28594},      {"ISO_IR 144", 28595},
    {"ISO_IR 127", 28596},      {"ISO_IR 126", 28597},      {"ISO_IR 138", 28598},
    {"ISO_IR 148", 28599},      {"ISO_IR 13", 50222},       {"ISO_IR 166", 874},
    {"ISO_IR 192", 65001},      {"GB18030", 54936},         {"ISO 2022 IR 6", 20127},
    {"ISO 2022 IR 100", 28591}, {"ISO 2022 IR 101", 28592}, {"ISO 2022 IR 109", 28593},
    {"ISO 2022 IR 110", 28594}, {"ISO 2022 IR 144", 28595}, {"ISO 2022 IR 127", 28596},
    {"ISO 2022 IR 126", 28597}, {"ISO 2022 IR 138", 28598}, {"ISO 2022 IR 148", 28599},
    {"ISO 2022 IR 13", 50222},  {"ISO 2022 IR 166", 874},   {"ISO 2022 IR 87", 50222},
    {"ISO 2022 IR 159", 50222}, {"ISO 2022 IR 149", 949},
};

// A data set with the given Specific Character Set (none when null) and one element holding raw bytes.
DcmDataset MakeDataset(const char* characterSet, const DcmTagKey& tag, const std::string& bytes) {
    // Returned by value, so each case works on its own fresh data set and nothing carries over
    // between cases.
    DcmDataset dataset;
    if (characterSet)
        dataset.putAndInsertString(DCM_SpecificCharacterSet, characterSet);
    // The explicit length stores the raw bytes themselves, unconverted, as the element's value.
    dataset.putAndInsertString(tag, bytes.data(), static_cast<Uint32>(bytes.size()));
    return dataset;
}

// The data set holds only the character set, so the result depends on that value alone.
int CodePageOf(const char* characterSet) {
    DcmDataset dataset;
    if (characterSet)
        dataset.putAndInsertString(DCM_SpecificCharacterSet, characterSet);
    return GetItemCodePage(&dataset);
}

} // namespace

TEST(CharacterSet, EveryTermOfTheTableSelectsItsCodePage) {
    for (const auto& [term, codePage] : characterSetTerms) {
        EXPECT_EQ(CodePageOf(term), codePage) << term;
        // The value may be padded; the term itself is compared after trimming.
        EXPECT_EQ(CodePageOf((std::string(" ") + term + " ").c_str()), codePage) << term;
    }
}

TEST(CharacterSet, CodePageOfUnusualSpecificCharacterSets) {
    const struct {
        const char* value; // null: no (0008,0005)
        int codePage;
    } cases[] = {
        {nullptr, 20127},
        {"", 20127},
        {"\\ISO 2022 IR 149", 949},
        {"\\ISO 2022 IR 87", 50222},
        {"ISO 2022 IR 6\\ISO 2022 IR 87", 20127},
        {"ISO 2022 IR 13\\ISO 2022 IR 87", 50222},
        {"\\\\ISO_IR 100", 20127}, // only the first two values count
        {"iso_ir 100", 0},
        {"ISO_IR  100", 0},
        {"ISO_IR 999", 0},
        {"ISO-IR 100", 0},
    };
    // Only exact terms count: lower case, doubled spaces, unknown numbers and hyphens give 0. A
    // non-empty first value decides, an empty first value hands over to the second, and any later
    // value is ignored.
    for (const auto& c : cases)
        EXPECT_EQ(CodePageOf(c.value), c.codePage) << (c.value ? c.value : "(absent)");
    // A null item is read as one without a character set.
    EXPECT_EQ(GetItemCodePage(nullptr), 20127);
}

TEST(CharacterSet, CodePagesOfTheTableAreInstalled) {
    for (const auto& [term, codePage] : characterSetTerms)
        EXPECT_TRUE(IsCodePageInstalled(codePage)) << term;
    // 0, the ANSI alias and an unlisted number are all refused.
    EXPECT_FALSE(IsCodePageInstalled(0));
    EXPECT_FALSE(IsCodePageInstalled(CP_ACP));
    EXPECT_FALSE(IsCodePageInstalled(12345));

    // The installed set must report the installed flag, include 50222 and exclude 0. Every code
    // page it lists must also be in the supported set.
    rec::code_page::installed installed;
    rec::code_page::code_page_object supported;
    EXPECT_EQ(installed.GetEnumFlags(), rec::code_page::CP_INSTALLED);
    EXPECT_TRUE(installed.Contains(50222));
    EXPECT_FALSE(installed.Contains(0));
    for (int codePage : installed.GetCodePages())
        EXPECT_TRUE(supported.Contains(codePage)) << codePage;
}

TEST(CharacterSet, ElementTextIsConvertedWithTheCharacterSetOfItsItem) {
    const struct {
        const char* name;
        const char* characterSet;
        DcmTagKey tag;
        std::string bytes;
        std::wstring expected;
    } cases[] = {
        {"no character set is US-ASCII", nullptr, DCM_PatientName, "M\xfcller", L"M?ller"},
        {"latin 1", "ISO_IR 100", DCM_PatientName, "M\xfcller", L"Müller"},
        {"latin 2", "ISO_IR 101", DCM_PatientName, "Dvo\xf8\xe1k", L"Dvořák"},
        {"latin 5", "ISO_IR 148", DCM_InstitutionName,
         "\xc7"
         "a\xf0r\xfd",
         L"Çağrı"},
        {"cyrillic", "ISO_IR 144", DCM_PatientName, "\xb8\xd2\xd0\xdd\xde\xd2", L"Иванов"},
        {"arabic", "ISO_IR 127", DCM_PatientName, "\xe2\xc8\xc7\xe6\xea", L"قباني"},
        {"greek", "ISO_IR 126", DCM_PatientName, "\xc4\xe9\xef\xed\xf5\xf3\xe9\xef\xf2", L"Διονυσιος"},
        {"hebrew", "ISO_IR 138", DCM_PatientName, "\xf9\xf8\xe5\xef", L"שרון"},
        {"thai", "ISO_IR 166", DCM_PatientName, "\xca\xc1\xaa\xd2\xc2", L"สมชาย"},
        {"utf-8", "ISO_IR 192", DCM_PatientName, "Gr\xc3\xbc\xc3\x9f", L"Grüß"},
        {"gb18030 with a four-byte character", "GB18030", DCM_PatientName,
         "\xcd\xf5^\xd0\xa1\xb6\xab\x95\x32\x82\x36", L"王^小东\U00020000"},
        {"korean", "\\ISO 2022 IR 149", DCM_PatientName, "\xc8\xab\xb1\xe6\xb5\xbf", L"홍길동"},
        {"japanese kanji and kana", "\\ISO 2022 IR 87", DCM_PatientName,
         "Yamada^Tarou=\x1b$B;3ED\x1b(B^\x1b$BB@O:\x1b(B=\x1b$B$d$^$@\x1b(B^\x1b$B$?$m$&\x1b(B",
         L"Yamada^Tarou=山田^太郎=やまだ^たろう"},
        {"japanese half-width katakana", "ISO 2022 IR 13\\ISO 2022 IR 87", DCM_PatientName,
         "\xd4\xcf\xc0\xde^\xc0\xdb\xb3=\x1b$B;3ED\x1b(J^\x1b$BB@O:\x1b(J", L"ﾔﾏﾀﾞ^ﾀﾛｳ=山田^太郎"},
        {"japanese supplementary kanji", "\\ISO 2022 IR 159", DCM_PatientName, "\x1b$(D\"/\x1b(B", L"˘"},
        {"katakana by SO and SI", "ISO 2022 IR 13", DCM_PatientName,
         "a\x0e\x34\x2f\x0f"
         "b",
         L"aｴｯb"},
        {"values stay joined", "ISO_IR 100", DCM_OtherPatientNames, "M\xfcller\\Meier", L"Müller\\Meier"},
        {"short string", "ISO_IR 100", DCM_StationName, "\xc5rhus", L"Århus"},
        {"short text", "ISO_IR 100", DCM_DerivationDescription, "caf\xe9", L"café"},
        {"long text", "ISO_IR 100", DCM_AdditionalPatientHistory, "na\xefve", L"naïve"},
        {"unlimited text", "ISO_IR 100", DCM_TextValue, "\xa9 2024", L"© 2024"},
        {"unknown term", "ISO_IR 999", DCM_PatientName, "Mller", L"?????"},
        {"term in lower case", "iso_ir 100", DCM_PatientName, "M\xfc", L"??"},
        {"term with two spaces", "ISO_IR  100", DCM_PatientName, "M\xfc", L"??"},
        {"code string ignores the character set", "ISO_IR 100", DCM_PatientSex, "\xfc", L"?"},
        {"date ignores the character set", "ISO_IR 192", DCM_StudyDate, "20240131", L"20240131"},
        {"code string in utf-8 data", "ISO_IR 192", DCM_Modality, "MR", L"MR"},
        {"empty value", "ISO_IR 100", DCM_PatientName, "", L""},
    };
    // Text VRs decode with the item's code page, while code strings and dates are read as if no
    // character set were given. An unknown or malformed term turns every non-ASCII byte into '?'.
    for (const auto& c : cases) {
        DcmDataset dataset = MakeDataset(c.characterSet, c.tag, c.bytes);
        EXPECT_EQ(GetElementText(&dataset, c.tag), c.expected) << c.name;
    }
}

TEST(CharacterSet, MalformedBytesBecomeQuestionMarks) {
    const struct {
        const char* characterSet;
        std::string bytes;
        std::wstring expected;
    } cases[] = {
        {"ISO_IR 192", "A\xc3", L"A?"},
        {"ISO_IR 192",
         "\xe2\x82"
         "A",
         L"??A"},
        {"ISO_IR 192", "\xc0\xaf", L"??"},
        {"ISO_IR 192", "\xed\xa0\x80", L"???"},   // a surrogate
        {"ISO_IR 192", "\xf4\x9e\xab\xa5", L"?"}, // past U+10FFFF
        {"ISO_IR 192",
         "\xff"
         "b",
         L"?b"},
        {"GB18030", "a\x81", L"a?"},
        {"GB18030", "\xff\xff", L"??"},
        {"\\ISO 2022 IR 149", "\xc8", L"?"},
        {"ISO_IR 127", "\xa1", L"?"},                 // not assigned in ISO 8859-6
        {"\\ISO 2022 IR 87", "\x1b$B;", L"?"},        // half a kanji
        {"\\ISO 2022 IR 87", "\x1b$B;3\x1b", L"山?"}, // an escape cut short
        {"\\ISO 2022 IR 87",
         "\x1bX"
         "a",
         L"?Xa"},
        {"\\ISO 2022 IR 87", "\x1b$B\x7f\x7f", L"\x7f\x7f"},
        {"\\ISO 2022 IR 87", "\x1b$B\xe0\xe0", L"??"},
        {"\\ISO 2022 IR 87", "\x1b$B\x21\x80", L"??"},
        {"ISO 2022 IR 13", "\x1b(I\x60", L"?"},
    };
    // A malformed sequence becomes '?' instead of ending the conversion, and the text after it is
    // still decoded.
    for (const auto& c : cases) {
        DcmDataset dataset = MakeDataset(c.characterSet, DCM_PatientName, c.bytes);
        EXPECT_EQ(GetElementText(&dataset, DCM_PatientName), c.expected) << c.characterSet;
    }
}

TEST(CharacterSet, ElementTextOfAbsentElementsAndItemsWithoutCharacterSet) {
    DcmDataset dataset;
    dataset.putAndInsertString(DCM_SpecificCharacterSet, "ISO_IR 100");
    EXPECT_EQ(GetElementText(&dataset, DCM_PatientName), L"");
    EXPECT_EQ(GetElementText(nullptr, DCM_PatientName), L"");
    EXPECT_EQ(GetElementText(nullptr, 28591), L"");

    // Items are not searched, and an item's own (absent) character set decides.
    DcmItem* item = nullptr;
    // The name is placed only inside a sequence item, which has no character set of its own.
    ASSERT_TRUE(dataset.findOrCreateSequenceItem(DCM_ReferencedStudySequence, item).good());
    item->putAndInsertString(DCM_PatientName, "M\xfc");
    // The top-level lookup does not descend into sequence items, so the name is absent there.
    EXPECT_EQ(GetElementText(&dataset, DCM_PatientName), L"");
    // Read directly, the item has no character set, so its non-ASCII byte becomes '?' even though
    // the parent declares one.
    EXPECT_EQ(GetElementText(item, DCM_PatientName), L"M?");
    // A sequence element has no text value and reads as empty.
    EXPECT_EQ(GetElementText(&dataset, DCM_ReferencedStudySequence), L"");
}

// Plain ASCII text reads the same through every code page that keeps ASCII, with or without a
// converter; a code page without one still gives nothing.
TEST(CharacterSet, AsciiTextReadsAlikeInTheCodePagesThatKeepIt) {
    const std::string ascii = "Doe^John\t=1.2 ~\\";
    for (int codePage : {20127, CP_UTF8, CP_ACP, 28591, 28597, 28603, 28605, 1252, 54936, 949})
        EXPECT_EQ(ToWide(ascii, codePage), L"Doe^John\t=1.2 ~\\") << codePage;
    EXPECT_EQ(ToWide(std::string("abc"), 28600), L"");
}

TEST(CharacterSet, ToWideStopsAtTheLimitOrAZeroByte) {
    EXPECT_EQ(ToWide("Grüße", 3, CP_UTF8), L"Gr?"); // a character cut in half
    // Conversion stops at the first zero byte even when the given length goes past it.
    EXPECT_EQ(ToWide("ab\0cd", 5, CP_UTF8), L"ab");
    EXPECT_EQ(ToWide(nullptr, 5, CP_UTF8), L"");
    EXPECT_EQ(ToWide("abc", 0, CP_UTF8), L"");
    EXPECT_EQ(ToWide("Grüße", 100, CP_ACP), L"Grüße"); // the ANSI code page is UTF-8 here
    // An unknown code page gives empty text for any input.
    EXPECT_EQ(ToWide("abc", 3, 12345), L"");
    EXPECT_EQ(ToWide(std::string("\xfc"), 28591), L"ü");
}

TEST(CharacterSet, ToNarrowEncodesEveryCodePageOfTheTable) {
    const struct {
        int codePage;
        std::wstring text;
        std::string bytes;
    } cases[] = {
        {20127, L"Mx", "Mx"},
        {28591, L"Müller", "M\xfcller"},
        {28595, L"Иванов", "\xb8\xd2\xd0\xdd\xde\xd2"},
        {874, L"สมชาย", "\xca\xc1\xaa\xd2\xc2"},
        {65001, L"Grüß", "Gr\xc3\xbc\xc3\x9f"},
        {CP_ACP, L"Grüß", "Gr\xc3\xbc\xc3\x9f"},
        {54936, L"王\U00020000", "\xcd\xf5\x95\x32\x82\x36"},
        {949, L"홍길동", "\xc8\xab\xb1\xe6\xb5\xbf"},
        {50222, L"a山田b", "a\x1b$B;3ED\x1b(Bb"},
        {20127, L"Müller", "M?ller"},            // not in the code page
        {50222, L"山\x00e9", "\x1b$B;3\x1b(B?"}, // '?' after shifting back
        {28591, std::wstring(1, static_cast<wchar_t>(0x110000)), "?"},
    };
    // Each encoding is checked. When the output holds no replacement mark, it must also decode
    // back to the original text, so these pairs hold in both directions.
    for (const auto& c : cases) {
        EXPECT_EQ(ToNarrow(c.text, c.codePage), c.bytes) << c.codePage;
        if (c.bytes.find('?') == std::string::npos) {
            EXPECT_EQ(ToWide(c.bytes, c.codePage), c.text) << c.codePage;
        }
    }
    // As with ToWide, the length bounds the input and a zero character ends it early.
    EXPECT_EQ(ToNarrow(L"abc", 2, 28591), "ab");
    EXPECT_EQ(ToNarrow(std::wstring(L"a\0b", 3), 28591), "a");
    EXPECT_EQ(ToNarrow(nullptr, 3, 28591), "");
    // An unknown code page gives no bytes at all.
    EXPECT_EQ(ToNarrow(L"abc", 12345), "");
    // Long text in a multi-byte code page is not cut short.
    const std::wstring longText(5000, L'山');
    // In UTF-8 each of these 5000 characters takes three bytes, so a buffer sized per character
    // would show up here as a shortened round trip.
    EXPECT_EQ(ToWide(ToNarrow(longText, CP_UTF8), CP_UTF8), longText);
}

// Random bytes, with escape sequences and separators mixed in, under every term: nothing crashes and no
// text comes out longer than its bytes.
TEST(CharacterSet, RandomBytesUnderEveryTermConvertSafely) {
    // A fixed seed gives the same inputs on every run, so a failure can be reproduced.
    std::mt19937 random(20240131);
    const DcmTagKey tags[] = {DCM_PatientName,
                              DCM_InstitutionName,
                              DCM_StationName,
                              DCM_DerivationDescription,
                              DCM_AdditionalPatientHistory,
                              DCM_TextValue,
                              DCM_PatientSex};
    for (const auto& [term, codePage] : characterSetTerms) {
        for (int round = 0; round < 300; ++round) {
            std::string bytes;
            // Up to 12 pieces per value. Kind 0 is an escape sequence and kind 1 a separator run,
            // while kinds 2 and 3 both give 1 to 8 random bytes, so random bytes make up about
            // half the pieces.
            const int pieces = std::uniform_int_distribution<int>(0, 12)(random);
            for (int p = 0; p < pieces; ++p) {
                const int kind = std::uniform_int_distribution<int>(0, 3)(random);
                if (kind == 0) {
                    bytes += iso2022Escapes[random() % (sizeof iso2022Escapes / sizeof *iso2022Escapes)];
                } else if (kind == 1) {
                    // Name and value separators, followed by a zero byte one time in four and
                    // otherwise another backslash.
                    bytes += "\\^= ";
                    bytes += static_cast<char>(random() % 4 == 0 ? 0 : '\\');
                } else {
                    const int length = std::uniform_int_distribution<int>(1, 8)(random);
                    for (int k = 0; k < length; ++k)
                        bytes.push_back(static_cast<char>(random() & 0xff));
                }
            }
            // Rounds cycle through the tags, so every term meets each of these VRs, including the
            // code string.
            const DcmTagKey& tag = tags[round % (sizeof tags / sizeof *tags)];
            DcmDataset dataset = MakeDataset(term, tag, bytes);
            const std::wstring text = GetElementText(&dataset, tag);
            // No decoder may yield more characters than there were bytes, and each character must
            // be a non-zero Unicode scalar value outside the surrogate range. The ToNarrow call
            // that follows only has to return.
            ASSERT_LE(text.size(), bytes.size()) << term;
            for (wchar_t c : text)
                ASSERT_TRUE(c > 0 && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF)) << term;
            (void)ToNarrow(text, codePage);
        }
    }
}

TEST(CharacterSet, RandomWideTextEncodesSafely) {
    std::mt19937 random(7);
    // Every known code page, not only those in the table.
    for (int codePage : GetKnownCodePages()) {
        for (int round = 0; round < 100; ++round) {
            std::wstring text;
            const int length = std::uniform_int_distribution<int>(0, 20)(random);
            for (int k = 0; k < length; ++k) {
                // About a third of the characters are ASCII, a third are below 0x10000 and a third
                // go up to 0x120000, past the Unicode maximum, so values that cannot be encoded or
                // are invalid are included. Zero becomes 1 so no terminator sits inside the text.
                const auto range = random() % 3;
                const unsigned long value = range == 0   ? random() % 0x80
                                            : range == 1 ? random() % 0x10000
                                                         : random() % 0x120000;
                text.push_back(static_cast<wchar_t>(value == 0 ? 1 : value));
            }
            const std::string bytes = ToNarrow(text, codePage);
            // Non-empty text must give at least one byte, so no code page may drop every
            // character, not even characters it cannot encode.
            ASSERT_GE(bytes.size(), text.empty() ? 0u : 1u) << codePage;
            (void)ToWide(bytes, codePage);
        }
    }
}
