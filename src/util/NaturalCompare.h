#pragma once

#include <string>

// Orders names the way people count: letters without regard to case, runs of digits by their numeric
// value ("a2" before "a10"), and path separators ('/', '\') before any other character, so that a
// folder's files come before those of a folder whose name merely starts the same. Names that differ
// only in leading zeros or letter case still get a fixed order. Negative, zero or positive like strcmp.
int CompareNatural(const std::wstring& a, const std::wstring& b);
