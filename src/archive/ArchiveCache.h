#pragma once

#include <cstddef>
#include <string>

class DcmDataset;

// The retrieved studies on disk: one folder per study under the user's cache folder, one file per
// instance named after its SOP Instance UID. Every file arrives through a temporary file renamed
// into place, so a folder never holds a partly written instance.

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
// The provisional target a CReplacementFile is made with for an instance being received: the bytes
// go to a hidden temporary file beside it, and Commit gives them the instance's own name
// (InstanceFileName) once they arrived whole.
std::wstring IncomingInstancePath(const std::wstring& folder);

// Writes a received dataset (in `xfer`, the syntax it arrived in) as a DICOM file named after its
// SOP Instance UID in `folder`, through a temporary file. The full path in `path`.
bool StoreDataset(DcmDataset& dataset, const std::wstring& folder, int fallbackNumber, std::wstring& path,
                  std::wstring& error);
// Reads the SOP Instance UID of a closed DICOM file without reading its pixel data; empty when the
// file is not DICOM.
std::string ReadSopInstanceUid(const std::string& path);
