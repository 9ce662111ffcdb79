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
// The name an instance gets in its study folder: the UID followed by ".dcm", or "instance-N.dcm"
// when `sopInstanceUid` is not a valid UID.
std::string InstanceFileName(const std::string& sopInstanceUid, int fallbackNumber);

// A file being received: created with a hidden temporary name in the target folder, then either
// renamed into place by Commit or removed (by Discard or by the destructor).
class CIncomingFile {
public:
    CIncomingFile() = default;
    ~CIncomingFile();
    CIncomingFile(const CIncomingFile&) = delete;
    CIncomingFile& operator=(const CIncomingFile&) = delete;

    // Creates the temporary file in `folder` (which must exist). False when it cannot be made.
    bool Open(const std::wstring& folder);
    bool IsOpen() const { return fd >= 0; }
    const std::string& GetTemporaryPath() const { return tempPath; }
    size_t GetSize() const { return size; }

    bool Write(const char* data, size_t length);
    // Closes the file; then it can be committed or discarded.
    bool Close();
    // Renames the closed file to `name` in its folder (replacing an older copy); the full path.
    bool Commit(const std::string& name, std::wstring& path);
    void Discard();

private:
    int fd = -1;
    std::string folder;
    std::string tempPath;
    size_t size = 0;
};

// Writes a received dataset (in `xfer`, the syntax it arrived in) as a DICOM file named after its
// SOP Instance UID in `folder`, through a temporary file. The full path in `path`.
bool StoreDataset(DcmDataset& dataset, const std::wstring& folder, int fallbackNumber, std::wstring& path,
                  std::wstring& error);
// Reads the SOP Instance UID of a closed DICOM file without reading its pixel data; empty when the
// file is not DICOM.
std::string ReadSopInstanceUid(const std::string& path);
