#pragma once

#include <cstddef>
#include <string>

// One file embedded at build time from resources/ (see cmake/EmbedResources.cmake).
struct EmbeddedFile {
    const char* name;          // relative to resources/, '/' separated: "icons/open.svg"
    const unsigned char* data; // the file's bytes followed by one zero byte
    std::size_t size;          // without the zero byte
};

// Every embedded file, sorted by name; `count` receives the number of entries.
const EmbeddedFile* GetEmbeddedFiles(std::size_t& count);
// The embedded file of that name, or null.
const EmbeddedFile* FindEmbeddedFile(const std::string& name);
