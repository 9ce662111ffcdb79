#include "model/DicomNestingCheck.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include <dcmtk/dcmdata/dctag.h>

namespace {

constexpr uint32_t kUndefinedLength = 0xFFFFFFFF;
constexpr uint64_t kNoEnd = ~uint64_t(0);

// Reads the file through a small window, so that walking element headers costs few system calls. The
// bytes the caller has already read from the start of the file are taken from its buffer.
class CByteWindow {
public:
    CByteWindow(int fd, uint64_t size, const void* head, size_t headBytes)
        : fd(fd), size(size), head(static_cast<const unsigned char*>(head)), headBytes(head ? headBytes : 0) {
    }

    uint64_t GetSize() const { return size; }

    bool Read(uint64_t position, void* out, size_t count) {
        if (position > size || count > size - position)
            return false;
        if (position + count <= headBytes) {
            std::memcpy(out, head + position, count);
            return true;
        }
        if (position < start || position + count > start + filled) {
            if (!Fill(position, count))
                return false;
            if (position + count > start + filled)
                return false;
        }
        std::memcpy(out, buffer.get() + (position - start), count);
        return true;
    }

private:
    // A header usually ends within the first few kilobytes: the window starts small and grows
    // with each refill, so a folder scan copies little of each file.
    static constexpr size_t kFirstWindow = 4096;
    static constexpr size_t kMaxWindow = 65536;

    bool Fill(uint64_t position, size_t count) {
        start = position;
        filled = 0;
        const size_t wanted = std::min(kMaxWindow, std::max(window, count));
        window = std::min(kMaxWindow, window * 2);
        if (capacity < wanted) {
            buffer.reset(new unsigned char[wanted]);
            capacity = wanted;
        }
        while (filled < wanted) {
            const ssize_t n =
                ::pread(fd, buffer.get() + filled, wanted - filled, static_cast<off_t>(position + filled));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            filled += static_cast<size_t>(n);
        }
        return filled > 0;
    }

    int fd;
    uint64_t size;
    const unsigned char* head;
    size_t headBytes;
    std::unique_ptr<unsigned char[]> buffer; // not cleared: only what was read is used
    size_t capacity = 0;
    size_t window = kFirstWindow;
    uint64_t start = 0;
    size_t filled = 0;
};

struct CSyntax {
    bool explicitVR = true;
    bool bigEndian = false;
};

uint16_t Get16(const unsigned char* p, bool bigEndian) {
    return bigEndian ? uint16_t((p[0] << 8) | p[1]) : uint16_t(p[0] | (p[1] << 8));
}

uint32_t Get32(const unsigned char* p, bool bigEndian) {
    return bigEndian
               ? (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]
               : uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

bool IsVRLetter(unsigned char c) {
    return c >= 'A' && c <= 'Z';
}

// Explicit VRs whose length takes four bytes after two reserved ones.
bool HasLongLength(const char vr[2]) {
    static const char* const names[] = {"OB", "OD", "OF", "OL", "OV", "OW", "SQ",
                                        "SV", "UC", "UN", "UR", "UT", "UV"};
    for (const char* name : names)
        if (vr[0] == name[0] && vr[1] == name[1])
            return true;
    return false;
}

// One open container of the walk: a sequence, an item, or the fragments of encapsulated pixels.
struct CLevel {
    enum Kind { SEQUENCE, ITEM, FRAGMENTS } kind;
    uint64_t end;
    CSyntax syntax;
};

enum class CWalkEnd {
    Unfollowed,   // a structure the walk cannot follow: DCMTK judges the rest
    Stopped,      // reached the stop tag, the end of the file or the end of the meta header
    TooDeep,      // sequences nest deeper than the bound
    TooManyItems, // more items than the bound
};

class CNestingWalk {
public:
    CNestingWalk(CByteWindow& bytes, const DcmTagKey& stopTag, unsigned maxDepth, uint64_t maxItems)
        : bytes(bytes), stopTag(stopTag), maxDepth(maxDepth), maxItems(maxItems) {}

    CDicomStructure Check() {
        CDicomStructure result;
        uint64_t position = 0;
        CSyntax syntax;
        CWalkEnd end = ReadPreambleAndMeta(position, syntax, result);
        if (end == CWalkEnd::Stopped && !result.deflated)
            end = WalkElements(position, syntax, false);
        if (end == CWalkEnd::TooDeep)
            result.refusal = "sequences nest deeper than " + std::to_string(maxDepth) + " levels";
        else if (end == CWalkEnd::TooManyItems)
            result.refusal = "sequences hold more than " + std::to_string(maxItems) + " items";
        return result;
    }

private:
    // Walks the meta header (group 0002, whatever it holds) and finds where the data set starts and its
    // transfer syntax.
    CWalkEnd ReadPreambleAndMeta(uint64_t& position, CSyntax& syntax, CDicomStructure& result) {
        unsigned char magic[4];
        if (bytes.Read(128, magic, 4) && std::memcmp(magic, "DICM", 4) == 0)
            position = 132;
        unsigned char head[8];
        if (!bytes.Read(position, head, 8))
            return CWalkEnd::Unfollowed;
        if (Get16(head, false) == 0x0002) {
            // The meta header is explicit VR little endian; DCMTK also takes it implicit.
            const CSyntax metaSyntax{IsVRLetter(head[4]) && IsVRLetter(head[5]), false};
            const CWalkEnd end = WalkElements(position, metaSyntax, true);
            if (end != CWalkEnd::Stopped)
                return end;
            result.dataSetStart = position;
            const std::string transferSyntax = metaTransferSyntax;
            if (transferSyntax == "1.2.840.10008.1.2.1.99") {
                result.deflated = true; // the bytes are not elements
                return CWalkEnd::Stopped;
            }
            if (transferSyntax == "1.2.840.10008.1.2") {
                syntax.explicitVR = false;
                return CWalkEnd::Stopped;
            }
            if (transferSyntax == "1.2.840.10008.1.2.2")
                syntax.bigEndian = true;
            if (!transferSyntax.empty())
                return CWalkEnd::Stopped;
        }
        // No transfer syntax named: guess as DCMTK does, from whether a VR follows the first tag.
        if (!bytes.Read(position, head, 8))
            return CWalkEnd::Stopped;
        syntax.explicitVR = IsVRLetter(head[4]) && IsVRLetter(head[5]);
        syntax.bigEndian = Get16(head, false) > 0x00FF && Get16(head, true) <= 0x00FF;
        return CWalkEnd::Stopped;
    }

    // The transfer syntax's UID, when the top-level element at `position` names it.
    void NoteTransferSyntax(uint64_t valueAt, uint64_t length) {
        if (length >= 80)
            return;
        char value[80] = {};
        if (!bytes.Read(valueAt, value, static_cast<size_t>(length)))
            return;
        metaTransferSyntax.assign(value, static_cast<size_t>(length));
        while (!metaTransferSyntax.empty() &&
               (metaTransferSyntax.back() == '\0' || metaTransferSyntax.back() == ' '))
            metaTransferSyntax.pop_back();
    }

    unsigned SequenceDepth() const { return sequences; }

    void Push(CLevel::Kind kind, uint64_t end, CSyntax syntax) {
        levels.push_back({kind, end, syntax});
        if (kind == CLevel::SEQUENCE)
            ++sequences;
    }

    void Pop() {
        if (levels.back().kind == CLevel::SEQUENCE)
            --sequences;
        levels.pop_back();
    }

    // Walks elements from `position`. In the meta header (`meta`), stops at the first top-level element of
    // another group and leaves `position` there; in the data set, at the stop tag or the end of the file.
    CWalkEnd WalkElements(uint64_t& position, const CSyntax dataSetSyntax, bool meta) {
        const uint64_t size = bytes.GetSize();
        unsigned char head[12];
        for (;;) {
            while (!levels.empty() && levels.back().end != kNoEnd && position >= levels.back().end)
                Pop();
            if (position + 8 > size)
                return meta && levels.empty() ? CWalkEnd::Stopped : CWalkEnd::Unfollowed;
            const CSyntax syntax = levels.empty() ? dataSetSyntax : levels.back().syntax;
            if (!bytes.Read(position, head, 8))
                return CWalkEnd::Unfollowed;
            const uint16_t group = Get16(head, syntax.bigEndian);
            const uint16_t element = Get16(head + 2, syntax.bigEndian);
            if (levels.empty() && meta && group != 0x0002)
                return CWalkEnd::Stopped;
            if (levels.empty() && !meta && DcmTagKey(group, element) >= stopTag)
                return CWalkEnd::Stopped;
            if (group == 0xFFFE) {
                const uint32_t length = Get32(head + 4, syntax.bigEndian);
                position += 8;
                if (!Delimiter(element, length, position))
                    return CWalkEnd::Unfollowed;
                if (SequenceDepth() > maxDepth)
                    return CWalkEnd::TooDeep;
                if (items > maxItems)
                    return CWalkEnd::TooManyItems;
                continue;
            }
            if (!levels.empty() && levels.back().kind != CLevel::ITEM)
                return CWalkEnd::Unfollowed; // only items belong directly in a sequence
            uint64_t length = 0;
            uint64_t header = 8;
            bool sequence = false;
            bool fragments = false;
            CSyntax inner = syntax;
            if (syntax.explicitVR) {
                const char vr[2] = {char(head[4]), char(head[5])};
                if (!IsVRLetter(head[4]) || !IsVRLetter(head[5]))
                    return CWalkEnd::Unfollowed;
                if (HasLongLength(vr)) {
                    if (!bytes.Read(position + 8, head + 8, 4))
                        return CWalkEnd::Unfollowed;
                    length = Get32(head + 8, syntax.bigEndian);
                    header = 12;
                } else {
                    length = Get16(head + 6, syntax.bigEndian);
                }
                const bool undefined = length == kUndefinedLength;
                sequence = (vr[0] == 'S' && vr[1] == 'Q') || (vr[0] == 'U' && vr[1] == 'N' && undefined);
                fragments = undefined && vr[0] == 'O' && (vr[1] == 'B' || vr[1] == 'W');
                if (vr[0] == 'U' && vr[1] == 'N' && undefined)
                    inner = CSyntax{false, false}; // DCMTK reads such a value as implicit little endian
            } else {
                length = Get32(head + 4, syntax.bigEndian);
                const DcmTagKey key(group, element);
                fragments = length == kUndefinedLength && key == DcmTagKey(0x7FE0, 0x0010);
                sequence = !fragments && (length == kUndefinedLength || DcmTag(key).getEVR() == EVR_SQ);
            }
            if (meta && levels.empty() && element == 0x0010 && !sequence && !fragments)
                NoteTransferSyntax(position + header, length);
            position += header;
            const uint64_t end = length == kUndefinedLength ? kNoEnd : position + length;
            if (fragments) {
                Push(CLevel::FRAGMENTS, kNoEnd, syntax);
            } else if (sequence) {
                Push(CLevel::SEQUENCE, end, inner);
                if (SequenceDepth() > maxDepth)
                    return CWalkEnd::TooDeep;
            } else {
                if (length == kUndefinedLength)
                    return CWalkEnd::Unfollowed;
                position = end;
            }
        }
    }

    // Handles an item or delimiter tag; false when the walk cannot go on.
    bool Delimiter(uint16_t element, uint32_t length, uint64_t& position) {
        if (levels.empty())
            return false;
        CLevel& top = levels.back();
        if (element == 0xE000) {
            ++items;
            if (top.kind == CLevel::FRAGMENTS) {
                if (length == kUndefinedLength)
                    return false;
                position += length;
                return true;
            }
            if (top.kind != CLevel::SEQUENCE)
                return false;
            Push(CLevel::ITEM, length == kUndefinedLength ? kNoEnd : position + length, top.syntax);
            return true;
        }
        if (element == 0xE00D) {
            if (top.kind != CLevel::ITEM)
                return false;
            Pop();
            return true;
        }
        if (element == 0xE0DD) {
            if (top.kind == CLevel::ITEM) // an item that was never closed
                Pop();
            if (levels.empty() || levels.back().kind == CLevel::ITEM)
                return false;
            Pop();
            return true;
        }
        return false;
    }

    CByteWindow& bytes;
    const DcmTagKey stopTag;
    const unsigned maxDepth;
    const uint64_t maxItems;
    std::vector<CLevel> levels;
    unsigned sequences = 0;
    uint64_t items = 0;
    std::string metaTransferSyntax;
};

} // namespace

CDicomStructure CheckDicomStructure(int fd, uint64_t fileSize, const void* head, size_t headBytes,
                                    const DcmTagKey& stopTag, unsigned maxDepth, uint64_t maxItems) {
    CByteWindow bytes(fd, fileSize, head, headBytes);
    return CNestingWalk(bytes, stopTag, maxDepth, maxItems).Check();
}

bool IsNestedTooDeep(int fd, uint64_t fileSize, const DcmTagKey& stopTag, unsigned maxDepth) {
    return IsNestedTooDeep(fd, fileSize, nullptr, 0, stopTag, maxDepth);
}

bool IsNestedTooDeep(int fd, uint64_t fileSize, const void* head, size_t headBytes, const DcmTagKey& stopTag,
                     unsigned maxDepth) {
    return !CheckDicomStructure(fd, fileSize, head, headBytes, stopTag, maxDepth, ~uint64_t(0))
                .refusal.empty();
}
