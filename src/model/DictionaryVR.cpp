#include "model/DictionaryVR.h"

#include <cstring>
#include <string>
#include <vector>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdicent.h>
#include <dcmtk/dcmdata/dcdict.h>
#include <dcmtk/dcmdata/dcelem.h>
#include <dcmtk/dcmdata/dcistrmb.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcsequen.h>
#include <dcmtk/dcmdata/dcvr.h>

#include "model/DicomNestingCheck.h"

namespace {

// The dictionary's VR for the tag, EVR_UNKNOWN when it has none to offer.
DcmEVR DictionaryVR(const DcmTag& tag) {
    const DcmDataDictionary& dictionary = dcmDataDict.rdlock();
    const DcmDictEntry* entry = dictionary.findEntry(tag, tag.getPrivateCreator());
    const DcmEVR vr = entry ? entry->getEVR() : EVR_UNKNOWN;
    dcmDataDict.rdunlock();
    return vr == EVR_UN || vr == EVR_UNKNOWN || vr == EVR_UNKNOWN2B ? EVR_UNKNOWN : vr;
}

// Sequences can nest no deeper than the value holds item tags: with few enough, DCMTK's recursive
// parser is safe whatever the bytes say.
bool FewItemTags(const Uint8* bytes, size_t length) {
    static const Uint8 itemTag[] = {0xFE, 0xFF, 0x00, 0xE0};
    unsigned count = 0;
    for (size_t i = 0; i + 4 <= length; ++i)
        if (std::memcmp(bytes + i, itemTag, 4) == 0 && ++count > kMaxSequenceDepth)
            return false;
    return true;
}

void AppendHeader(std::string& buffer, const DcmTagKey& tag, Uint32 length, bool bigEndian) {
    auto put = [&](Uint32 value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            const int shift = bigEndian ? 8 * (bytes - 1 - i) : 8 * i;
            buffer.push_back(static_cast<char>((value >> shift) & 0xFF));
        }
    };
    put(tag.getGroup(), 2);
    put(tag.getElement(), 2);
    put(length, 4);
}

// The element again with the dictionary's VR, or null when it must stay as it is. It is parsed by
// DCMTK as an element of an implicit VR data set, which takes the VR from the dictionary.
DcmElement* Reread(DcmElement& unknown, bool bigEndian) {
    const DcmTag& tag = unknown.getTag();
    const DcmEVR vr = DictionaryVR(tag);
    if (vr == EVR_UNKNOWN)
        return nullptr;
    const size_t width = DcmVR(vr).getValueWidth();
    const Uint32 length = unknown.getLength();
    if (width > 1 && length % width != 0)
        return nullptr;
    Uint8* bytes = nullptr;
    if (length > 0 && (unknown.getUint8Array(bytes).bad() || !bytes))
        return nullptr;
    const bool sequence = vr == EVR_SQ;
    if (sequence && !FewItemTags(bytes, length))
        return nullptr;
    // A sequence's value is always implicit VR little endian; other values keep the file's order.
    const bool swapped = bigEndian && !sequence;

    std::string buffer;
    if (tag.isPrivate() && !tag.isPrivateReservation()) {
        // The private creator comes first, so that the dictionary finds the private tag.
        const char* creator = tag.getPrivateCreator();
        if (!creator)
            return nullptr;
        std::string value = creator;
        if (value.size() % 2)
            value.push_back(' ');
        AppendHeader(buffer, DcmTagKey(tag.getGroup(), tag.getElement() >> 8), Uint32(value.size()), swapped);
        buffer += value;
    }
    AppendHeader(buffer, tag, length, swapped);
    if (length > 0)
        buffer.append(reinterpret_cast<const char*>(bytes), length);

    DcmDataset parsed;
    DcmInputBufferStream stream;
    stream.setBuffer(buffer.data(), static_cast<offile_off_t>(buffer.size()));
    stream.setEos();
    parsed.transferInit();
    const OFCondition status =
        parsed.read(stream, swapped ? EXS_BigEndianImplicit : EXS_LittleEndianImplicit, EGL_noChange);
    parsed.transferEnd();
    if (status.bad())
        return nullptr;
    DcmElement* element = parsed.remove(tag);
    // All of the value must have gone into the element (a sequence's length is its items').
    if (element && (element->ident() == EVR_UN || (!sequence && element->getLength() != length))) {
        delete element;
        return nullptr;
    }
    return element;
}

void ApplyTo(DcmItem& item, bool bigEndian, unsigned depth) {
    if (depth > kMaxSequenceDepth)
        return;
    std::vector<DcmElement*> unknown;
    for (unsigned long i = 0; i < item.card(); ++i) {
        DcmElement* element = item.getElement(i);
        if (!element)
            continue;
        if (element->ident() == EVR_UN) {
            unknown.push_back(element);
        } else if (element->ident() == EVR_SQ) {
            auto* sequence = static_cast<DcmSequenceOfItems*>(element);
            for (unsigned long j = 0; j < sequence->card(); ++j)
                if (DcmItem* child = sequence->getItem(j))
                    ApplyTo(*child, bigEndian, depth + 1);
        }
    }
    for (DcmElement* element : unknown)
        if (DcmElement* known = Reread(*element, bigEndian))
            if (item.insert(known, OFTrue).bad())
                delete known;
}

} // namespace

void ApplyDictionaryVRs(DcmItem& item, E_TransferSyntax xfer) {
    ApplyTo(item, DcmXfer(xfer).getByteOrder() == EBO_BigEndian, 0);
}
