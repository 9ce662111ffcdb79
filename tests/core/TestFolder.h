#pragma once

#include <filesystem>
#include <string>

// A temporary folder for one test, removed with everything in it when the test ends.
class CTestFolder {
public:
    CTestFolder();
    ~CTestFolder();
    CTestFolder(const CTestFolder&) = delete;
    CTestFolder& operator=(const CTestFolder&) = delete;

    const std::filesystem::path& Path() const { return path; }
    // The UTF-8 path of `name` inside the folder.
    std::string File(const std::string& name) const { return (path / name).string(); }
    std::wstring WFile(const std::string& name) const;

private:
    std::filesystem::path path;
};

// Reads or writes a whole file as bytes.
std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);
