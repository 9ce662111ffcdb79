#pragma once

#include <cstddef>
#include <string>

// The retrieved studies on disk: one folder per study under the user's cache folder, one file per
// instance named after its SOP Instance UID. Every file arrives through a temporary file renamed
// into place (CInstanceBatch), so a folder never holds a partly written instance.

// "<user cache folder>/Velmora/archive/", or empty when the cache folder is unknown.
std::wstring GetArchiveCacheFolder();
// `cacheFolder` followed by the study UID and '/'; empty for a string that is not a UID.
std::wstring GetStudyCacheFolder(const std::wstring& cacheFolder, const std::string& studyInstanceUid);
// Whether the study's folder already holds at least one instance.
bool IsStudyCached(const std::wstring& studyFolder);
// Whether a retrieve of the whole study into the folder ended without a fault: only then does the
// cache stand for the study, and a partly retrieved study is asked for again.
bool IsStudyComplete(const std::wstring& studyFolder);
// Records that the whole study arrived in the folder.
bool MarkStudyComplete(const std::wstring& studyFolder);
// The name an instance gets in its study folder: the UID followed by ".dcm", or "instance-N.dcm"
// when `sopInstanceUid` is not a valid UID.
std::string InstanceFileName(const std::string& sopInstanceUid, int fallbackNumber);

// `name` in `folder`.
std::wstring InstanceFilePath(const std::wstring& folder, const std::string& name);
