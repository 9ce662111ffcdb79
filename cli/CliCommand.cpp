/*
 * Holds the helpers every sub-command shares: opening a path as the viewer does, printing a
 * failure as one line, and reading option values. Values that are missing, badly formed or
 * repeated raise CUsageError instead of returning a status, so each command's parser can stop at
 * the first bad word.
 */
#include "CliCommand.h"

#include "model/VLImportFactory.h"
#include "util/FileSystem.h"
#include "util/PathUtils.h"
#include "util/Utf8.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

std::shared_ptr<CBaseObject> CliOpenPath(const std::string& path) {
    std::wstring wide = PathToWide(path);
    // The factory scans a path that ends with a separator; a folder named without one is meant the same.
    if (DirectoryExists(wide))
        wide = AddTrailingBackslash(wide);
    return GetImportFactory()->Open(wide);
}

int CliFail(const std::string& message) {
    // Toolkits' texts (OpenCV's assertions, DCMTK's conditions) come over several lines: joined here,
    // every failure is one line.
    std::string line;
    // Set after a line break that follows text, so that the break becomes "; " only if more text
    // comes; breaks at the start or end of the message, or repeated ones, add nothing.
    bool pendingBreak = false;
    // Example: "A\n  B\r\nC" becomes "A; B; C", because the indent after a break is dropped and
    // "\r\n" counts as one break.
    for (const char c : message) {
        if (c == '\n' || c == '\r') {
            pendingBreak = !line.empty();
            continue;
        }
        if (pendingBreak && (c == ' ' || c == '\t'))
            continue;
        if (pendingBreak) {
            // Trailing spaces before a break are trimmed so the separator sits directly after the
            // text.
            while (!line.empty() && line.back() == ' ')
                line.pop_back();
            line += "; ";
            pendingBreak = false;
        }
        line += c;
    }
    std::fprintf(stderr, "velmora-cli: %s\n", line.c_str());
    return 1;
}

std::string CliTakeValue(const std::vector<std::string>& args, size_t& i, const std::string& option) {
    // The option was the last word, so no value follows it.
    if (i + 1 >= args.size())
        throw CUsageError((option.empty() ? args[i] : option) + " needs a value");
    return args[++i];
}

long CliParseInt(const std::string& text, const std::string& option) {
    char* end = nullptr;
    // errno is cleared so that an ERANGE left by an earlier call is not taken for this one. strtol
    // also skips leading whitespace, so " 5" is accepted.
    errno = 0;
    long value = std::strtol(text.c_str(), &end, 10);
    // An empty text leaves end pointing at the terminator and yields 0, so the emptiness check is
    // what refuses it.
    if (text.empty() || *end != '\0' || errno == ERANGE)
        throw CUsageError(option + " takes a whole number, not '" + text + "'");
    return value;
}

double CliParseDouble(const std::string& text, const std::string& option) {
    char* end = nullptr;
    errno = 0;
    double value = std::strtod(text.c_str(), &end);
    // strtod accepts "inf" and "nan", so isfinite refuses them here.
    if (text.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(value))
        throw CUsageError(option + " takes a number, not '" + text + "'");
    return value;
}

void CliOnce(std::vector<std::string>& given, const std::string& option) {
    if (std::find(given.begin(), given.end(), option) != given.end())
        throw CUsageError(option + " is given more than once");
    given.push_back(option);
}

std::string CliPrintable(const std::wstring& text) {
    std::wstring clean = ReplaceEscapedBytes(text);
    for (auto& c : clean) {
        if (c == L'\t' || c == L'\n' || c == L'\r' || c == L'\f' || c == L'\v')
            c = L' ';
        else if (c < 0x20 || (c >= 0x7f && c < 0xa0))
            c = L'?';
    }
    return WideToUtf8(clean);
}
