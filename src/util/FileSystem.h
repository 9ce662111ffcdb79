#pragma once

#include <string>

#include "util/ReplacementFile.h"

// Queries and changes on the disk; paths are wide text, handed to the system as UTF-8.

// True when the path names an existing folder.
bool DirectoryExists(const std::wstring& path);
// True when the path names something that exists and is not a folder.
bool FileExists(const std::wstring& path);
// Creates every missing folder along the path, the last part included (so pass folder paths).
// False when a folder cannot be created or a part of the path exists as something other than a folder.
bool CreateDirectories(const std::wstring& path);
// Whether a new file can be created in the folder: a probe file with a unique name is created
// and removed at once.
bool IsFolderWritable(const std::wstring& folder);
// An export destination: creates the folder with its missing parents, then checks that new files
// can be written in it.
bool EnsureWritableFolder(const std::wstring& folder);
// Replaces the file with `bytes` through a temporary file beside it (CReplacementFile), so a failed
// write leaves the old file as it was. Returns 0, or the errno of the step that failed (or
// kTargetIsLink, kTargetIsNotRegular).
int ReplaceFileContents(const std::wstring& path, const std::string& bytes,
                        LinkAtTarget links = LinkAtTarget::Refuse);
// True when both paths name one existing file (after following links); false when either is missing.
bool IsSameFile(const std::wstring& first, const std::wstring& second);
