#pragma once

#include <string>
#include <vector>

class CImageObject;

// The filters of the Filter menu, declared once: the viewer's commands and `velmora-cli render
// --filter` both run them from here.
struct CImageFilter {
    unsigned commandId;        // the menu command (document/CommandIds.h)
    const char* name;          // the command-line name
    const wchar_t* countTitle; // the title of the iteration-count dialog; null when no count is asked
    void (*apply)(CImageObject& image, int iterations);

    bool AsksIterations() const { return countTitle != nullptr; }
};

// The iteration counts the dialog and the command line accept.
constexpr int kFewestFilterIterations = 1;
constexpr int kMostFilterIterations = 100;

// Every filter, in the order the command line's help lists them.
const std::vector<CImageFilter>& GetImageFilters();
// The filter of a command id or of a command-line name; null when there is none.
const CImageFilter* FindImageFilter(unsigned commandId);
const CImageFilter* FindImageFilter(const std::string& name);
