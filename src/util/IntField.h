#pragma once

#include <cstddef>
#include <string>

// The integer written in characters offset..offset+count-1 of text, read the way the C library's atoi
// does (leading white space, a sign, digits up to the first other character; 0 without digits).
// Characters past the end of text count as missing.
int ReadIntField(const std::wstring& text, size_t offset, size_t count);
