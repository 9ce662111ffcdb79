#pragma once

#include <cctype>
#include <string>

// The name of one case of a parameterized test as GoogleTest accepts it (letters, digits and '_'):
// its index, which keeps names unique, then `text` with each run of other characters as one '_',
// at most 48 characters of it. Wide text keeps its ASCII letters and digits only.
template <typename Char> std::string CaseName(size_t index, const std::basic_string<Char>& text) {
    std::string name = std::to_string(index) + "_";
    for (Char c : text) {
        if (name.size() >= 52)
            break;
        const bool kept = c >= 0 && c < 0x80 && std::isalnum(static_cast<unsigned char>(c));
        if (kept)
            name += static_cast<char>(c);
        else if (name.back() != '_')
            name += '_';
    }
    if (name.back() == '_')
        name.pop_back();
    return name;
}

inline std::string CaseName(size_t index, const char* text) {
    return CaseName(index, std::string(text));
}

inline std::string CaseName(size_t index, const wchar_t* text) {
    return CaseName(index, std::wstring(text));
}
