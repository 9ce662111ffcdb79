/*
 * Keeps an XML document as its full text plus an index of element positions, where entry 0 of
 * elements is a sentinel spanning the whole text. Parse tokenizes the text with NextToken, links
 * the elements into a tree through parent, child, next and prev, and records the first problem in
 * result. Navigation moves a cursor made of parent, main and child, with nodeCurrent marking a raw
 * node just added. The editing methods splice markup into the text through ReplaceText, which
 * shifts the stored offsets so the index stays valid without parsing again. SetDocument or
 * LoadFile must run first, since they build the index the other methods read.
 */
#include "util/XmlDocument.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "util/FileSystem.h"
#include "util/Utf8.h"

namespace {

bool IsSpace(wchar_t c) {
    // Only the four XML whitespace characters count; other Unicode spaces do not.
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n';
}

bool IsNameStart(wchar_t c) {
    // Every character above 'z' is accepted, so non-ASCII names can start a tag; digits, '-' and
    // '.' cannot.
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || c == L'_' || c == L':' || c > L'z';
}

bool EndsName(wchar_t c) {
    return IsSpace(c) || c == L'/' || c == L'>' || c == L'=';
}

// A name we are willing to write: nothing in it may end the tag or start other markup.
bool IsWritableName(const wchar_t* name) {
    // Rejects null, a bad first character, and any space, control character or markup character
    // anywhere in the name; non-ASCII characters are allowed.
    if (!name || !IsNameStart(name[0]))
        return false;
    for (const wchar_t* p = name; *p; ++p) {
        if (*p <= L' ' || *p == 0x7F || std::wcschr(L"<>&\"'/=?!", *p))
            return false;
    }
    return true;
}

std::wstring NameAt(const std::wstring& t, size_t from, size_t limit) {
    size_t end = from;
    // Stops at limit, so a name never reads past the end of its tag.
    while (end < limit && !EndsName(t[end]))
        ++end;
    return t.substr(from, end - from);
}

enum TokenKind {
    TOK_TEXT,
    TOK_WHITESPACE,
    TOK_START_TAG,
    TOK_END_TAG,
    TOK_PI,
    TOK_COMMENT,
    TOK_CDATA,
    TOK_DOCTYPE,
    TOK_BAD,          // '<' followed by a character that starts no markup
    TOK_UNTERMINATED, // markup that runs to the end of the scanned range
};

// end is one past the token's last character, and what is the label used in error messages.
struct Token {
    TokenKind kind;
    size_t end;
    const wchar_t* what; // names the token in messages
};

Token Terminated(const std::wstring& t, size_t from, size_t limit, const wchar_t* terminator, TokenKind kind,
                 const wchar_t* what) {
    // A terminator found beyond limit counts as missing, so a scan bounded to one element's
    // content never runs out of it.
    const size_t found = t.find(terminator, from);
    const size_t length = std::wcslen(terminator);
    if (found == std::wstring::npos || found + length > limit)
        return {TOK_UNTERMINATED, limit, what};
    return {kind, found + length, what};
}

// A quote opens a value only after '=' (spaces may come between), so the '>' in <a b="x>y"> does
// not end the tag; a quote anywhere else is an ordinary character. A value whose quote never
// closes before limit leaves the tag unterminated.
Token ScanStartTag(const std::wstring& t, size_t pos, size_t limit) {
    bool afterEquals = false;
    for (size_t i = pos + 1; i < limit; ++i) {
        const wchar_t c = t[i];
        if (c == L'>')
            return {TOK_START_TAG, i + 1, L"Element tag"};
        if (c == L'=') {
            afterEquals = true;
        } else if ((c == L'"' || c == L'\'') && afterEquals) {
            const size_t close = t.find(c, i + 1);
            if (close == std::wstring::npos || close >= limit)
                break;
            i = close;
            afterEquals = false;
        } else if (!IsSpace(c)) {
            afterEquals = false;
        }
    }
    return {TOK_UNTERMINATED, limit, L"Element tag"};
}

// A document-type declaration ends at the '>' that balances its '<', so its internal subset may hold
// declarations of its own.
Token ScanDoctype(const std::wstring& t, size_t pos, size_t limit) {
    // depth starts at 0, and the '<' at pos raises it to 1. In <!DOCTYPE a [<!ELEMENT a ANY>]>
    // depth goes 1, 2, 1 and reaches 0 at the final '>'.
    int depth = 0;
    for (size_t i = pos; i < limit; ++i) {
        const wchar_t c = t[i];
        if (c == L'<') {
            // Comments inside the subset are skipped whole, so any '<' or '>' in them is not
            // counted.
            if (t.compare(i, 4, L"<!--") == 0) {
                const size_t close = t.find(L"-->", i + 4);
                if (close == std::wstring::npos || close + 3 > limit)
                    break;
                // Set to the last '>' of "-->"; the loop's ++i moves past it.
                i = close + 2;
                continue;
            }
            ++depth;
        } else if (c == L'>') {
            if (--depth == 0)
                return {TOK_DOCTYPE, i + 1, L"Doctype"};
        } else if (c == L'"' || c == L'\'') {
            const size_t close = t.find(c, i + 1);
            if (close == std::wstring::npos || close >= limit)
                break;
            i = close;
        }
    }
    return {TOK_UNTERMINATED, limit, L"Doctype"};
}

// The token starting at pos (pos < limit); it never ends at pos, so a scan always advances.
Token NextToken(const std::wstring& t, size_t pos, size_t limit) {
    if (t[pos] != L'<') {
        // A text run ends at the next '<' or at limit; a run made only of whitespace gets its own
        // kind.
        size_t end = t.find(L'<', pos);
        if (end == std::wstring::npos || end > limit)
            end = limit;
        for (size_t i = pos; i < end; ++i) {
            if (!IsSpace(t[i]))
                return {TOK_TEXT, end, L"text"};
        }
        return {TOK_WHITESPACE, end, L"text"};
    }
    // A '<' at the very end of the range.
    if (pos + 1 >= limit)
        return {TOK_UNTERMINATED, limit, L"tag"};
    const wchar_t c = t[pos + 1];
    if (c == L'/')
        return Terminated(t, pos + 2, limit, L">", TOK_END_TAG, L"Element end tag");
    if (c == L'?')
        return Terminated(t, pos + 2, limit, L"?>", TOK_PI, L"Processing instruction");
    if (c == L'!') {
        if (pos + 2 >= limit)
            return {TOK_UNTERMINATED, limit, L"tag"};
        const wchar_t c2 = t[pos + 2];
        if (c2 == L'-') {
            if (pos + 3 >= limit)
                return {TOK_UNTERMINATED, limit, L"tag"};
            if (t[pos + 3] != L'-')
                return {TOK_BAD, pos + 1, L"comment tag"};
            return Terminated(t, pos + 4, limit, L"-->", TOK_COMMENT, L"Comment");
        }
        if (c2 == L'[') {
            if (pos + 3 >= limit)
                return {TOK_UNTERMINATED, limit, L"tag"};
            // Anything beginning "<![C" is taken as CDATA and runs to "]]>".
            if (t[pos + 3] != L'C')
                return {TOK_BAD, pos + 1, L"tag"};
            return Terminated(t, pos + 4, limit, L"]]>", TOK_CDATA, L"CDATA Section");
        }
        if (c2 == L'D')
            return ScanDoctype(t, pos, limit);
        // Declarations that begin with E, A or N end at the first '>' and are classed with
        // doctypes.
        if (c2 == L'E' || c2 == L'A' || c2 == L'N')
            return Terminated(t, pos + 3, limit, L">", TOK_DOCTYPE, L"tag");
        return {TOK_BAD, pos + 1, L"! tag"};
    }
    if (IsNameStart(c))
        return ScanStartTag(t, pos, limit);
    // "<1" or "< a" is bad, and the rest after the '<' is then read as text.
    return {TOK_BAD, pos + 1, L"tag name character"};
}

void AppendCodePoint(std::wstring& out, unsigned long cp) {
    // With a 2-byte wchar_t, U+1F600 becomes 0xF600 after subtracting 0x10000, giving 0xD800 +
    // 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
    if (sizeof(wchar_t) == 2 && cp > 0xFFFF) {
        cp -= 0x10000;
        out.push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        out.push_back(static_cast<wchar_t>(cp));
    }
}

int DigitValue(wchar_t c, bool hex) {
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (hex && c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (hex && c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    // -1 ends the digit loop in Decode.
    return -1;
}

// Decodes the five predefined entities and numeric character references; anything else stays as written.
std::wstring Decode(const std::wstring& t, size_t from, size_t to) {
    static const struct {
        const wchar_t* name;
        wchar_t character;
    } entities[] = {{L"lt;", L'<'}, {L"amp;", L'&'}, {L"gt;", L'>'}, {L"apos;", L'\''}, {L"quot;", L'"'}};
    std::wstring out;
    out.reserve(to - from);
    size_t i = from;
    while (i < to) {
        if (t[i] != L'&') {
            out.push_back(t[i++]);
            continue;
        }
        bool decoded = false;
        for (const auto& entity : entities) {
            const size_t length = std::wcslen(entity.name);
            // Every match must lie wholly inside [from, to).
            if (i + 1 + length <= to && t.compare(i + 1, length, entity.name) == 0) {
                out.push_back(entity.character);
                i += 1 + length;
                decoded = true;
                break;
            }
        }
        if (decoded)
            continue;
        if (i + 1 < to && t[i + 1] == L'#') {
            size_t j = i + 2;
            const bool hex = j < to && t[j] == L'x';
            if (hex)
                ++j;
            const size_t digits = j;
            unsigned long value = 0;
            int digit = 0;
            // Seven digits hold every code point; more are not a reference.
            while (j < to && j - digits < 8 && (digit = DigitValue(t[j], hex)) >= 0) {
                value = value * (hex ? 16 : 10) + digit;
                ++j;
            }
            // Zero, surrogates and values past U+10FFFF are not characters, so such a reference is
            // copied as written.
            const bool isCharacter = value != 0 && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF);
            if (j > digits && j - digits <= 7 && j < to && t[j] == L';' && isCharacter) {
                AppendCodePoint(out, value);
                i = j + 1;
                continue;
            }
        }
        // An '&' that starts nothing known is copied, and scanning goes on from the next
        // character.
        out.push_back(t[i++]);
    }
    return out;
}

// '<', '&' and '>' are always escaped, but quotes only inside attribute values. A null value gives
// an empty string.
std::wstring Encode(const wchar_t* value, bool attribute) {
    std::wstring out;
    for (const wchar_t* p = value; p && *p; ++p) {
        switch (*p) {
        case L'<':
            out += L"&lt;";
            break;
        case L'&':
            out += L"&amp;";
            break;
        case L'>':
            out += L"&gt;";
            break;
        case L'\'':
            out += attribute ? L"&apos;" : L"'";
            break;
        case L'"':
            out += attribute ? L"&quot;" : L"\"";
            break;
        default:
            out.push_back(*p);
        }
    }
    return out;
}

std::wstring ErrorText(int error) {
    // The system message is cut at its first line break so it fits on one line of result.
    std::wstring message = Utf8ToWide(std::strerror(error));
    const size_t lineEnd = message.find_first_of(L"\r\n");
    if (lineEnd != std::wstring::npos)
        message.resize(lineEnd);
    return message;
}

void KeepFirst(std::wstring& first, const std::wstring& message) {
    // Only the first problem found is reported.
    if (first.empty())
        first = message;
}

} // namespace

bool CXmlDocument::SetDocument(const wchar_t* xml) {
    // Null gives empty text, which Parse reports as "Empty document". Parse also resets the
    // cursor.
    text = xml ? xml : L"";
    result.clear();
    Parse();
    return IsWellFormed();
}

void CXmlDocument::LoadFile(const wchar_t* path) {
    // The index is reset first, so a failed load leaves an empty document with the cursor at the
    // top. IsWellFormed() then reports false because there is no root.
    text.clear();
    result.clear();
    ResetIndex();
    if (!path) {
        result = ErrorText(ENOENT);
        return;
    }
    // The path goes back to bytes through WideToUtf8, so a name read with PathToWide opens the
    // same file even when it is not UTF-8.
    FILE* file = std::fopen(WideToUtf8(path).c_str(), "rb");
    if (!file) {
        result = ErrorText(errno);
        return;
    }
    std::string bytes;
    char buffer[65536];
    size_t count = 0;
    // Reads 64 KiB at a time until fread returns 0; ferror then tells a read error from the end of
    // the file.
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, count);
    const bool failed = std::ferror(file) != 0;
    // errno is saved before fclose, which could change it.
    const int error = errno;
    std::fclose(file);
    if (failed) {
        result = ErrorText(error);
        return;
    }
    // Bytes that are not UTF-8 become U+FFFD. The counts placed in result are joined by Parse's
    // message if Parse finds a problem.
    text = Utf8ToWide(bytes);
    result = std::to_wstring(bytes.size()) + L" bytes to " + std::to_wstring(text.size()) + L" wide chars";
    Parse();
}

bool CXmlDocument::SaveFile(const wchar_t* path) {
    if (!path) {
        result = ErrorText(ENOENT);
        return false;
    }
    // Written beside the old file and renamed over it, so a failed write loses nothing.
    const std::string bytes = WideToUtf8(text);
    // The user's own settings file: a link there is theirs (kept in another folder) and is followed.
    if (const int error = ReplaceFileContents(path, bytes, LinkAtTarget::Follow)) {
        result = ErrorText(error);
        return false;
    }
    result = std::to_wstring(text.size()) + L" wide chars to " + std::to_wstring(bytes.size()) + L" bytes";
    return true;
}

bool CXmlDocument::IsWellFormed() const {
    // Requires a clean scan and exactly one top-level element, that is, the sentinel's first child
    // with no next sibling.
    const int root = elements[0].child;
    return scanClean && root != 0 && elements[root].next == 0;
}

void CXmlDocument::ResetIndex() {
    elements.clear();
    // elements is sized at about one element per 64 characters, and entry 0 is the sentinel whose
    // length is the whole text.
    elements.reserve(text.size() / 64 + 8);
    elements.emplace_back();
    elements[0].length = text.size();
    scanClean = true;
    ResetPos();
}

void CXmlDocument::Parse() {
    // A single pass over the text: problems are recorded, and scanning continues past them.
    ResetIndex();
    std::wstring message;
    const size_t n = text.size();
    if (n == 0) {
        message = L"Empty document";
    } else {
        // Open elements, innermost last, and per name the open elements of that name, so that an end
        // tag finds its start tag without walking the whole stack.
        std::vector<int> open;
        std::vector<std::wstring> openNames;
        std::unordered_map<std::wstring, std::vector<int>> openByName;
        auto popTo = [&](size_t keep) {
            // Pops the three stacks together so openNames and openByName stay in step with open.
            while (open.size() > keep) {
                openByName[openNames.back()].pop_back();
                open.pop_back();
                openNames.pop_back();
            }
        };
        // Elements still open inside a closing point end there without an end tag of their own.
        auto closeUnended = [&](size_t from, size_t at) {
            for (size_t j = from; j < open.size(); ++j) {
                ElemPos& inner = elements[open[j]];
                inner.length = at - inner.start;
                inner.flags |= ELEM_UNENDED;
            }
        };

        size_t pos = 0;
        while (pos < n) {
            // A token always ends after pos, so the loop always advances.
            const Token token = NextToken(text, pos, n);
            switch (token.kind) {
            case TOK_UNTERMINATED:
                KeepFirst(message, std::wstring(token.what) + L" at offset " + std::to_wstring(pos) +
                                       L" unterminated");
                break;
            case TOK_BAD:
                KeepFirst(message,
                          std::wstring(L"Incorrect ") + token.what + L" at offset " + std::to_wstring(pos));
                break;
            case TOK_START_TAG: {
                // Parent 0 is the sentinel; several top-level elements all become its children,
                // and that case is reported after the loop.
                const int parentPos = open.empty() ? 0 : open.back();
                const int newPos = static_cast<int>(elements.size());
                elements.emplace_back();
                ElemPos& element = elements.back();
                element.start = pos;
                element.startTagLen = token.end - pos;
                element.parent = parentPos;
                LinkLastChild(parentPos, newPos);
                // The shortest self-closing tag, "<a/>", has four characters; for those the tag is
                // the whole element, and it is never pushed on the stacks.
                if (token.end - pos >= 4 && text[token.end - 2] == L'/') {
                    elements[newPos].length = elements[newPos].startTagLen;
                    elements[newPos].flags |= ELEM_EMPTY;
                } else {
                    std::wstring name = NameAt(text, pos + 1, token.end - 1);
                    openByName[name].push_back(newPos);
                    open.push_back(newPos);
                    openNames.push_back(std::move(name));
                }
                break;
            }
            case TOK_END_TAG: {
                const std::wstring name = NameAt(text, pos + 2, token.end - 1);
                auto found = openByName.find(name);
                if (found == openByName.end() || found->second.empty()) {
                    KeepFirst(message,
                              L"No start tag for end tag '" + name + L"' at offset " + std::to_wstring(pos));
                    break;
                }
                // The innermost open element with this name is closed. In <a><b></a>, b is given
                // an end at "</a>" with ELEM_UNENDED, and the mismatch with 'b' is reported.
                const int target = found->second.back();
                size_t index = open.size() - 1;
                // Terminates because target is always on open.
                while (open[index] != target)
                    --index;
                if (index + 1 < open.size())
                    KeepFirst(message, L"End tag '" + name + L"' at offset " + std::to_wstring(pos) +
                                           L" does not match start tag '" + openNames[index + 1] +
                                           L"' at offset " +
                                           std::to_wstring(elements[open[index + 1]].start));
                closeUnended(index + 1, pos);
                ElemPos& element = elements[target];
                element.length = token.end - element.start;
                element.endTagLen = token.end - pos;
                // Pops target as well as everything opened inside it.
                popTo(index);
                break;
            }
            default:
                break;
            }
            // An unterminated token uses up the rest of the text.
            pos = token.kind == TOK_UNTERMINATED ? n : token.end;
        }
        if (!open.empty())
            KeepFirst(message, L"Element '" + openNames[0] + L"' at offset " +
                                   std::to_wstring(elements[open[0]].start) + L" not ended");
        // Elements still open when the text runs out are given an end at the end of the text.
        closeUnended(0, n);
        // Root problems are not kept as a flag: IsWellFormed() checks the root itself, so a document
        // built from nothing becomes well formed once it has a root.
        scanClean = message.empty();
        const int root = elements[0].child;
        // A root problem replaces any scan message in result, while scanClean keeps the scan
        // outcome.
        if (root == 0)
            message = L"No root element";
        else if (elements[root].next != 0)
            message = L"Root element has sibling";
    }
    if (!message.empty())
        result = result.empty() ? message : result + L", " + message;
}

std::wstring CXmlDocument::ElementName(int pos) const {
    const ElemPos& element = elements[pos];
    return NameAt(text, element.start + 1, element.start + element.startTagLen);
}

// Siblings form a list whose next is 0 at the last child, and the first child's prev points to the
// last child so appending needs no walk. A lone first child has prev pointing to itself.
void CXmlDocument::LinkLastChild(int parentPos, int pos) {
    const int first = elements[parentPos].child;
    if (first == 0) {
        elements[parentPos].child = pos;
        elements[pos].prev = pos;
        return;
    }
    const int last = elements[first].prev;
    elements[last].next = pos;
    elements[pos].prev = last;
    elements[first].prev = pos;
}

void CXmlDocument::LinkAfter(int after, int pos) {
    // element.parent must already be set. When after was the last child, the first child's prev is
    // updated to the new last.
    ElemPos& element = elements[pos];
    element.prev = after;
    element.next = elements[after].next;
    if (element.next != 0)
        elements[element.next].prev = pos;
    else
        elements[elements[element.parent].child].prev = pos;
    elements[after].next = pos;
}

void CXmlDocument::ResetPos() {
    parent = main = child = 0;
    nodeCurrent = false;
}

bool CXmlDocument::FindElement(const wchar_t* name) {
    // Searches the siblings after main, or from the parent's first child when main is 0, without
    // wrapping around. Repeated calls with the same name therefore step through the matching
    // siblings; a null or empty name matches any element.
    const bool any = !name || !*name;
    for (int pos = main ? elements[main].next : elements[parent].child; pos != 0; pos = elements[pos].next) {
        if (any || ElementName(pos) == name) {
            main = pos;
            child = 0;
            nodeCurrent = false;
            return true;
        }
    }
    return false;
}

bool CXmlDocument::EnterElement() {
    // Fails on a raw node. Afterwards FindElement searches the children of what was main.
    if (main == 0 || nodeCurrent)
        return false;
    parent = main;
    main = child = 0;
    return true;
}

bool CXmlDocument::LeaveElement() {
    // The old parent becomes main, so FindElement continues among its siblings; child keeps the
    // element just left.
    if (parent == 0)
        return false;
    child = main;
    main = parent;
    parent = elements[parent].parent;
    nodeCurrent = false;
    return true;
}

std::wstring CXmlDocument::GetTagName() const {
    if (main == 0 || nodeCurrent)
        return std::wstring();
    return ElementName(main);
}

// Finds attribute name in the start tag of element pos. valueStart..valueEnd is the written value with its
// quotes; for an attribute without '=' hasValue is false and nameEnd is where '=' and a value would go.
// When the attribute is missing, insertAt is the end of the last attribute (or of the tag name).
bool CXmlDocument::FindAttribute(int pos, const std::wstring& name, size_t& valueStart, size_t& valueEnd,
                                 size_t& nameEnd, bool& hasValue, size_t& insertAt) const {
    const ElemPos& element = elements[pos];
    // end is the index of the closing '>', or of the '/' in a self-closing tag. The element name
    // is skipped before attributes are read.
    size_t end = element.start + element.startTagLen - 1;
    if (element.flags & ELEM_EMPTY)
        --end;
    size_t i = element.start + 1;
    while (i < end && !EndsName(text[i]))
        ++i;
    insertAt = i;
    for (;;) {
        while (i < end && IsSpace(text[i]))
            ++i;
        if (i >= end)
            return false;
        const size_t nameStart = i;
        while (i < end && !IsSpace(text[i]) && text[i] != L'=')
            ++i;
        // A stray '=' is skipped.
        if (i == nameStart) { // '=' without a name
            ++i;
            continue;
        }
        nameEnd = i;
        size_t j = i;
        while (j < end && IsSpace(text[j]))
            ++j;
        hasValue = j < end && text[j] == L'=';
        if (hasValue) {
            ++j;
            while (j < end && IsSpace(text[j]))
                ++j;
            valueStart = j;
            if (j < end && (text[j] == L'"' || text[j] == L'\'')) {
                const size_t close = text.find(text[j], j + 1);
                // A quote that never closes runs the value to the end of the tag.
                i = (close == std::wstring::npos || close >= end) ? end : close + 1;
            } else {
                i = j;
                // An unquoted value runs to the next whitespace.
                while (i < end && !IsSpace(text[i]))
                    ++i;
            }
            valueEnd = i;
        } else {
            valueStart = valueEnd = nameEnd;
        }
        insertAt = i;
        // insertAt has already moved past this attribute, so on a miss it ends after the last one.
        // Names match exactly, with case.
        if (nameEnd - nameStart == name.size() && text.compare(nameStart, name.size(), name) == 0)
            return true;
    }
}

std::wstring CXmlDocument::GetAttribute(const wchar_t* name) const {
    if (main == 0 || nodeCurrent || !name || !*name)
        return std::wstring();
    size_t valueStart = 0, valueEnd = 0, nameEnd = 0, insertAt = 0;
    bool hasValue = false;
    const std::wstring wanted(name);
    if (!FindAttribute(main, wanted, valueStart, valueEnd, nameEnd, hasValue, insertAt))
        return std::wstring();
    // An attribute without a value returns its own name, so <opt checked> gives "checked".
    if (!hasValue)
        return wanted;
    if (valueStart < valueEnd && (text[valueStart] == L'"' || text[valueStart] == L'\'')) {
        ++valueStart;
        // The closing quote is dropped only when it matches the opening one.
        if (valueEnd > valueStart && text[valueEnd - 1] == text[valueStart - 1])
            --valueEnd;
    }
    return Decode(text, valueStart, valueEnd);
}

std::wstring CXmlDocument::GetText() const {
    if (main == 0 || nodeCurrent)
        return std::wstring();
    const ElemPos& element = elements[main];
    // Only elements without child elements have text. Comments and processing instructions inside
    // them are dropped, and CDATA is kept raw.
    if (element.child != 0)
        return std::wstring();
    const size_t from = element.start + element.startTagLen;
    const size_t to = element.start + element.length - element.endTagLen;
    if (to <= from)
        return std::wstring();
    const size_t markup = text.find(L'<', from);
    if (markup == std::wstring::npos || markup >= to)
        return Decode(text, from, to);
    std::wstring out;
    size_t pos = from;
    while (pos < to) {
        const Token token = NextToken(text, pos, to);
        if (token.kind == TOK_UNTERMINATED)
            break;
        if (token.kind == TOK_TEXT) {
            out += Decode(text, pos, token.end);
        } else if (token.kind == TOK_BAD) {
            out.push_back(L'<'); // a stray '<' read as the character it is
        } else if (token.kind == TOK_CDATA) {
            const size_t open = text.find(L'[', pos + 3);
            // For "<![CDATA[x]]>", the '[' at offset 8 makes content start at 9 and run up to
            // "]]>".
            const size_t contentStart = open < token.end - 3 ? open + 1 : pos + 3;
            out.append(text, contentStart, token.end - 3 - contentStart);
        }
        pos = token.end;
    }
    return out;
}

void CXmlDocument::ReplaceText(size_t offset, size_t oldLength, const std::wstring& insert, int grow) {
    // Elements starting at or after the end of the replaced range shift by delta, and grow and
    // each of its ancestors change length by delta. With oldLength 2 and an insert of 1, delta
    // wraps to the largest size_t, and adding it subtracts one. Start tag lengths are not touched
    // here.
    text.replace(offset, oldLength, insert);
    const size_t delta = insert.size() - oldLength; // modular: also right when the text shrinks
    for (size_t pos = 1; pos < elements.size(); ++pos) {
        if (elements[pos].start >= offset + oldLength)
            elements[pos].start += delta;
    }
    for (int pos = grow; pos != 0; pos = elements[pos].parent)
        elements[pos].length += delta;
    elements[0].length = text.size();
}

size_t CXmlDocument::PrepareInsertion() {
    if (nodeCurrent || main != 0) {
        // New markup goes after main or the raw node, past the whitespace that follows it, that
        // is, just before the next content.
        size_t pos = nodeCurrent ? nodeOffset + nodeLength : elements[main].start + elements[main].length;
        while (pos < text.size() && IsSpace(text[pos]))
            ++pos;
        return pos;
    }
    if (parent == 0)
        return text.size();
    if (elements[parent].flags & ELEM_EMPTY) {
        // <name/> becomes <name>, a line break and </name>, ready for content.
        const std::wstring name = ElementName(parent);
        // For <a/> the slash is at start + 2; "/>" becomes ">\r\n</a>", and ReplaceText grows
        // parent and its ancestors.
        const size_t slash = elements[parent].start + elements[parent].startTagLen - 2;
        ReplaceText(slash, 2, L">\r\n</" + name + L">", parent);
        ElemPos& element = elements[parent];
        // "<a/>" has a start tag of 4 characters and "<a>" of 3; the end tag "</a>" is name.size()
        // + 3 long.
        element.startTagLen -= 1;
        element.endTagLen = name.size() + 3;
        element.flags &= ~ELEM_EMPTY;
    }
    const ElemPos& element = elements[parent];
    return element.start + element.length - element.endTagLen;
}

bool CXmlDocument::AddElement(const wchar_t* name, const wchar_t* value) {
    // The new element is given a trailing CRLF. It becomes main, linked after the old main or as
    // the parent's last child.
    if (!IsWritableName(name))
        return false;
    const size_t pos = PrepareInsertion();
    const std::wstring tagName(name);
    ElemPos element;
    element.start = pos;
    element.parent = parent;
    std::wstring markup;
    if (value && *value) {
        markup = L"<" + tagName + L">";
        element.startTagLen = markup.size();
        markup += Encode(value, false) + L"</" + tagName + L">";
        element.endTagLen = tagName.size() + 3;
    } else {
        markup = L"<" + tagName + L"/>";
        element.startTagLen = markup.size();
        element.flags = ELEM_EMPTY;
    }
    element.length = markup.size();
    // Runs before the element is pushed, so ReplaceText does not shift the new element's own
    // start.
    ReplaceText(pos, 0, markup + L"\r\n", parent);

    const int newPos = static_cast<int>(elements.size());
    elements.push_back(element);
    if (main != 0)
        LinkAfter(main, newPos);
    else
        LinkLastChild(parent, newPos);
    main = newPos;
    child = 0;
    nodeCurrent = false;
    return true;
}

bool CXmlDocument::SetAttribute(const wchar_t* name, const wchar_t* value) {
    // The value is always written in double quotes with both quote characters encoded; a null
    // value gives "". An existing value is replaced together with its quotes.
    if (main == 0 || nodeCurrent || !IsWritableName(name))
        return false;
    const std::wstring attributeName(name);
    const std::wstring quoted = L"\"" + Encode(value, true) + L"\"";
    size_t valueStart = 0, valueEnd = 0, nameEnd = 0, insertAt = 0;
    bool hasValue = false;
    const size_t before = text.size();
    if (!FindAttribute(main, attributeName, valueStart, valueEnd, nameEnd, hasValue, insertAt))
        ReplaceText(insertAt, 0, L" " + attributeName + L"=" + quoted, main);
    else if (hasValue)
        ReplaceText(valueStart, valueEnd - valueStart, quoted, main);
    else
        ReplaceText(nameEnd, 0, L"=" + quoted, main);
    // The size difference is modular, so a start tag that shrinks is also handled.
    elements[main].startTagLen += text.size() - before;
    return true;
}

bool CXmlDocument::AddRawNode(const wchar_t* markup) {
    // The markup is not parsed into the index.
    if (!markup || !*markup)
        return false;
    const size_t pos = PrepareInsertion();
    const std::wstring node(markup);
    ReplaceText(pos, 0, node + L"\r\n", parent);
    // Marks the raw node as current, so the next insertion goes after it, and the element getters
    // return empty until FindElement moves on.
    nodeCurrent = true;
    nodeOffset = pos;
    nodeLength = node.size();
    return true;
}
