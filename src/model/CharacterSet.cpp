#include "model/CharacterSet.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iconv.h>
#include <string>
#include <unordered_map>

#include <dcmtk/dcmdata/dcbytstr.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcelem.h>
#include <dcmtk/dcmdata/dcitem.h>

#include "model/CodePageObject.h"

namespace {

struct CodePageCharset {
    int codePage;
    const char* decoding;
    const char* encoding;
};

// The stand-ins of the Windows code pages. 5022x decode through our own ISO 2022 reader, which hands each
// JIS X 0208 / 0212 character to the EUC-JP converter.
const CodePageCharset codePageCharsets[] = {
    {20127, "ASCII", "ASCII"},
    {28591, "ISO-8859-1", "ISO-8859-1"},
    {28592, "ISO-8859-2", "ISO-8859-2"},
    {28593, "ISO-8859-3", "ISO-8859-3"},
    {28594, "ISO-8859-4", "ISO-8859-4"},
    {28595, "ISO-8859-5", "ISO-8859-5"},
    {28596, "ISO-8859-6", "ISO-8859-6"},
    {28597, "ISO-8859-7", "ISO-8859-7"},
    {28598, "ISO-8859-8", "ISO-8859-8"},
    {28599, "ISO-8859-9", "ISO-8859-9"},
    {28603, "ISO-8859-13", "ISO-8859-13"},
    {28605, "ISO-8859-15", "ISO-8859-15"},
    {50220, "EUC-JP", "ISO-2022-JP"},
    {50221, "EUC-JP", "ISO-2022-JP"},
    {50222, "EUC-JP", "ISO-2022-JP"},
    {20932, "EUC-JP", "EUC-JP"},
    {932, "CP932", "CP932"},
    {874, "CP874", "CP874"},
    {65001, "UTF-8", "UTF-8"},
    {54936, "GB18030", "GB18030"},
    {936, "GBK", "GBK"},
    {950, "BIG5", "BIG5"},
    {949, "CP949", "CP949"},
    {51949, "EUC-KR", "EUC-KR"},
    {437, "CP437", "CP437"},
    {850, "CP850", "CP850"},
    {866, "CP866", "CP866"},
    {1250, "CP1250", "CP1250"},
    {1251, "CP1251", "CP1251"},
    {1252, "CP1252", "CP1252"},
    {1253, "CP1253", "CP1253"},
    {1254, "CP1254", "CP1254"},
    {1256, "CP1256", "CP1256"},
    {1257, "CP1257", "CP1257"},
    {20866, "KOI8-R", "KOI8-R"},
    {21866, "KOI8-U", "KOI8-U"},
};

const char wideCharset[] = "WCHAR_T";

bool IsIso2022Japanese(int codePage) {
    return codePage >= 50220 && codePage <= 50222;
}

int ResolveCodePage(int codePage) {
    return codePage == CP_ACP ? CP_UTF8 : codePage;
}

// Code pages whose bytes below 0x80 are the ASCII characters of the same codes: US-ASCII, UTF-8 and
// ISO 8859 (most DICOM text, and every date, time and number).
bool KeepsAscii(int codePage) {
    return codePage == 20127 || codePage == CP_UTF8 || (codePage >= 28591 && codePage <= 28599) ||
           codePage == 28603 || codePage == 28605;
}

bool IsAscii(const char* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (static_cast<unsigned char>(bytes[i]) >= 0x80)
            return false;
    return true;
}

// Open converters, kept per thread because an iconv descriptor carries state. Opening one costs far more
// than a conversion, and the tags listing converts thousands of values.
class CConverterCache {
public:
    ~CConverterCache() {
        for (auto& entry : converters)
            if (entry.second != invalid())
                iconv_close(entry.second);
    }

    // The converter for `codePage`, reset to its initial state; invalid() when there is none.
    iconv_t Get(int codePage, bool encoding) {
        const int key = codePage * 2 + (encoding ? 1 : 0);
        auto found = converters.find(key);
        iconv_t cd;
        if (found != converters.end()) {
            cd = found->second;
        } else {
            const char* charset = GetCodePageCharset(codePage, encoding);
            cd = charset ? (encoding ? iconv_open(charset, wideCharset) : iconv_open(wideCharset, charset))
                         : invalid();
            converters.emplace(key, cd);
        }
        if (cd != invalid())
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        return cd;
    }

    static iconv_t invalid() { return reinterpret_cast<iconv_t>(-1); }

private:
    std::unordered_map<int, iconv_t> converters;
};

CConverterCache& Converters() {
    thread_local CConverterCache cache;
    return cache;
}

// Decodes `n` bytes, appending to `out`; a byte that starts no character becomes '?' and decoding goes on
// with the next byte. False when the output would not fit in `capacity` characters.
bool Decode(iconv_t cd, const char* bytes, size_t n, size_t capacity, std::wstring& out) {
    const size_t start = out.size();
    out.resize(start + capacity);
    char* in = const_cast<char*>(bytes);
    size_t inLeft = n;
    char* outPtr = reinterpret_cast<char*>(&out[start]);
    size_t outLeft = capacity * sizeof(wchar_t);
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1))
            break;
        if (errno == E2BIG || outLeft < sizeof(wchar_t))
            return false;
        const wchar_t question = L'?';
        std::memcpy(outPtr, &question, sizeof question);
        outPtr += sizeof(wchar_t);
        outLeft -= sizeof(wchar_t);
        ++in;
        --inLeft;
    }
    out.resize(start + capacity - outLeft / sizeof(wchar_t));
    // glibc's UTF-8 reader lets values past U+10FFFF through; they are no characters.
    for (size_t i = start; i < out.size(); ++i) {
        const auto value = static_cast<unsigned long>(static_cast<uint32_t>(out[i]));
        if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            out[i] = L'?';
    }
    return true;
}

// One character of a double-byte set through the EUC-JP converter, or '?' when it has none.
wchar_t DecodeJisCharacter(iconv_t euc, const unsigned char* eucBytes, size_t length) {
    iconv(euc, nullptr, nullptr, nullptr, nullptr);
    wchar_t result[2] = {L'?', 0};
    char* in = reinterpret_cast<char*>(const_cast<unsigned char*>(eucBytes));
    size_t inLeft = length;
    char* outPtr = reinterpret_cast<char*>(result);
    size_t outLeft = sizeof result;
    if (iconv(euc, &in, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || inLeft != 0 ||
        outLeft != sizeof(wchar_t))
        return L'?';
    return result[0];
}

enum class JisSet { Ascii, Katakana, Jis0208, Jis0212 };

struct JisEscape {
    const char* sequence;
    bool changesG0;
    JisSet set;
};

// Designations of the Japanese DICOM character sets. JIS X 0201 Romaji is read as ASCII so that the
// value separator stays a backslash; ESC ) I (katakana to G1) and ESC & @ need no state change because
// G1 and the upper half are always katakana here.
const JisEscape jisEscapes[] = {
    {"\x1b(B", true, JisSet::Ascii},    {"\x1b(J", true, JisSet::Ascii},
    {"\x1b(I", true, JisSet::Katakana}, {"\x1b$@", true, JisSet::Jis0208},
    {"\x1b$B", true, JisSet::Jis0208},  {"\x1b$(@", true, JisSet::Jis0208},
    {"\x1b$(B", true, JisSet::Jis0208}, {"\x1b$(D", true, JisSet::Jis0212},
    {"\x1b)I", false, JisSet::Ascii},   {"\x1b&@", false, JisSet::Ascii},
};

wchar_t HalfWidthKatakana(unsigned char jisCode) {
    return static_cast<wchar_t>(0xFF61 + (jisCode - 0x21));
}

// ISO 2022 Japanese as DICOM writes it: escape sequences switching G0 between ASCII, JIS X 0201 katakana,
// JIS X 0208 and JIS X 0212, SO/SI, and katakana as single bytes A1-DF. Every byte that fits nowhere
// becomes '?', so each character still comes from at least one byte.
std::wstring DecodeIso2022Japanese(const unsigned char* s, size_t n) {
    std::wstring out;
    out.reserve(n);
    iconv_t euc = Converters().Get(50222, false);
    if (euc == CConverterCache::invalid())
        return out;
    JisSet g0 = JisSet::Ascii;
    bool shifted = false;
    size_t i = 0;
    while (i < n) {
        const unsigned char b = s[i];
        if (b == 0x1b) {
            const JisEscape* match = nullptr;
            for (const auto& escape : jisEscapes) {
                const size_t length = std::strlen(escape.sequence);
                if (n - i >= length && std::memcmp(s + i, escape.sequence, length) == 0) {
                    match = &escape;
                    break;
                }
            }
            if (!match) {
                out.push_back(L'?');
                ++i;
                continue;
            }
            if (match->changesG0)
                g0 = match->set;
            i += std::strlen(match->sequence);
        } else if (b == 0x0e || b == 0x0f) {
            shifted = b == 0x0e;
            ++i;
        } else if (b >= 0xa1 && b <= 0xdf) {
            out.push_back(HalfWidthKatakana(static_cast<unsigned char>(b - 0x80)));
            ++i;
        } else if (b >= 0x80) {
            out.push_back(L'?');
            ++i;
        } else if (b <= 0x20 || b == 0x7f) {
            out.push_back(b);
            ++i;
        } else if (shifted || g0 == JisSet::Katakana) {
            out.push_back(b <= 0x5f ? HalfWidthKatakana(b) : L'?');
            ++i;
        } else if (g0 == JisSet::Jis0208 || g0 == JisSet::Jis0212) {
            if (i + 1 < n && s[i + 1] >= 0x21 && s[i + 1] <= 0x7e) {
                unsigned char eucBytes[3];
                size_t length = 0;
                if (g0 == JisSet::Jis0212)
                    eucBytes[length++] = 0x8f;
                eucBytes[length++] = static_cast<unsigned char>(b | 0x80);
                eucBytes[length++] = static_cast<unsigned char>(s[i + 1] | 0x80);
                out.push_back(DecodeJisCharacter(euc, eucBytes, length));
                i += 2;
            } else {
                out.push_back(L'?');
                ++i;
            }
        } else {
            out.push_back(b);
            ++i;
        }
    }
    return out;
}

bool CarriesNationalText(DcmEVR vr) {
    return vr == EVR_LO || vr == EVR_LT || vr == EVR_PN || vr == EVR_SH || vr == EVR_ST || vr == EVR_UT;
}

const std::unordered_map<std::string, int>& CharacterSetTable() {
    static const std::unordered_map<std::string, int> table = {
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
    return table;
}

} // namespace

const char* GetCodePageCharset(int codePage, bool encoding) {
    for (const auto& entry : codePageCharsets)
        if (entry.codePage == codePage)
            return encoding ? entry.encoding : entry.decoding;
    return nullptr;
}

const std::vector<int>& GetKnownCodePages() {
    static const std::vector<int> codePages = [] {
        std::vector<int> list;
        for (const auto& entry : codePageCharsets)
            list.push_back(entry.codePage);
        return list;
    }();
    return codePages;
}

bool IsCodePageInstalled(int codePage) {
    // The list cannot change while the program runs, so it is enumerated once.
    static const std::vector<int> installedCodePages = rec::code_page::installed().GetCodePages();
    return std::find(installedCodePages.begin(), installedCodePages.end(), codePage) !=
           installedCodePages.end();
}

std::wstring ToWide(const char* bytes, size_t maxLength, int codePage) {
    if (!bytes)
        return {};
    const size_t n = strnlen(bytes, maxLength);
    if (n == 0)
        return {};
    codePage = ResolveCodePage(codePage);
    if (IsIso2022Japanese(codePage))
        return DecodeIso2022Japanese(reinterpret_cast<const unsigned char*>(bytes), n);
    if (KeepsAscii(codePage) && IsAscii(bytes, n))
        return std::wstring(bytes, bytes + n); // what the converter would give, without it
    iconv_t cd = Converters().Get(codePage, false);
    if (cd == CConverterCache::invalid())
        return {};
    std::wstring out;
    if (!Decode(cd, bytes, n, n, out))
        return {};
    return out;
}

std::wstring ToWide(const std::string& bytes, int codePage) {
    return ToWide(bytes.data(), bytes.size(), codePage);
}

std::string ToNarrow(const wchar_t* text, size_t maxLength, int codePage) {
    if (!text)
        return {};
    const size_t n = wcsnlen(text, maxLength);
    if (n == 0)
        return {};
    iconv_t cd = Converters().Get(ResolveCodePage(codePage), true);
    if (cd == CConverterCache::invalid())
        return {};

    std::string out(n * 2 + 8, '\0');
    size_t used = 0;
    char* in = reinterpret_cast<char*>(const_cast<wchar_t*>(text));
    size_t inLeft = n * sizeof(wchar_t);
    // A character the code page lacks becomes '?', written through the converter so that a stateful one
    // shifts back to ASCII first.
    wchar_t question = L'?';
    bool replacing = false;
    bool flushing = false;
    for (;;) {
        char* outPtr = &out[used];
        size_t outLeft = out.size() - used;
        size_t result;
        char* questionPtr = reinterpret_cast<char*>(&question);
        size_t questionLeft = sizeof question;
        if (flushing)
            result = iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
        else if (replacing)
            result = iconv(cd, &questionPtr, &questionLeft, &outPtr, &outLeft);
        else
            result = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        used = out.size() - outLeft;
        if (result == static_cast<size_t>(-1) && errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        if (flushing)
            break;
        if (replacing) {
            replacing = false;
            if (result == static_cast<size_t>(-1))
                return {};
            continue;
        }
        if (result == static_cast<size_t>(-1)) {
            in += sizeof(wchar_t);
            inLeft -= std::min(inLeft, sizeof(wchar_t));
            replacing = true;
            continue;
        }
        flushing = true;
    }
    out.resize(used);
    return out;
}

std::string ToNarrow(const std::wstring& text, int codePage) {
    return ToNarrow(text.data(), text.size(), codePage);
}

int GetItemCodePage(DcmItem* item) {
    const int usAscii = 20127;
    DcmElement* element = nullptr;
    if (!item || item->findAndGetElement(DCM_SpecificCharacterSet, element, OFFalse).bad() || !element ||
        element->getLength() == 0)
        return usAscii;
    OFString term;
    element->getOFString(term, 0, OFTrue);
    if (term.empty())
        element->getOFString(term, 1, OFTrue);
    if (term.empty())
        return usAscii;
    const auto& table = CharacterSetTable();
    auto found = table.find(std::string(term.c_str(), term.length()));
    return found == table.end() ? 0 : found->second;
}

namespace {

bool IsPadding(char c) {
    return c == ' ' || c == '\0';
}

// The string's values joined by '\\', each without its padding, in one pass: DCMTK's normalising
// getOFStringArray finds each value from the start of the string, quadratic in the number of values.
OFString NormalizedStringValue(const char* raw, Uint32 length, DcmEVR vr) {
    std::string text;
    text.reserve(length);
    const bool singleValued = vr == EVR_LT || vr == EVR_ST || vr == EVR_UT || vr == EVR_UR;
    if (singleValued) {
        size_t end = length;
        while (end > 0 && IsPadding(raw[end - 1]))
            --end;
        text.assign(raw, end);
    } else {
        size_t start = 0;
        for (size_t i = 0; i <= length; ++i) {
            if (i < length && raw[i] != '\\')
                continue;
            size_t first = start, last = i;
            while (first < last && IsPadding(raw[first]))
                ++first;
            while (last > first && IsPadding(raw[last - 1]))
                --last;
            if (start > 0)
                text += '\\';
            text.append(raw + first, last - first);
            start = i + 1;
        }
    }
    return OFString(text.data(), text.size());
}

} // namespace

std::wstring GetElementText(DcmElement* element, int codePage) {
    if (!element)
        return {};
    OFString value;
    if (auto* string = dynamic_cast<DcmByteString*>(element)) {
        char* raw = nullptr;
        Uint32 length = 0;
        if (string->getString(raw, length).bad())
            return {};
        if (raw)
            value = NormalizedStringValue(raw, length, element->ident());
    } else if (element->getOFStringArray(value, OFTrue).bad()) {
        return {};
    }
    if (!CarriesNationalText(element->ident()))
        return ToWide(value.c_str(), value.length(), CP_ACP);
    if (!IsCodePageInstalled(codePage))
        return std::wstring(value.length(), L'?');
    return ToWide(value.c_str(), value.length(), codePage);
}

std::wstring GetElementText(DcmItem* item, const DcmTagKey& tag) {
    DcmElement* element = nullptr;
    if (!item || item->findAndGetElement(tag, element, OFFalse).bad() || !element)
        return {};
    if (!CarriesNationalText(element->ident()))
        return GetElementText(element, CP_ACP);
    return GetElementText(element, GetItemCodePage(item));
}
