#pragma once

#include <string>
#include <utility>
#include <vector>

// What one export wrote and what it skipped, with the reasons, for the message at its end.
class CExportSummary {
public:
    void Clear();
    void CountWritten() { ++written; }
    // An image (by name) that contributed nothing, and why ("no pixel data", "format refused", ...).
    void Skip(const std::wstring& name, const std::wstring& reason);
    // A failure that stopped the whole export (the file or folder could not be made).
    void Fail(const std::wstring& reason);

    int GetWritten() const { return written; }
    size_t GetSkippedCount() const { return skipped.size(); }
    const std::vector<std::pair<std::wstring, std::wstring>>& GetSkipped() const { return skipped; }
    // Everything was written: something was, nothing was skipped, nothing failed.
    bool IsComplete() const { return written > 0 && skipped.empty() && failure.empty(); }
    // "3 pictures written, 1 image skipped: IM0002 (no pixel data)"; `unit` names what was written
    // ("picture", "frame").
    std::wstring Describe(const std::wstring& unit) const;

private:
    int written = 0;
    std::vector<std::pair<std::wstring, std::wstring>> skipped;
    std::wstring failure;
};
