/*
 * Implements the per-test temporary folder, which is created unique and removed with all its
 * content, and helpers that read or write a whole file as raw bytes.
 */
#include "TestFolder.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "util/Utf8.h"

CTestFolder::CTestFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the buffer and creates the folder; on failure the constructor
    // throws, so no test runs without its folder.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder");
    path = pattern;
}

CTestFolder::~CTestFolder() {
    std::error_code ignored;
    // Owner rights are added back to the folder itself first, in case a test took them away, so
    // that remove_all is not stopped.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
    std::filesystem::remove_all(path, ignored);
}

std::wstring CTestFolder::WFile(const std::string& name) const {
    return Utf8ToWide(File(name));
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened leaves the stream failed, and the result is an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
