/*
 * Checks and unpacks ZIP archives from outside into a private temporary folder. ExtractZip makes
 * two passes over the archive's directory. The first refuses the whole archive on an unsafe name,
 * too many entries, or declared sizes and ratios past CZipLimits, before anything touches the
 * disk. The second creates a 0700 folder with mkdtemp, lays out folders and files from
 * SafeComponents' cleaned names, skips links, and counts the inflated bytes against the same
 * bounds as they arrive. The CExtractedZip that owns the folder exists from the moment the folder
 * is made, so any early return drops the last reference and removes the partial extraction.
 */
#include "share/ZipReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "imaging/DicomSupport.h"
#include "util/Utf8.h"

namespace {

// Deleters for unique_ptr. zip_discard closes the read-only archive without writing anything back.
struct ZipCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// Entry names go into messages, so control bytes become '?' and only the first 120 bytes are
// shown; a long or odd name cannot garble or flood the text.
std::wstring Printable(const std::string& name) {
    std::string shown;
    for (unsigned char c : name.substr(0, 120))
        shown += c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c);
    return Utf8ToWide(shown);
}

// The entry's name as a relative path of plain components; empty when it would leave the folder.
std::vector<std::string> SafeComponents(std::string name) {
    // Backslashes count as separators, so Windows-style names get the same checks: "a\..\b"
    // becomes "a/../b" and is refused.
    for (char& c : name)
        if (c == '\\')
            c = '/';
    std::vector<std::string> parts;
    // A leading '/' makes an absolute path, and an empty name has no components.
    if (name.empty() || name[0] == '/')
        return {};
    size_t start = 0;
    while (start < name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        const std::string part = name.substr(start, end - start);
        // A ".." anywhere refuses the name instead of being resolved. A first component such as
        // "C:" is taken for a drive letter, and a component over 255 bytes is refused.
        if (part == ".." || part.size() > 255 || (part.size() >= 2 && part[1] == ':' && parts.empty()))
            return {};
        // Empty and "." components drop out, so "./x//y" gives {"x", "y"}.
        if (!part.empty() && part != ".")
            parts.push_back(part);
        start = end + 1;
    }
    // More than 32 levels is refused, which bounds the depth of the folders made.
    if (parts.size() > 32)
        return {};
    return parts;
}

// lstat does not follow links, so a link standing where a folder is wanted fails instead of being
// walked through. An existing real folder is reused.
bool MakeFolder(const std::string& path) {
    struct stat info;
    if (lstat(path.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode);
    return mkdir(path.c_str(), 0700) == 0;
}

std::wstring Bytes(uint64_t count) {
    return FormatByteCount(count);
}

} // namespace

// Removing the whole tree is the only cleanup; errors are ignored because a destructor has no way
// to report them.
CExtractedZip::~CExtractedZip() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

bool LooksLikeZip(const std::wstring& path) {
    // O_NONBLOCK keeps the open from hanging on a FIFO or device, and fstat then rejects anything
    // but a regular file before any byte is read.
    const int fd = open(WideToUtf8(path).c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info;
    unsigned char head[4] = {};
    const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    const bool read4 = regular && read(fd, head, 4) == 4;
    close(fd);
    // "PK\3\4" starts a local file header, and "PK\5\6" is the end record of an archive with no
    // entries.
    return read4 && head[0] == 'P' && head[1] == 'K' &&
           ((head[2] == 3 && head[3] == 4) || (head[2] == 5 && head[3] == 6));
}

std::shared_ptr<CExtractedZip> ExtractZip(const std::wstring& path, std::wstring& error,
                                          const CZipLimits& limits) {
    int code = 0;
    std::unique_ptr<zip_t, ZipCloser> archive(zip_open(WideToUtf8(path).c_str(), ZIP_RDONLY, &code));
    if (!archive) {
        zip_error_t reason;
        zip_error_init_with_code(&reason, code);
        error = L"Not a readable ZIP file (" + Utf8ToWide(zip_error_strerror(&reason)) + L")";
        zip_error_fini(&reason);
        return {};
    }
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    if (count < 0 || static_cast<uint64_t>(count) > limits.maxEntries) {
        error = L"The ZIP file holds " + std::to_wstring(count) + L" entries, more than the bound of " +
                std::to_wstring(limits.maxEntries);
        return {};
    }
    // Every declared size is checked before anything is written.
    uint64_t total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        if (zip_stat_index(archive.get(), i, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME)) {
            error = L"The ZIP file's directory cannot be read";
            return {};
        }
        const std::string name = stat.name;
        // The names "/" and "" are let through here; the second pass skips them because they make
        // nothing.
        if (SafeComponents(name).empty() && name != "/" && !name.empty()) {
            error = L"ZIP entry '" + Printable(name) + L"' leaves the archive's folder";
            return {};
        }
        if ((stat.valid & ZIP_STAT_SIZE) && stat.size > limits.maxEntryBytes) {
            error = L"ZIP entry '" + Printable(name) + L"' declares " + Bytes(stat.size) +
                    L", more than the bound of " + Bytes(limits.maxEntryBytes);
            return {};
        }
        // An entry without a declared size adds nothing here, but the second pass still bounds
        // what it actually inflates to.
        total += (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0;
        if (total > limits.maxTotalBytes) {
            error = L"The ZIP file inflates past " + Bytes(limits.maxTotalBytes);
            return {};
        }
        // Only entries over 1 MiB are ratio-checked, so small, highly compressible files pass. For
        // example, 10 MiB stored in 5 KiB gives 10485760 / 5120 = 2048, above the default 1000,
        // and is refused. A zero stored size counts as 1.
        if ((stat.valid & ZIP_STAT_SIZE) && (stat.valid & ZIP_STAT_COMP_SIZE) && stat.size > (1u << 20) &&
            stat.size / std::max<uint64_t>(stat.comp_size, 1) > limits.maxRatio) {
            error = L"ZIP entry '" + Printable(name) + L"' inflates " +
                    std::to_wstring(stat.size / std::max<uint64_t>(stat.comp_size, 1)) +
                    L" times its size: refused as a bomb";
            return {};
        }
    }

    // mkdtemp creates the folder under a unique name with mode 0700.
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/velmora-zip-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        error = L"Cannot make a private folder for the ZIP file: " + Utf8ToWide(std::strerror(errno));
        return {};
    }
    // The folder is owned from here on. Every later `return {}` drops this pointer, and the
    // destructor removes whatever was extracted.
    auto extracted = std::make_shared<CExtractedZip>(pattern);
    std::vector<char> buffer(1 << 16);
    uint64_t written = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_index(archive.get(), i, 0, &stat);
        const std::string name = stat.name;
        const std::vector<std::string> parts = SafeComponents(name);
        if (parts.empty())
            continue;
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        // For entries made on Unix, the upper 16 bits of the external attributes hold the file
        // mode, which is where a symbolic link shows.
        if (zip_file_get_external_attributes(archive.get(), i, 0, &system, &attributes) == 0 &&
            system == ZIP_OPSYS_UNIX && S_ISLNK(attributes >> 16))
            continue; // a link could point anywhere: never made
        std::string target = extracted->GetFolder();
        // A folder entry has all its components created; a file entry has all but the last, which
        // is the file itself. `name` is not empty here because it had components.
        const bool isFolder = name.back() == '/' || name.back() == '\\';
        for (size_t k = 0; k + (isFolder ? 0 : 1) < parts.size(); ++k) {
            target += "/" + parts[k];
            if (!MakeFolder(target)) {
                error = L"ZIP entry '" + Printable(name) + L"' cannot be laid out";
                return {};
            }
        }
        if (isFolder)
            continue;
        target += "/" + parts.back();
        // O_EXCL refuses a second entry of the same name instead of overwriting the first, and
        // O_NOFOLLOW refuses a link in the last place. Mode 0600 keeps the file private.
        const int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            error = errno == EEXIST
                        ? L"ZIP entry '" + Printable(name) + L"' is there twice"
                        : L"Cannot extract '" + Printable(name) + L"': " + Utf8ToWide(std::strerror(errno));
            return {};
        }
        std::unique_ptr<zip_file_t, EntryCloser> entry(zip_fopen_index(archive.get(), i, 0));
        bool ok = entry != nullptr;
        uint64_t entryBytes = 0;
        // Reads 64 KiB at a time; a read of zero bytes is the end of the entry.
        while (ok) {
            const zip_int64_t got = zip_fread(entry.get(), buffer.data(), buffer.size());
            if (got < 0) {
                error = L"ZIP entry '" + Printable(name) + L"' is damaged (" +
                        Utf8ToWide(zip_error_strerror(zip_file_get_error(entry.get()))) + L")";
                ok = false;
                break;
            }
            if (got == 0)
                break;
            entryBytes += static_cast<uint64_t>(got);
            written += static_cast<uint64_t>(got);
            // The directory may lie about sizes: what is inflated is bounded as it comes.
            if (entryBytes > limits.maxEntryBytes || written > limits.maxTotalBytes) {
                error = L"ZIP entry '" + Printable(name) + L"' inflates past " +
                        Bytes(std::min(limits.maxEntryBytes, limits.maxTotalBytes));
                ok = false;
                break;
            }
            // A short write counts as a failure; setting `ok` to false ends the loop.
            if (write(fd, buffer.data(), static_cast<size_t>(got)) != got) {
                error = L"Cannot extract '" + Printable(name) + L"': " + Utf8ToWide(std::strerror(errno));
                ok = false;
            }
        }
        // When the entry could not be opened, the loop never ran, so the reason is taken from the
        // archive.
        if (!entry && error.empty())
            error = L"ZIP entry '" + Printable(name) + L"' cannot be read (" +
                    Utf8ToWide(zip_strerror(archive.get())) + L")";
        // The descriptor is closed before any failure return; the partial file is removed along
        // with the folder.
        close(fd);
        if (!ok)
            return {};
    }
    return extracted;
}
