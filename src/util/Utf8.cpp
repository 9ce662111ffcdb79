/*
 * Converts between UTF-8 bytes and wide text using one decoder and one encoder. The decoder either
 * replaces each byte that is not part of valid UTF-8 with U+FFFD or maps it to a character of its
 * own in U+DC80 to U+DCFF. The encoder turns those mapped characters back into the single bytes
 * they came from. Utf8ToWide and PathToWide differ only in which of the two modes they ask the
 * decoder for.
 */
#include "util/Utf8.h"

#include <cstdint>

namespace {

// The first of the 128 characters that stand for the bytes 0x80 to 0xFF that are not UTF-8.
constexpr uint32_t kEscapedByteBase = 0xDC00;

// Only bytes 0x80 to 0xFF are ever escaped, because every byte below 0x80 decodes as itself. The
// range therefore lies inside the low surrogates, which valid decoding never produces, so escapes
// cannot collide with real text.
bool IsEscapedByte(uint32_t cp) {
    return cp >= kEscapedByteBase + 0x80 && cp <= kEscapedByteBase + 0xFF;
}

// Reads a lead byte, takes the sequence length from its high bits, then checks each continuation
// byte. On any failure only the lead byte is consumed, so later bytes get their own chance:
// "\xC3A" gives one marker for 0xC3 and then 'A'.
std::wstring Decode(const std::string& text, bool escapeInvalid) {
    std::wstring out;
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        unsigned char c = s[i];
        uint32_t cp = 0;
        size_t len = 0;
        if (c < 0x80) {
            cp = c;
            len = 1;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            len = 2;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            len = 3;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            len = 4;
        } else {
            // Lands here for stray continuation bytes 0x80 to 0xBF and for 0xF8 to 0xFF, which
            // start no sequence.
            out.push_back(escapeInvalid ? static_cast<wchar_t>(kEscapedByteBase + c) : L'\xFFFD');
            ++i;
            continue;
        }
        // A sequence cut off by the end of the text fails on its lead byte alone.
        if (i + len > n) {
            out.push_back(escapeInvalid ? static_cast<wchar_t>(kEscapedByteBase + c) : L'\xFFFD');
            ++i;
            continue;
        }
        bool ok = true;
        for (size_t k = 1; k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            // For "\xC3\xA9", cp starts as 0x03 and becomes (0x03 << 6) | 0x29 = 0xE9.
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not characters.
        static const uint32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
        // minimum is indexed by len. "\xC0\x80" decodes to 0, which is below 0x80, so it is
        // rejected as overlong and 0xC0 is escaped.
        if (!ok || cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(escapeInvalid ? static_cast<wchar_t>(kEscapedByteBase + c) : L'\xFFFD');
            ++i;
            continue;
        }
        out.push_back(static_cast<wchar_t>(cp));
        i += len;
    }
    return out;
}

} // namespace

std::wstring Utf8ToWide(const std::string& text) {
    return Decode(text, false);
}

std::wstring PathToWide(const std::string& bytes) {
    return Decode(bytes, true);
}

// Characters outside the escape range pass through unchanged.
std::wstring ReplaceEscapedBytes(const std::wstring& text) {
    std::wstring out = text;
    for (auto& c : out)
        if (IsEscapedByte(static_cast<uint32_t>(c)))
            c = L'\xFFFD';
    return out;
}

// Each wchar_t is taken as one code point and encoded on its own.
std::string WideToUtf8(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t wc : text) {
        auto cp = static_cast<uint32_t>(wc);
        // Tested before the surrogate check below, since escapes lie inside the surrogate range
        // and would otherwise become U+FFFD.
        if (IsEscapedByte(cp)) {
            out.push_back(static_cast<char>(cp - kEscapedByteBase));
            continue;
        }
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            cp = 0xFFFD;
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            // For U+00E9 this writes 0xC0 | 0x03 = 0xC3 and then 0x80 | 0x29 = 0xA9.
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}
