#pragma once

#include <cstdint>
#include <string>

class DcmItem;
class DcmTagKey;

// The first value of element `tag` of `item` itself (not searched in sequences), read as text in the
// code page of attributes without national text. Empty when the element is absent or empty.
std::wstring GetFirstValueText(DcmItem* item, const DcmTagKey& tag);

// The first value of an integer element of `item` itself; 0 when it is absent or unreadable.
int32_t GetFirstValueInt(DcmItem* item, const DcmTagKey& tag);
