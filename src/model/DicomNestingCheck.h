#pragma once

#include <cstddef>
#include <cstdint>

#include <dcmtk/dcmdata/dctagkey.h>

// Sequences nested deeper than this are refused before DCMTK parses them: its parser recurses once
// per level and would run out of stack. Real objects stay far below.
constexpr unsigned kMaxSequenceDepth = 100;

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
