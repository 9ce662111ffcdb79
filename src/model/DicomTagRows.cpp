#include "model/DicomTagRows.h"

#include <dcmtk/dcmdata/dcdicent.h>
#include <dcmtk/dcmdata/dcdict.h>
#include <dcmtk/dcmdata/dcelem.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcstack.h>
#include <dcmtk/dcmdata/dcvr.h>

#include "model/CharacterSet.h"

namespace {

const wchar_t unknownTagName[] = L"Unknown Tag & Data";

void AppendHex4(std::wstring& text, uint16_t value) {
    static const wchar_t digits[] = L"0123456789ABCDEF";
    for (int shift = 12; shift >= 0; shift -= 4)
        text.push_back(digits[(value >> shift) & 0xF]);
}

std::wstring Widen(const char* ascii) {
    std::wstring text;
    if (ascii)
        for (; *ascii; ++ascii)
            text.push_back(static_cast<unsigned char>(*ascii));
    return text;
}

bool IsUnknownVR(DcmEVR vr) {
    return vr == EVR_UNKNOWN || vr == EVR_UNKNOWN2B || vr == EVR_UN;
}

// Looked up directly: DcmTag::getTagName would need a copy of every tag to cache the name in.
std::wstring DictionaryName(const DcmTag& tag) {
    const DcmDataDictionary& dictionary = dcmDataDict.rdlock();
    const DcmDictEntry* entry = dictionary.findEntry(tag, tag.getPrivateCreator());
    std::wstring name = entry && entry->getTagName() ? Widen(entry->getTagName()) : unknownTagName;
    dcmDataDict.rdunlock();
    return name;
}

} // namespace

std::vector<CDicomTagRows::Row> CDicomTagRows::Build(DcmItem* dataset) {
    std::vector<Row> rows;
    if (!dataset)
        return rows;
    rows.reserve(dataset->card() * 2);
    const int codePage = GetItemCodePage(dataset);

    uint16_t previousGroup = 0;
    DcmStack stack;
    while (dataset->nextObject(stack, OFTrue).good()) {
        DcmObject* object = stack.top();
        const DcmTag& tag = object->getTag();
        const DcmEVR vr = object->getVR();
        if (IsUnknownVR(vr))
            continue;
        const uint16_t group = tag.getGroup();
        if (group != previousGroup) {
            Row groupRow;
            groupRow.groupRow = true;
            groupRow.group = group;
            AppendHex4(groupRow.tag, group);
            groupRow.description = L"Group";
            rows.push_back(std::move(groupRow));
            previousGroup = group;
        }
        Row row;
        row.group = group;
        row.element = tag.getElement();
        row.tag.reserve(9);
        AppendHex4(row.tag, group);
        row.tag.push_back(L'-');
        AppendHex4(row.tag, row.element);
        row.description = DictionaryName(tag);
        row.vr = Widen(DcmVR(vr).getVRName());
        if (object->isLeaf() && vr != EVR_OB && vr != EVR_OW)
            row.value = GetElementText(static_cast<DcmElement*>(object), codePage);
        rows.push_back(std::move(row));
    }
    return rows;
}
