/*
 * Compares two names character by character, but takes each pair of digit runs as numbers. Leading
 * zeros are skipped, a longer remaining run is the larger number, and runs of equal length compare
 * digit by digit. Other characters compare by a rank that ignores case and puts separators first.
 * Remaining ties are broken by leading zeros and then by plain code-unit order, so different names
 * never compare equal.
 */
#include "util/NaturalCompare.h"

#include <cwctype>

namespace {

bool IsDigit(wchar_t c) {
    return c >= L'0' && c <= L'9';
}

unsigned long Rank(wchar_t c) {
    if (c == L'/' || c == L'\\')
        return 1;
    if (c >= L'A' && c <= L'Z')
        return static_cast<unsigned long>(c - L'A' + L'a');
    if (static_cast<unsigned long>(c) < 0x80)
        return static_cast<unsigned long>(c);
    return static_cast<unsigned long>(std::towlower(static_cast<wint_t>(c)));
}

} // namespace

int CompareNatural(const std::wstring& a, const std::wstring& b) {
    const size_t na = a.size(), nb = b.size();
    size_t i = 0, j = 0;
    int zerosTie = 0; // the first difference in leading zeros, decided only when all else is equal
    while (i < na && j < nb) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            size_t zi = i, zj = j;
            while (i < na && a[i] == L'0')
                ++i;
            while (j < nb && b[j] == L'0')
                ++j;
            const size_t zerosA = i - zi, zerosB = j - zj;
            size_t ea = i, eb = j;
            while (ea < na && IsDigit(a[ea]))
                ++ea;
            while (eb < nb && IsDigit(b[eb]))
                ++eb;
            // With leading zeros removed, the longer digit run is the larger number: "a10" comes
            // after "a9".
            if (ea - i != eb - j)
                return ea - i < eb - j ? -1 : 1;
            for (; i < ea; ++i, ++j)
                if (a[i] != b[j])
                    return a[i] < b[j] ? -1 : 1;
            // Only the first difference in zero count is kept: "a01" and "a1" stay apart, with
            // fewer zeros first.
            if (zerosTie == 0 && zerosA != zerosB)
                zerosTie = zerosA < zerosB ? -1 : 1;
            continue;
        }
        const unsigned long ra = Rank(a[i]), rb = Rank(b[j]);
        if (ra != rb)
            return ra < rb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < na || j < nb)
        return i < na ? 1 : -1;
    if (zerosTie != 0)
        return zerosTie;
    // Names equal in rank and value yet different, such as "A" and "a", fall back to code-unit
    // order.
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}
