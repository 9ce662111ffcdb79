/*
 * Reads the first value of an element held directly in an item, as wide text or as a signed 32-bit
 * integer, giving empty or 0 on failure.
 */
#include "model/AttributeText.h"

#include <dcmtk/dcmdata/dcitem.h>

#include "model/CharacterSet.h"

std::wstring GetFirstValueText(DcmItem* item, const DcmTagKey& tag) {
    if (!item)
        return {};
    OFString value;
    if (item->findAndGetOFString(tag, value, 0, OFFalse).bad())
        return {};
    // ToWide decodes CP_ACP as UTF-8.
    return ToWide(std::string(value.c_str(), value.length()), CP_ACP);
}

int32_t GetFirstValueInt(DcmItem* item, const DcmTagKey& tag) {
    Sint32 value = 0;
    if (!item || item->findAndGetSint32(tag, value, 0, OFFalse).bad())
        return 0;
    return value;
}
