/*
 * Tests CXmlDocument, a cursor over XML text. SetDocument or LoadFile parses the text into an
 * index and reports well-formedness plus a first message through GetResult. FindElement,
 * EnterElement and LeaveElement move the cursor, while AddElement, SetAttribute and AddRawNode
 * edit the text in place. Walk flattens a whole document into one string through the cursor, and
 * ExpectIndexMatchesText checks that edits keep the index in step with the text. Further tests
 * cover UTF-8 files, keeping the old file on a failed save, and truncated, mangled, deeply nested
 * and huge inputs.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "CaseName.h"
#include "TestFolder.h"
#include "util/Utf8.h"
#include "util/XmlDocument.h"

namespace {

// Every element in document order with its name, the attributes a, b, name and its text, read through the
// cursor alone (depth first with Enter/Leave), so it exercises navigation as a caller would.
std::wstring Walk(CXmlDocument& document) {
    std::wstring out;
    for (;;) {
        // With no name, FindElement moves to the next element at the current level; right after
        // EnterElement, that is the first child.
        if (document.FindElement()) {
            out += L"[" + document.GetTagName() + L" a=" + document.GetAttribute(L"a") + L" b=" +
                   document.GetAttribute(L"b") + L" name=" + document.GetAttribute(L"name") + L" text=" +
                   document.GetText() + L"]";
            document.EnterElement();
            out += L"{";
        } else {
            // With nothing left at this level, the walk goes back to the parent, so the next
            // FindElement looks at the parent's later siblings. Leaving fails only at the top,
            // which ends the walk. Example: "<a><b/></a>" gives "[a a= b= name= text=]{[b a= b=
            // name= text=]{}}".
            if (!document.LeaveElement())
                break;
            out += L"}";
        }
    }
    return out;
}

// After edits the index must describe the text exactly as a fresh parse of that text does.
void ExpectIndexMatchesText(const CXmlDocument& edited) {
    CXmlDocument fresh;
    fresh.SetDocument(edited.GetDocument().c_str());
    // The copy lets the cursor move although edited is const. ResetPos starts the walk from the
    // top wherever the edits left the cursor.
    CXmlDocument kept = edited;
    kept.ResetPos();
    EXPECT_EQ(Walk(kept), Walk(fresh));
    EXPECT_EQ(kept.IsWellFormed(), fresh.IsWellFormed());
}

// result is the expected GetResult text after SetDocument, empty for a well-formed text.
struct ParseCase {
    const wchar_t* xml;
    bool wellFormed;
    const wchar_t* result;
};

class XmlDocumentParse : public ::testing::TestWithParam<ParseCase> {};

// SetDocument's return value, IsWellFormed and GetResult must agree for each case.
TEST_P(XmlDocumentParse, ReportsWellFormednessAndFirstMessage) {
    const ParseCase& c = GetParam();
    CXmlDocument document;
    EXPECT_EQ(document.SetDocument(c.xml), c.wellFormed);
    EXPECT_EQ(document.IsWellFormed(), c.wellFormed);
    EXPECT_EQ(document.GetResult(), c.result);
}

// Offsets are zero-based character positions of a tag's '<': in "<a><b></a>" the end tag starts at
// 6 and b at 3. In the well-formed case, '>' inside a quoted value and inside a DOCTYPE comment
// does not end the tag.
INSTANTIATE_TEST_SUITE_P(
    Xml, XmlDocumentParse,
    ::testing::Values(
        ParseCase{L"", false, L"Empty document"}, ParseCase{L"<a/>", true, L""},
        ParseCase{L"<?xml version=\"1.0\"?>\r\n<!DOCTYPE r [<!ELEMENT r ANY><!-- x > y -->]>\r\n"
                  L"<!-- note --><r a=\"x>y\" b='z'><![CDATA[<no>]]><?pi ?></r>\r\n",
                  true, L""},
        ParseCase{L"<a/><b/>", false, L"Root element has sibling"},
        ParseCase{L"just text", false, L"No root element"},
        ParseCase{L"<a><b></a>", false, L"End tag 'a' at offset 6 does not match start tag 'b' at offset 3"},
        ParseCase{L"<a><b><c></a>", false,
                  L"End tag 'a' at offset 9 does not match start tag 'b' at offset 3"},
        ParseCase{L"<a><b>", false, L"Element 'a' at offset 0 not ended"},
        ParseCase{L"<a></b></a>", false, L"No start tag for end tag 'b' at offset 3"},
        ParseCase{L"<a>< b</a>", false, L"Incorrect tag name character at offset 3"},
        ParseCase{L"<a><!x></a>", false, L"Incorrect ! tag at offset 3"},
        ParseCase{L"<a><!-x></a>", false, L"Incorrect comment tag at offset 3"},
        ParseCase{L"<a><![x></a>", false, L"Incorrect tag at offset 3"},
        ParseCase{L"<a><!-- x</a>", false, L"Comment at offset 3 unterminated"},
        ParseCase{L"<a><![CDATA[x</a>", false, L"CDATA Section at offset 3 unterminated"},
        ParseCase{L"<r><a b='1></a></r>", false, L"Element tag at offset 3 unterminated"},
        ParseCase{L"<a></a", false, L"Element end tag at offset 3 unterminated"},
        ParseCase{L"<r/><?xml ", false, L"Processing instruction at offset 4 unterminated"},
        ParseCase{L"<r/><!DOCTYPE a [<!ENTITY x 'y'>", false, L"Doctype at offset 4 unterminated"},
        ParseCase{L"<a/><", false, L"tag at offset 4 unterminated"},
        // A root problem replaces the first scan message.
        ParseCase{L"< x", false, L"No root element"}, ParseCase{L"<a b='1></a>", false, L"No root element"}),
    [](const testing::TestParamInfo<ParseCase>& info) {
        // Names each case from its index and, when parsing should fail, its expected message.
        return CaseName(info.index, info.param.wellFormed ? L"Well formed" : info.param.result);
    });

// A null text counts as empty: the parse fails with the empty-document message, and GetDocument
// returns "".
TEST(XmlDocument, NullDocumentIsEmpty) {
    CXmlDocument document;
    EXPECT_FALSE(document.SetDocument(nullptr));
    EXPECT_EQ(document.GetResult(), L"Empty document");
    EXPECT_EQ(document.GetDocument(), L"");
}

// FindElement searches forward only, among siblings after the cursor at the current level. A null
// name matches any element, and an empty name matches none.
TEST(XmlDocument, FindElementStepsForwardAmongSiblings) {
    CXmlDocument document;
    ASSERT_TRUE(document.SetDocument(L"<r><a n='1'/><b/><a n='2'><a n='inner'/></a><c/></r>"));
    EXPECT_FALSE(document.EnterElement()); // no current element yet
    EXPECT_FALSE(document.LeaveElement()); // already at the top
    ASSERT_TRUE(document.FindElement(L"r"));
    ASSERT_TRUE(document.EnterElement());
    ASSERT_TRUE(document.FindElement(L"a"));
    EXPECT_EQ(document.GetAttribute(L"n"), L"1");
    ASSERT_TRUE(document.FindElement(L"a"));
    EXPECT_EQ(document.GetAttribute(L"n"), L"2"); // the nested a is not a sibling
    EXPECT_FALSE(document.FindElement(L"b"));     // b lies before the current element
    EXPECT_EQ(document.GetAttribute(L"n"), L"2"); // a failed search leaves the cursor
    EXPECT_FALSE(document.FindElement(L"A"));     // names are case-sensitive
    ASSERT_TRUE(document.FindElement(nullptr));
    EXPECT_EQ(document.GetTagName(), L"c");
    EXPECT_FALSE(document.FindElement(L""));
    ASSERT_TRUE(document.LeaveElement());
    EXPECT_EQ(document.GetTagName(), L"r");
    EXPECT_FALSE(document.LeaveElement());
}

// A parse error does not stop navigation; the index still holds the elements it found.
TEST(XmlDocument, IllFormedDocumentsStayNavigable) {
    CXmlDocument document;
    EXPECT_FALSE(document.SetDocument(L"<first x='1'/><second/>"));
    ASSERT_TRUE(document.FindElement(L"first"));
    EXPECT_EQ(document.GetAttribute(L"x"), L"1");
    ASSERT_TRUE(document.FindElement(L"second"));

    EXPECT_FALSE(document.SetDocument(L"<a><b>text</a><c/>"));
    // The stray </a> closes both b and a, so c becomes a second top-level element.
    EXPECT_EQ(Walk(document), L"[a a= b= name= text=]{[b a= b= name= text=text]{}}[c a= b= name= text=]{}");
}

// Covers double-quoted, single-quoted and unquoted values, a bare name whose value is its own
// name, spaces around '=', the five predefined entities, and a quote of the other kind inside a
// value. Names are case-sensitive, and a missing or null name gives "".
TEST(XmlDocument, ReadsAttributesInEveryWrittenForm) {
    CXmlDocument document;
    ASSERT_TRUE(document.SetDocument(L"<x dq=\"1 2\" sq='3' uq=4 checked sp = \"5\" "
                                     L"ent=\"&lt;&amp;&gt;&apos;&quot;\" mixed='a\"b' end=6/>"));
    ASSERT_TRUE(document.FindElement());
    const struct {
        const wchar_t* name;
        const wchar_t* value;
    } cases[] = {{L"dq", L"1 2"},   {L"sq", L"3"},       {L"uq", L"4"},       {L"checked", L"checked"},
                 {L"sp", L"5"},     {L"ent", L"<&>'\""}, {L"mixed", L"a\"b"}, {L"end", L"6"},
                 {L"missing", L""}, {L"DQ", L""},        {L"", L""}};
    for (const auto& c : cases)
        EXPECT_EQ(document.GetAttribute(c.name), c.value) << c.name;
    EXPECT_EQ(document.GetAttribute(nullptr), L"");
}

// Decimal and lowercase-x hex references are decoded, but uppercase X is not. Zero, unknown or
// wrong-case names, missing semicolons, surrogates and values above 0x10FFFF stay as written, and
// 0x1F600 comes back as one wide character. Comments and processing instructions are dropped, and
// CDATA content is kept literally without decoding.
TEST(XmlDocument, DecodesEntitiesInText) {
    const struct {
        const wchar_t* content;
        std::wstring text;
    } cases[] = {
        {L"&#65;&#x41;&#X41;", L"AA&#X41;"},
        {L"&#0;&foo;&#65&amp", L"&#0;&foo;&#65&amp"},
        {L"&LT;&lt;", L"&LT;<"},
        {L"&#x1F600;", std::wstring(1, static_cast<wchar_t>(0x1F600))},
        {L"&#xD800;&#x110000;&#12345678;", L"&#xD800;&#x110000;&#12345678;"},
        {L"a<!--c-->b<![CDATA[<x>&amp;]]> <?pi?>&gt;", L"ab<x>&amp;>"},
    };
    for (const auto& c : cases) {
        CXmlDocument document;
        ASSERT_TRUE(document.SetDocument((L"<t>" + std::wstring(c.content) + L"</t>").c_str())) << c.content;
        ASSERT_TRUE(document.FindElement());
        EXPECT_EQ(document.GetText(), c.text) << c.content;
    }
}

// An element with child elements reports empty text even when it holds text of its own, and an
// empty element reports "".
TEST(XmlDocument, TextIsEmptyForElementsWithChildren) {
    CXmlDocument document;
    ASSERT_TRUE(document.SetDocument(L"<r>x<c>inner</c>y<e/></r>"));
    ASSERT_TRUE(document.FindElement());
    EXPECT_EQ(document.GetText(), L"");
    document.EnterElement();
    ASSERT_TRUE(document.FindElement(L"c"));
    EXPECT_EQ(document.GetText(), L"inner");
    ASSERT_TRUE(document.FindElement(L"e"));
    EXPECT_EQ(document.GetText(), L"");
}

// From an empty document, each added node goes on its own CRLF-ended line, and AddElement after
// EnterElement makes a child. Attribute values escape both quote kinds and <, & and >. Text
// escapes < and & but keeps quotes, and empty text gives a self-closing element.
TEST(XmlDocument, WritesOneElementPerLineWithCrLf) {
    CXmlDocument document;
    document.SetDocument(nullptr);
    ASSERT_TRUE(document.AddRawNode(L"<?xml version=\"1.0\"?>"));
    ASSERT_TRUE(document.AddElement(L"ROOT"));
    ASSERT_TRUE(document.EnterElement());
    ASSERT_TRUE(document.AddElement(L"ITEM"));
    ASSERT_TRUE(document.SetAttribute(L"name", L"a \"quoted\" 'name' <&>"));
    ASSERT_TRUE(document.SetAttribute(L"n", L"1"));
    ASSERT_TRUE(document.AddElement(L"VALUE", L"x < y & 'z' \"w\""));
    ASSERT_TRUE(document.AddElement(L"EMPTY", L""));
    EXPECT_EQ(document.GetDocument(),
              L"<?xml version=\"1.0\"?>\r\n"
              L"<ROOT>\r\n"
              L"<ITEM name=\"a &quot;quoted&quot; &apos;name&apos; &lt;&amp;&gt;\" n=\"1\"/>\r\n"
              L"<VALUE>x &lt; y &amp; 'z' \"w\"</VALUE>\r\n"
              L"<EMPTY/>\r\n"
              L"</ROOT>\r\n");
    EXPECT_TRUE(document.IsWellFormed());

    CXmlDocument reread;
    ASSERT_TRUE(reread.SetDocument(document.GetDocument().c_str()));
    ASSERT_TRUE(reread.FindElement(L"ROOT"));
    reread.EnterElement();
    ASSERT_TRUE(reread.FindElement(L"ITEM"));
    EXPECT_EQ(reread.GetAttribute(L"name"), L"a \"quoted\" 'name' <&>");
    ASSERT_TRUE(reread.FindElement(L"VALUE"));
    EXPECT_EQ(reread.GetText(), L"x < y & 'z' \"w\"");
}

// Adding a child to a self-closing element rewrites it as a start tag and an end tag around the
// new line. No CRLF follows </r> because the source had none.
TEST(XmlDocument, AddingFirstChildOpensEmptyElement) {
    CXmlDocument document;
    ASSERT_TRUE(document.SetDocument(L"<r/>"));
    ASSERT_TRUE(document.FindElement());
    ASSERT_TRUE(document.EnterElement());
    ASSERT_TRUE(document.AddElement(L"c"));
    EXPECT_EQ(document.GetDocument(), L"<r>\r\n<c/>\r\n</r>");
    EXPECT_TRUE(document.IsWellFormed());
    ASSERT_TRUE(document.LeaveElement());
    EXPECT_EQ(document.GetTagName(), L"r");
    ExpectIndexMatchesText(document);
}

// Single-quoted, unquoted and bare attributes are rewritten in double quotes where they stood, and
// a new attribute goes after the last one.
TEST(XmlDocument, SetAttributeReplacesInPlaceAndKeepsTheRest) {
    CXmlDocument document;
    ASSERT_TRUE(document.SetDocument(L"<r>\r\n  <a sq='1' uq=2 flag other=\"x\">t</a>\r\n  <b/>\r\n</r>"));
    ASSERT_TRUE(document.FindElement());
    document.EnterElement();
    ASSERT_TRUE(document.FindElement(L"a"));
    ASSERT_TRUE(document.SetAttribute(L"sq", L"one"));
    ASSERT_TRUE(document.SetAttribute(L"uq", L"two"));
    ASSERT_TRUE(document.SetAttribute(L"flag", L"on"));
    ASSERT_TRUE(document.SetAttribute(L"new", L"n"));
    // Later elements moved with the text: b is still found and edited in the right place.
    ASSERT_TRUE(document.FindElement(L"b"));
    ASSERT_TRUE(document.SetAttribute(L"k", L"v"));
    // With the cursor on the last child b, the new element goes after b on a new line, without b's
    // indentation, just before </r>.
    ASSERT_TRUE(document.AddElement(L"c", L"last"));
    EXPECT_EQ(document.GetDocument(),
              L"<r>\r\n  <a sq=\"one\" uq=\"two\" flag=\"on\" other=\"x\" new=\"n\">t</a>"
              L"\r\n  <b k=\"v\"/>\r\n<c>last</c>\r\n</r>");
    ExpectIndexMatchesText(document);

    // Navigation over the edited index reads the new values.
    ASSERT_TRUE(document.LeaveElement());
    document.EnterElement();
    ASSERT_TRUE(document.FindElement(L"a"));
    EXPECT_EQ(document.GetAttribute(L"uq"), L"two");
    EXPECT_EQ(document.GetText(), L"t");
    ASSERT_TRUE(document.FindElement(L"c"));
    EXPECT_EQ(document.GetText(), L"last");
}

// AddElement places the new element right after the current one and makes it current, so the next
// FindElement reaches c.
TEST(XmlDocument, InsertsAfterCurrentElementInTheMiddle) {
    CXmlDocument document;
    ASSERT_TRUE(document.SetDocument(L"<r>\r\n<a/>\r\n<c/>\r\n</r>\r\n"));
    ASSERT_TRUE(document.FindElement());
    document.EnterElement();
    ASSERT_TRUE(document.FindElement(L"a"));
    ASSERT_TRUE(document.AddElement(L"b"));
    ASSERT_TRUE(document.FindElement());
    EXPECT_EQ(document.GetTagName(), L"c");
    EXPECT_EQ(document.GetDocument(), L"<r>\r\n<a/>\r\n<b/>\r\n<c/>\r\n</r>\r\n");
    ExpectIndexMatchesText(document);
}

// Both calls refuse every name here: empty, containing a space, markup or quote characters, or
// '=', or starting with a digit. A null element name and an empty raw node are refused too, and
// the text stays unchanged.
TEST(XmlDocument, RefusesNamesThatWouldBreakTheMarkup) {
    CXmlDocument document;
    ASSERT_TRUE(document.SetDocument(L"<r/>"));
    const std::wstring before = document.GetDocument();
    ASSERT_TRUE(document.FindElement());
    for (const wchar_t* name : {L"", L"a b", L"a>b", L"1a", L"a\"b", L"a/b", L"a=b", L"<a"}) {
        EXPECT_FALSE(document.SetAttribute(name, L"v")) << name;
        EXPECT_FALSE(document.AddElement(name)) << name;
    }
    EXPECT_FALSE(document.AddElement(nullptr));
    EXPECT_FALSE(document.AddRawNode(L""));
    EXPECT_EQ(document.GetDocument(), before);

    CXmlDocument empty;
    EXPECT_FALSE(empty.SetAttribute(L"a", L"v")); // no current element
}

class XmlDocumentFile : public ::testing::Test {
protected:
    CTestFolder folder;
};

// Saves UTF-8 without a byte order mark, writing a character above U+FFFF as four bytes, to a path
// with a non-ASCII name. GetResult reports the character and byte counts of the conversion in each
// direction.
TEST_F(XmlDocumentFile, SavesUtf8WithoutBomAndLoadsItBack) {
    CXmlDocument document;
    document.SetDocument(nullptr);
    document.AddRawNode(L"<?xml version=\"1.0\"?>");
    document.AddElement(L"R");
    document.EnterElement();
    document.AddElement(L"P");
    const std::wstring name = L"Gr\u00fc\u00dfe \u6f22 \U0001F600";
    document.SetAttribute(L"name", name.c_str());
    const std::wstring path = folder.WFile("out \u00e9.xml");
    ASSERT_TRUE(document.SaveFile(path.c_str()));

    const std::string bytes = ReadBytes(WideToUtf8(path));
    EXPECT_EQ(bytes, "<?xml version=\"1.0\"?>\r\n<R>\r\n<P name=\"Gr\xc3\xbc\xc3\x9f"
                     "e \xe6\xbc\xa2 \xf0\x9f\x98\x80\"/>\r\n</R>\r\n");
    EXPECT_EQ(document.GetResult(), std::to_wstring(document.GetDocument().size()) + L" wide chars to " +
                                        std::to_wstring(bytes.size()) + L" bytes");

    CXmlDocument loaded;
    loaded.LoadFile(path.c_str());
    ASSERT_TRUE(loaded.IsWellFormed());
    EXPECT_EQ(loaded.GetResult(), std::to_wstring(bytes.size()) + L" bytes to " +
                                      std::to_wstring(loaded.GetDocument().size()) + L" wide chars");
    ASSERT_TRUE(loaded.FindElement(L"R"));
    loaded.EnterElement();
    ASSERT_TRUE(loaded.FindElement(L"P"));
    EXPECT_EQ(loaded.GetAttribute(L"name"), name);
}

// A save that cannot be completed must not cost the file that was there.
TEST_F(XmlDocumentFile, FailedSaveKeepsTheOldFile) {
    WriteBytes(folder.File("keep.xml"), "<old/>");
    // A disk that fills up after four bytes, in a child process.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child limits file size to 4 bytes and ignores SIGXFSZ, so writing the 6-byte
        // "<new/>" fails with an error instead of killing the process.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4, 4};
        setrlimit(RLIMIT_FSIZE, &limit);
        CXmlDocument document;
        const bool saved = document.SetDocument(L"<new/>") && document.SaveFile(folder.WFile("keep.xml").c_str());
        // Exit code 0 means saved, 2 means failed without a message, and 3 means failed with one.
        // _exit skips destructors and exit handlers in the child, leaving cleanup to the parent.
        _exit(saved ? 0 : document.GetResult().empty() ? 2 : 3);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    // The old content must survive, and the folder must hold a single entry, so no partial or
    // temporary file is left behind.
    EXPECT_EQ(ReadBytes(folder.File("keep.xml")), "<old/>");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), std::filesystem::directory_iterator()),
              1);

    CXmlDocument document;
    ASSERT_TRUE(document.SetDocument(L"<new/>"));
    // Without the size limit, the same save replaces the file.
    ASSERT_TRUE(document.SaveFile(folder.WFile("keep.xml").c_str()));
    EXPECT_EQ(ReadBytes(folder.File("keep.xml")), "<new/>");
}

// A UTF-8 byte order mark loads as U+FEFF at the start of the text, does not break the parse, and
// is saved back as the same three bytes.
TEST_F(XmlDocumentFile, KeepsByteOrderMarkAsText) {
    WriteBytes(folder.File("bom.xml"), "\xef\xbb\xbf<r>x</r>");
    CXmlDocument document;
    document.LoadFile(folder.WFile("bom.xml").c_str());
    EXPECT_TRUE(document.IsWellFormed());
    EXPECT_EQ(document.GetDocument(), std::wstring(1, static_cast<wchar_t>(0xFEFF)) + L"<r>x</r>");
    ASSERT_TRUE(document.SaveFile(folder.WFile("copy.xml").c_str()));
    EXPECT_EQ(ReadBytes(folder.File("copy.xml")), "\xef\xbb\xbf<r>x</r>");
}

// LoadFile joins its load message and the parse message with ", "; 6 ASCII bytes give 6 wide
// characters.
TEST_F(XmlDocumentFile, JoinsLoadAndParseMessages) {
    WriteBytes(folder.File("bad.xml"), "<a><b>");
    CXmlDocument document;
    document.LoadFile(folder.WFile("bad.xml").c_str());
    EXPECT_FALSE(document.IsWellFormed());
    EXPECT_EQ(document.GetResult(), L"6 bytes to 6 wide chars, Element 'a' at offset 0 not ended");
}

// A failed load discards the previous document, and the result holds the system error text for the
// failed open.
TEST_F(XmlDocumentFile, ReportsFilesThatCannotBeOpened) {
    CXmlDocument document;
    ASSERT_TRUE(document.SetDocument(L"<r/>"));
    document.LoadFile(folder.WFile("missing.xml").c_str());
    EXPECT_FALSE(document.IsWellFormed()); // the earlier document is gone
    EXPECT_FALSE(document.FindElement());
    EXPECT_EQ(document.GetResult(), Utf8ToWide(std::strerror(ENOENT)));

    // Opening a folder fails; the test only requires a non-empty message.
    document.LoadFile(Utf8ToWide(folder.Path().string()).c_str()); // a folder is no file
    EXPECT_FALSE(document.IsWellFormed());
    EXPECT_FALSE(document.GetResult().empty());

    ASSERT_TRUE(document.SetDocument(L"<r/>"));
    // A missing folder fails the save with the same not-found text, and a null path just returns
    // false.
    EXPECT_FALSE(document.SaveFile(folder.WFile("no/such/folder.xml").c_str()));
    EXPECT_EQ(document.GetResult(), Utf8ToWide(std::strerror(ENOENT)));
    EXPECT_FALSE(document.SaveFile(nullptr));
}

// Mangled input: every call must return, whatever the text. Walk() visits everything, then an edit runs on
// the damaged index.
void Exercise(const std::wstring& xml) {
    CXmlDocument document;
    document.SetDocument(xml.c_str());
    Walk(document);
    CXmlDocument edited;
    edited.SetDocument(xml.c_str());
    // The edits run only when an element was found: attribute setting, a child search, an
    // insertion and a raw node, all on an index that may be damaged. Otherwise AddElement runs
    // with no current element.
    if (edited.FindElement()) {
        edited.SetAttribute(L"a", L"v");
        edited.EnterElement();
        edited.FindElement();
        edited.AddElement(L"n", L"t");
        edited.SetAttribute(L"b", L"w");
        edited.AddRawNode(L"<!-- r -->");
    } else {
        edited.AddElement(L"n");
    }
    Walk(edited);
}

// The sample mixes a declaration, a DOCTYPE with an internal subset, a comment, entity and
// character references, single-quoted and unquoted attributes, an explicit end tag, CDATA and a
// processing instruction. Truncations and flips therefore land inside each kind of markup.
const wchar_t* const sample =
    L"<?xml version=\"1.0\"?>\r\n<!DOCTYPE WINDOWLEVEL [<!ELEMENT PRESET EMPTY>]>\r\n<WINDOWLEVEL>\r\n"
    L"<!-- presets -->\r\n<PRESET name=\"Brain &amp; &#x41;\" center=\"40.00\" width='80.00'/>\r\n"
    L"<PRESET name=Lungs center=\"-600.00\" width=\"1500.00\"></PRESET>\r\n"
    L"<note a=\"1\">text &lt;<![CDATA[raw]]><?pi x?></note>\r\n</WINDOWLEVEL>\r\n";

// Every prefix length from 0 to the whole sample is tried, so the text is cut at each position.
TEST(XmlDocumentFuzz, SurvivesEveryTruncation) {
    const std::wstring xml = sample;
    for (size_t length = 0; length <= xml.size(); ++length)
        Exercise(xml.substr(0, length));
    CXmlDocument document;
    EXPECT_TRUE(document.SetDocument(sample)); // the untouched sample is sound
}

TEST(XmlDocumentFuzz, SurvivesRandomByteFlips) {
    const std::string bytes = WideToUtf8(sample);
    // A fixed seed makes any failing round reproducible.
    std::mt19937 random(20240611);
    const char interesting[] = "<>/?!-[]&#;\"'= \r\nCDx";
    for (int round = 0; round < 3000; ++round) {
        std::string mangled = bytes;
        const int flips = 1 + static_cast<int>(random() % 8);
        for (int f = 0; f < flips; ++f) {
            const size_t at = random() % mangled.size();
            if (random() % 2)
                mangled[at] = interesting[random() % (sizeof interesting - 1)];
            else
                mangled[at] = static_cast<char>(random() & 0xFF);
        }
        Exercise(Utf8ToWide(mangled));
    }
    SUCCEED();
}

// With 100000 unclosed levels, the message names the outermost element at offset 0.
TEST(XmlDocumentFuzz, HandlesDeepNestingAndHugeValues) {
    const int depth = 100000;
    std::wstring deep;
    for (int i = 0; i < depth; ++i)
        deep += L"<a>";
    CXmlDocument document;
    EXPECT_FALSE(document.SetDocument(deep.c_str()));
    EXPECT_EQ(document.GetResult(), L"Element 'a' at offset 0 not ended");

    // Many end tags that match nothing while everything is open must not rescan the open elements.
    std::wstring unmatched = deep;
    for (int i = 0; i < depth; ++i)
        unmatched += L"</b>";
    EXPECT_FALSE(document.SetDocument(unmatched.c_str()));

    std::wstring balanced = deep;
    for (int i = 0; i < depth; ++i)
        balanced += L"</a>";
    ASSERT_TRUE(document.SetDocument(balanced.c_str()));
    // Each iteration finds the a one level down and enters it. After the innermost a nothing more
    // is found, so level equals the depth.
    int level = 0;
    while (document.FindElement(L"a") && document.EnterElement())
        ++level;
    EXPECT_EQ(level, depth);

    // A value of 4 Mi characters serves as both an attribute and text, and both must come back
    // whole.
    const std::wstring value(4 * 1024 * 1024, L'v');
    ASSERT_TRUE(document.SetDocument((L"<r big=\"" + value + L"\">" + value + L"</r>").c_str()));
    ASSERT_TRUE(document.FindElement());
    EXPECT_EQ(document.GetAttribute(L"big").size(), value.size());
    EXPECT_EQ(document.GetText().size(), value.size());
    Exercise(L"<r big=\"" + value); // unterminated huge attribute
}

} // namespace
