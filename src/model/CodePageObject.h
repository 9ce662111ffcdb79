#pragma once

#include <vector>

namespace rec {
namespace code_page {

// Enumeration flags: installed code pages, or every code page the platform knows.
#ifndef CP_INSTALLED
constexpr unsigned long CP_INSTALLED = 1;
#endif
#ifndef CP_SUPPORTED
constexpr unsigned long CP_SUPPORTED = 2;
#endif

// A list of the platform's code page numbers, filled on first use with those that match GetEnumFlags().
// Here the platform is iconv: a code page is installed when its converter opens.
class code_page_object {
public:
    code_page_object() = default;
    virtual ~code_page_object() = default;

    virtual unsigned long GetEnumFlags() const { return CP_SUPPORTED; }

    const std::vector<int>& GetCodePages();
    bool Contains(int codePage);

private:
    std::vector<int> codePages;
    bool filled = false;
};

// The code pages that are installed.
class installed : public code_page_object {
public:
    unsigned long GetEnumFlags() const override { return CP_INSTALLED; }
};

} // namespace code_page
} // namespace rec
