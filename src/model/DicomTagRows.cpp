/*
 * Turns a data set into the flat rows of a tag listing, and filters and shortens them for display.
 * Build walks the whole tree depth first with DCMTK's object stack. DepthOf derives each row's
 * indent from the sequences on that stack, and a counter per sequence numbers the items. Group
 * rows are added only between runs of top-level groups. Names come from the data dictionary under
 * its read lock. Matches filters rows by text, and ShownValue cuts long values for a table cell.
 */
#include "model/DicomTagRows.h"

#include <dcmtk/dcmdata/dcdicent.h>
#include <dcmtk/dcmdata/dcdict.h>
#include <dcmtk/dcmdata/dcelem.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcsequen.h>
#include <dcmtk/dcmdata/dcstack.h>
#include <dcmtk/dcmdata/dcvr.h>

#include <cwctype>
#include <unordered_map>

#include "model/CharacterSet.h"
#include "util/LengthFormat.h"

namespace {

const wchar_t unknownTagName[] = L"Unknown Tag & Data";

void AppendHex4(std::wstring& text, uint16_t value) {
    static const wchar_t digits[] = L"0123456789ABCDEF";
    // Four upper-case hex digits, most significant first: 0x7FE0 gives "7FE0".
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
    // The entry belongs to the dictionary, so its name is copied before the read lock is released.
    const DcmDataDictionary& dictionary = dcmDataDict.rdlock();
    const DcmDictEntry* entry = dictionary.findEntry(tag, tag.getPrivateCreator());
    std::wstring name = entry && entry->getTagName() ? Widen(entry->getTagName()) : unknownTagName;
    dcmDataDict.rdunlock();
    return name;
}

// Nesting of the object on top of the stack: two levels for every sequence around it, one less for an
// item itself; the sequence holding it, and its place there, for an item.
int DepthOf(DcmStack& stack, DcmSequenceOfItems*& parent) {
    int sequences = 0;
    parent = nullptr;
    // Index 0 is the top object itself; the first sequence found going outward is the innermost
    // one, the item's parent.
    for (unsigned long i = 1; i < stack.card(); ++i) {
        DcmObject* ancestor = stack.elem(i);
        if (ancestor && ancestor->ident() == EVR_SQ) {
            if (!parent)
                parent = static_cast<DcmSequenceOfItems*>(ancestor);
            ++sequences;
        }
    }
    const bool item = stack.top() && stack.top()->ident() == EVR_item;
    // Example: an element inside an item of a top-level sequence has one sequence around it and
    // gets depth 2; the item gets 1; the sequence itself gets 0.
    return 2 * sequences - (item && sequences > 0 ? 1 : 0);
}

std::wstring Lower(const std::wstring& text) {
    std::wstring lower = text;
    for (wchar_t& c : lower)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return lower;
}

} // namespace

bool CDicomTagRows::Matches(const Row& row, const std::wstring& text) {
    if (text.empty())
        return true;
    // Group rows match only the empty text, so a filter hides them.
    if (row.groupRow)
        return false;
    const std::wstring wanted = Lower(text);
    for (const std::wstring* field : {&row.tag, &row.description, &row.value})
        if (Lower(*field).find(wanted) != std::wstring::npos)
            return true;
    return false;
}

std::wstring CDicomTagRows::ShownValue(const Row& row, size_t maxLength) {
    if (row.value.size() <= maxLength)
        return row.value;
    // Cuts at the last backslash at or before `maxLength`: "10\20\30" with a limit of 6 becomes
    // "10\20…" plus " (3 values)". With no backslash, or one only at the start, the cut is a hard
    // cut at `maxLength`.
    size_t cut = row.value.rfind(L'\\', maxLength);
    if (cut == std::wstring::npos || cut == 0)
        cut = maxLength;
    std::wstring shown = row.value.substr(0, cut) + L"\u2026";
    if (row.valueCount > 1)
        shown += L" (" + std::to_wstring(row.valueCount) + L" values)";
    else
        shown += L" (" + std::to_wstring(row.value.size()) + L" characters)";
    return shown;
}

std::vector<CDicomTagRows::Row> CDicomTagRows::Build(DcmItem* dataset) {
    std::vector<Row> rows;
    if (!dataset)
        return rows;
    // A rough guess: card counts only top-level elements, while rows include nested ones and group
    // rows.
    rows.reserve(dataset->card() * 2);
    // One code page, from the top data set, is used for every nested element too.
    const int codePage = GetItemCodePage(dataset);

    uint16_t previousGroup = 0;
    // Items are met in order, so each sequence's count so far numbers the next one.
    std::unordered_map<const DcmSequenceOfItems*, unsigned long> itemsSeen;
    DcmStack stack;
    // Passing true makes nextObject descend into sequences and items, so the stack always holds
    // the path from the top object.
    while (dataset->nextObject(stack, OFTrue).good()) {
        DcmObject* object = stack.top();
        const DcmTag& tag = object->getTag();
        const DcmEVR vr = object->getVR();
        const uint16_t group = tag.getGroup();
        DcmSequenceOfItems* parent = nullptr;
        const int depth = DepthOf(stack, parent);
        // Nested elements leave `previousGroup` alone, so a sequence's contents do not break a
        // top-level run of one group.
        if (depth == 0 && group != previousGroup) {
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
        row.depth = depth;
        if (object->ident() == EVR_item)
            row.description = L"Item " + std::to_wstring(++itemsSeen[parent]);
        else
            row.description = DictionaryName(tag);
        // A sequence of unknown VR (read as UN of undefined length) is still a sequence.
        const bool unknown = IsUnknownVR(vr) && object->isLeaf();
        // An unknown VR on a non-leaf object was parsed as a sequence and is shown as "SQ"; on a
        // leaf it is shown as "UN".
        row.vr = unknown ? L"UN" : IsUnknownVR(vr) ? L"SQ" : Widen(DcmVR(vr).getVRName());
        if (unknown) {
            // Bytes without a known meaning: their count is all that can be said.
            const Uint32 length = object->getLength();
            row.value = FormatGroupedCount(length) + (length == 1 ? L" byte" : L" bytes");
        } else if (object->isLeaf() && !IsUnknownVR(vr)) {
            row.valueCount = object->getVM();
            // OB and OW keep their value count but show no text.
            if (vr != EVR_OB && vr != EVR_OW)
                row.value = GetElementText(static_cast<DcmElement*>(object), codePage);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}
