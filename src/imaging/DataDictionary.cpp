#include "imaging/DataDictionary.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdict.h>
#include <dcmtk/dcmdata/dcdicent.h>
#include <dcmtk/dcmdata/dcvr.h>

#include "util/RegularFile.h"

namespace {

// DCMTK reads a line in pieces of this many characters; a longer line is left to it.
const size_t kLongestLine = DCM_MAXDICTLINESIZE - 1;
// The standard's dictionary is about 400 KB; anything far larger is left to DCMTK's line-by-line reading.
const uint64_t kLargestFile = 64 << 20;
// DCMTK copies a private creator into a buffer of 64 characters.
const size_t kLongestCreator = 63;
const char kDefaultVersion[] = "DICOM";

// Whitespace as isspace() has it in the C locale.
bool IsSpace(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// A character our grammar takes in a field: printable, no space.
bool IsFieldCharacter(unsigned char c) {
    return c > ' ' && c < 0x7f;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// One to four hexadecimal digits.
bool ParseHex(const char*& p, const char* end, Uint16& value) {
    unsigned result = 0;
    int digits = 0;
    for (int digit; p < end && (digit = HexDigit(*p)) >= 0; ++p, ++digits)
        result = result * 16 + unsigned(digit);
    if (digits == 0 || digits > 4)
        return false;
    value = Uint16(result);
    return true;
}

DcmDictRangeRestriction Restriction(char letter) {
    switch (letter) {
    case 'o':
    case 'O':
        return DcmDictRange_Odd;
    case 'e':
    case 'E':
        return DcmDictRange_Even;
    default:
        return DcmDictRange_Unspecified;
    }
}

bool IsRestrictor(char c) {
    return c != '\0' && std::strchr("oOeEuU", c) != nullptr;
}

// A group or element: "0010"; "6000-60ff" (every even value from one to the other); "6001-o-60ff" (odd),
// "6000-e-60ff" (even), "0000-u-ffff" (any).
bool ParseTagPart(const char*& p, const char* end, Uint16& low, Uint16& high, DcmDictRangeRestriction& restriction) {
    if (!ParseHex(p, end, low))
        return false;
    if (p == end || *p != '-') {
        high = low;
        restriction = DcmDictRange_Unspecified;
        return true;
    }
    if (end - p > 2 && IsRestrictor(p[1]) && p[2] == '-') {
        restriction = Restriction(p[1]);
        p += 3;
    } else {
        restriction = DcmDictRange_Even;
        p += 1;
    }
    return ParseHex(p, end, high);
}

struct CTagField {
    Uint16 group = 0, upperGroup = 0, element = 0, upperElement = 0;
    DcmDictRangeRestriction groupRestriction = DcmDictRange_Unspecified;
    DcmDictRangeRestriction elementRestriction = DcmDictRange_Unspecified;
    const char* creator = nullptr;
};

// "(gggg,eeee)" or "(gggg,\"CREATOR\",ee)", either part maybe a range. The creator's closing quote
// becomes its terminating zero.
bool ParseTag(char* begin, const char* end, CTagField& tag) {
    const char* p = begin;
    if (p == end || *p++ != '(' || !ParseTagPart(p, end, tag.group, tag.upperGroup, tag.groupRestriction) ||
        p == end || *p++ != ',')
        return false;
    const char* creator = nullptr;
    const char* closingQuote = nullptr;
    if (p < end && *p == '"') {
        creator = ++p;
        while (p < end && *p != '"') {
            if (static_cast<unsigned char>(*p) < ' ' || static_cast<unsigned char>(*p) >= 0x7f)
                return false;
            ++p;
        }
        if (p == end || p == creator || size_t(p - creator) > kLongestCreator)
            return false;
        closingQuote = p;
        if (++p == end || *p++ != ',')
            return false;
    }
    if (!ParseTagPart(p, end, tag.element, tag.upperElement, tag.elementRestriction) || p == end || *p++ != ')' ||
        p != end)
        return false;
    if (closingQuote) {
        begin[closingQuote - begin] = '\0';
        tag.creator = creator;
    }
    return true;
}

bool ParseCount(const char*& p, const char* end, int& value) {
    int digits = 0;
    value = 0;
    for (; p < end && *p >= '0' && *p <= '9' && digits < 9; ++p, ++digits)
        value = value * 10 + (*p - '0');
    return digits > 0 && (p == end || *p < '0' || *p > '9');
}

bool IsVariable(char c) {
    return c == 'n' || c == 'N';
}

// "1", "1-3", "1-n", "2-2n" (as "2-n"), "3n" (as "3-n"), "n" (as "1-n").
bool ParseVm(const char* p, const char* end, int& vmMin, int& vmMax) {
    if (end - p == 1 && IsVariable(*p)) {
        vmMin = 1;
        vmMax = DcmVariableVM;
        return true;
    }
    if (!ParseCount(p, end, vmMin))
        return false;
    if (p == end) {
        vmMax = vmMin;
        return true;
    }
    if (IsVariable(*p)) {
        vmMax = DcmVariableVM;
        return p + 1 == end;
    }
    if (*p++ != '-' || p == end)
        return false;
    if (IsVariable(*p)) {
        vmMax = DcmVariableVM;
        return p + 1 == end;
    }
    if (!ParseCount(p, end, vmMax))
        return false;
    if (p == end)
        return true;
    vmMax = DcmVariableVM;
    return IsVariable(*p) && p + 1 == end;
}

// The value representations by their names in the files, as DCMTK's own lookup finds them.
DcmEVR LookUpVr(const char* name, std::map<std::string, DcmEVR>& known) {
    const auto found = known.find(name);
    if (found != known.end())
        return found->second;
    const DcmEVR vr = DcmVR(name).getEVR();
    known.emplace(name, vr);
    return vr;
}

bool IsBlankOrComment(const char* p, const char* end) {
    while (p < end && IsSpace(static_cast<unsigned char>(*p)))
        ++p;
    return p == end || *p == '#';
}

// One line without its trailing whitespace: "TAG\tVR\tNAME\tVM[\tVERSION]". Each field becomes a string of
// its own in place.
bool ParseLine(char* begin, char* end, std::map<std::string, DcmEVR>& vrs, DcmDictEntry*& entry) {
    char* fields[6];
    char* fieldEnds[6];
    int count = 0;
    for (char* p = begin;;) {
        char* fieldEnd = p;
        while (fieldEnd < end && *fieldEnd != '\t')
            ++fieldEnd;
        if (count == 6)
            return false;
        fields[count] = p;
        fieldEnds[count++] = fieldEnd;
        if (fieldEnd == end)
            break;
        p = fieldEnd + 1;
    }
    if (count != 4 && count != 5)
        return false;
    // DCMTK drops every space within the other fields ("End NumberForBaseline" is "EndNumberForBaseline").
    for (int i = 1; i < count; ++i) {
        char* kept = fields[i];
        for (const char* p = fields[i]; p < fieldEnds[i]; ++p) {
            const unsigned char c = static_cast<unsigned char>(*p);
            if (IsFieldCharacter(c))
                *kept++ = *p;
            else if (!IsSpace(c))
                return false;
        }
        if (kept == fields[i])
            return false;
        fieldEnds[i] = kept;
        *kept = '\0';
    }
    int vmMin = 0, vmMax = 0;
    if (!ParseVm(fields[3], fieldEnds[3], vmMin, vmMax))
        return false;
    const DcmEVR vr = LookUpVr(fields[1], vrs);
    if (vr == EVR_UNKNOWN)
        return false;
    CTagField tag;
    if (!ParseTag(fields[0], fieldEnds[0], tag))
        return false;
    const char* version = count == 5 ? fields[4] : kDefaultVersion;
    entry = new DcmDictEntry(tag.group, tag.element, tag.upperGroup, tag.upperElement, DcmVR(vr), fields[2], vmMin,
                             vmMax, version, OFFalse, tag.creator);
    entry->setGroupRangeRestriction(tag.groupRestriction);
    entry->setElementRangeRestriction(tag.elementRestriction);
    return true;
}

// Parses the whole text into entries; false at the first line outside the grammar.
bool ParseDictionary(char* text, size_t length, std::vector<DcmDictEntry*>& entries) {
    std::map<std::string, DcmEVR> vrs;
    char* const end = text + length;
    for (char* line = text; line < end;) {
        char* lineEnd = static_cast<char*>(std::memchr(line, '\n', size_t(end - line)));
        if (!lineEnd)
            lineEnd = end;
        char* next = lineEnd < end ? lineEnd + 1 : end;
        if (size_t(lineEnd - line) >= kLongestLine)
            return false;
        while (lineEnd > line && IsSpace(static_cast<unsigned char>(lineEnd[-1])))
            --lineEnd;
        if (!IsBlankOrComment(line, lineEnd)) {
            DcmDictEntry* entry = nullptr;
            if (!ParseLine(line, lineEnd, vrs, entry))
                return false;
            entries.push_back(entry);
        }
        line = next;
    }
    return true;
}

// The whole file, or nothing when it cannot be read or holds a zero byte.
std::unique_ptr<std::string> ReadText(const char* path) {
    CRegularFile file(path);
    auto text = std::make_unique<std::string>();
    if (!file.IsOpen() || file.GetSize() > kLargestFile || file.ReadAll(*text) != 0 ||
        text->find('\0') != std::string::npos)
        return nullptr;
    return text;
}

} // namespace

std::vector<std::string> DefaultDataDictionaryPaths() {
    std::vector<std::string> paths;
    const std::string list = DCM_DICT_DEFAULT_PATH;
    for (size_t start = 0; start <= list.size();) {
        size_t separator = list.find(ENVIRONMENT_PATH_SEPARATOR, start);
        if (separator == std::string::npos)
            separator = list.size();
        if (separator > start)
            paths.push_back(list.substr(start, separator - start));
        start = separator + 1;
    }
    return paths;
}

DictionaryFileLoad LoadDataDictionaryFile(DcmDataDictionary& dictionary, const char* path) {
    std::unique_ptr<std::string> text = ReadText(path);
    std::vector<DcmDictEntry*> entries;
    if (!text || !ParseDictionary(text->data(), text->size(), entries)) {
        for (DcmDictEntry* entry : entries)
            delete entry;
        return dictionary.loadDictionary(path) ? DictionaryFileLoad::ByDcmtk : DictionaryFileLoad::FailedInDcmtk;
    }
    for (DcmDictEntry* entry : entries)
        dictionary.addEntry(entry);
    // The entries' names, versions and creators point into the text.
    text.release();
    return DictionaryFileLoad::Parsed;
}

void LoadDataDictionary() {
    static std::once_flag once;
    std::call_once(once, [] {
        const char* own = std::getenv(DCM_DICT_ENVIRONMENT_VARIABLE);
        if (own && *own)
            return;
        const bool wasSet = own != nullptr;
        ::setenv(DCM_DICT_ENVIRONMENT_VARIABLE, "/dev/null", 1);
        DcmDataDictionary& dictionary = dcmDataDict.wrlock();
        if (wasSet)
            ::setenv(DCM_DICT_ENVIRONMENT_VARIABLE, "", 1);
        else
            ::unsetenv(DCM_DICT_ENVIRONMENT_VARIABLE);
        // A dictionary with entries was loaded by a use before this call, and is left as it is. Where
        // even the empty file failed, DCMTK loads the default files itself.
        if (dictionary.numberOfEntries() == 0) {
            const bool fromEmptyFile = dictionary.isDictionaryLoaded();
            for (const std::string& path : DefaultDataDictionaryPaths()) {
                if (fromEmptyFile)
                    LoadDataDictionaryFile(dictionary, path.c_str());
                else
                    dictionary.loadDictionary(path.c_str(), OFFalse);
            }
        }
        dcmDataDict.wrunlock();
    });
}
