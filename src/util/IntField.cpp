/*
 * Parses a signed decimal integer from a window of wide text, cutting the window off at the text's
 * end and saturating at the int limits when the digits overflow.
 */
#include "util/IntField.h"

#include <climits>

int ReadIntField(const std::wstring& text, size_t offset, size_t count) {
    if (offset >= text.size())
        return 0;
    const size_t end = offset + count < text.size() ? offset + count : text.size();
    size_t i = offset;
    // White space here is the space and tab through carriage return, as isspace counts them in the
    // C locale.
    while (i < end && (text[i] == L' ' || (text[i] >= L'\t' && text[i] <= L'\r')))
        ++i;
    bool negative = false;
    if (i < end && (text[i] == L'+' || text[i] == L'-'))
        negative = text[i++] == L'-';
    long long value = 0;
    for (; i < end && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        value = value * 10 + (text[i] - L'0');
        // Checked after each digit, so value never grows past INT_MAX * 10 + 9 and long long
        // cannot overflow.
        if (value > INT_MAX) // only reachable with a wide field; saturate like strtol
            return negative ? INT_MIN : INT_MAX;
    }
    return static_cast<int>(negative ? -value : value);
}
