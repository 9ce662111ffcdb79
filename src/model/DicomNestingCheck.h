#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <dcmtk/dcmdata/dctagkey.h>

// Sequences nested deeper than this are refused before DCMTK parses them: its parser recurses once
// per level and would run out of stack. Real objects stay far below.
constexpr unsigned kMaxSequenceDepth = 100;
// DCMTK keeps every item (and pixel fragment) as an object of its own, a few hundred bytes for eight in
// the file: more than this many in one file are refused before parsing. Enhanced multi-frame objects
// of thousands of frames hold tens of thousands.
constexpr uint64_t kMaxSequenceItems = 200000;

// What the walk over a file's element structure found.
struct CDicomStructure {
    // Why DCMTK must not parse the file ("sequences nest deeper than 100 levels"); empty when it may.
    std::string refusal;
    // The data set is deflated: its elements were not walked (see ReadDicomFile).
    bool deflated = false;
    // Where the data set starts, past the preamble and the meta header (0 when none was found).
    uint64_t dataSetStart = 0;
};

// Walks the element structure of the DICOM file open at `fd`, meta header included (read with pread,
// without recursion and skipping values), up to the first top-level data set tag at or past `stopTag`,
// and refuses nesting deeper than `maxDepth` or more than `maxItems` items. The first `headBytes` bytes
// of the file may be given in `head` (a folder scan reads each file's start once); `fd` may be -1 when
// `head` holds the whole file. A structure the walk cannot follow ends it: DCMTK judges the rest.
CDicomStructure CheckDicomStructure(int fd, uint64_t fileSize, const void* head, size_t headBytes,
                                    const DcmTagKey& stopTag = DcmTagKey(0xFFFF, 0xFFFF),
                                    unsigned maxDepth = kMaxSequenceDepth,
                                    uint64_t maxItems = kMaxSequenceItems);

// Walks the element structure of the DICOM file open at `fd` (read with pread, without recursion and
// skipping values) up to the first top-level tag at or past `stopTag`, and tells whether sequences
// nest deeper than `maxDepth`. A structure the walk cannot follow ends it: DCMTK judges the rest
// (deflated data sets are not walked).
bool IsNestedTooDeep(int fd, uint64_t fileSize, const DcmTagKey& stopTag = DcmTagKey(0xFFFF, 0xFFFF),
                     unsigned maxDepth = kMaxSequenceDepth);
// The same walk when the first `headBytes` bytes of the file are already in `head`: only what lies
// past them is read from the file (a folder scan reads each file's start once).
bool IsNestedTooDeep(int fd, uint64_t fileSize, const void* head, size_t headBytes, const DcmTagKey& stopTag,
                     unsigned maxDepth = kMaxSequenceDepth);
