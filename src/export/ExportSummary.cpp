/*
 * Collects what one export wrote (a count), what it skipped (name and reason per image) and the
 * first failure, and turns them into one line of text.
 */
#include "export/ExportSummary.h"

namespace {

// At most this many skipped images are named; the rest are counted.
constexpr size_t kNamedSkips = 10;

std::wstring Counted(size_t count, const std::wstring& unit) {
    // Counted(1, L"frame") gives "1 frame"; Counted(3, L"frame") gives "3 frames".
    return std::to_wstring(count) + L" " + unit + (count == 1 ? L"" : L"s");
}

} // namespace

void CExportSummary::Clear() {
    written = 0;
    skipped.clear();
    failure.clear();
}

void CExportSummary::Skip(const std::wstring& name, const std::wstring& reason) {
    skipped.emplace_back(name, reason);
}

void CExportSummary::Fail(const std::wstring& reason) {
    // Only the first failure is kept, so a later "cancelled" does not replace a write error.
    if (failure.empty())
        failure = reason;
}

std::wstring CExportSummary::Describe(const std::wstring& unit) const {
    std::wstring text = Counted(static_cast<size_t>(written), unit) + L" written";
    if (!skipped.empty()) {
        text += L", " + Counted(skipped.size(), L"image") + L" skipped: ";
        for (size_t i = 0; i < skipped.size() && i < kNamedSkips; ++i)
            text += (i ? L", " : L"") + skipped[i].first + L" (" + skipped[i].second + L")";
        // With 13 skipped images, 10 are named and ", and 3 more" follows.
        if (skipped.size() > kNamedSkips)
            text += L", and " + std::to_wstring(skipped.size() - kNamedSkips) + L" more";
    }
    if (!failure.empty())
        text += L"; " + failure;
    return text;
}
