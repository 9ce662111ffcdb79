#pragma once

#include <cstddef>
#include <string>
#include <vector>

class DcmElement;
class DcmItem;
class DcmTagKey;

// Windows code page numbers as DICOM character sets name them; each is converted through iconv.
// CP_ACP, the "ANSI" code page of attributes that carry no national text, is UTF-8 on this platform.
#ifndef CP_ACP
constexpr int CP_ACP = 0;
#endif
#ifndef CP_UTF8
constexpr int CP_UTF8 = 65001;
#endif

// The text of element `tag` of `item` (not searched in sequences) as wide text: LO, LT, PN, SH, ST and UT
// under the item's Specific Character Set, every other value representation with CP_ACP. Empty when the
// element is absent; one '?' per byte when the character set is unknown or its converter is missing.
std::wstring GetElementText(DcmItem* item, const DcmTagKey& tag);

// The same conversion for an element already at hand, with `codePage` standing for the character set of
// the item that holds it. Null gives empty text.
std::wstring GetElementText(DcmElement* element, int codePage);

// The code page of the national text of `item`: from the first non-empty of the first two values of its
// own (0008,0005); 20127 (US-ASCII) without one; 0 for a term that is not known.
int GetItemCodePage(DcmItem* item);

// Whether text in `codePage` can be converted here. Never true for 0 (CP_ACP, unknown terms).
bool IsCodePageInstalled(int codePage);

// Converts at most `maxLength` bytes, stopping at a zero byte. Bytes the code page cannot decode become
// '?'; the result never has more characters than the input has bytes, and an unknown code page gives
// empty text.
std::wstring ToWide(const char* bytes, size_t maxLength, int codePage);
std::wstring ToWide(const std::string& bytes, int codePage);

// The reverse: at most `maxLength` characters, stopping at a zero character. Characters the code page
// cannot represent become '?'; an unknown code page gives an empty string.
std::string ToNarrow(const wchar_t* text, size_t maxLength, int codePage);
std::string ToNarrow(const std::wstring& text, int codePage);

// The iconv character set that stands in for a Windows code page when decoding (or, with `encoding`,
// when encoding), or null when none does. CP_ACP has none: it is resolved to CP_UTF8 by the converters.
const char* GetCodePageCharset(int codePage, bool encoding = false);

// Every code page number that has an iconv stand-in, installed or not.
const std::vector<int>& GetKnownCodePages();
