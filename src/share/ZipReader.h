#pragma once

#include <cstdint>
#include <memory>
#include <string>

// The bounds a ZIP archive from outside must keep before anything of it is believed.
struct CZipLimits {
    uint64_t maxEntries = 100000;
    uint64_t maxTotalBytes = uint64_t(4) << 30;
    uint64_t maxEntryBytes = uint64_t(2) << 30;
    // An entry past 1 MB that inflates more than this many times its stored size is taken for a bomb.
    uint64_t maxRatio = 1000;
};

// The entries of a ZIP archive written into a private temporary folder (mode 0700), which is removed
// with everything in it when the last owner lets go. Only regular files and folders are written, each
// under its own checked name: absolute names, "..", links and duplicates are refused.
class CExtractedZip {
public:
    explicit CExtractedZip(std::string folder) : folder(std::move(folder)) {}
    ~CExtractedZip();
    CExtractedZip(const CExtractedZip&) = delete;
    CExtractedZip& operator=(const CExtractedZip&) = delete;

    const std::string& GetFolder() const { return folder; }

private:
    std::string folder;
};

// Whether the file starts like a ZIP archive (a local file header or an empty archive's end record).
bool LooksLikeZip(const std::wstring& path);

// Extracts `path`; null with the reason in `error` ("ZIP entry '../x' leaves the archive's folder",
// "ZIP entry 'a.dcm' inflates past ...") when the archive cannot be read or breaks a bound.
std::shared_ptr<CExtractedZip> ExtractZip(const std::wstring& path, std::wstring& error,
                                          const CZipLimits& limits = {});
