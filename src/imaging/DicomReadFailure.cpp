/*
 * Turns a failed DCMTK read into one line for the user. Only when the stream ran out
 * (EC_StreamNotifyClient) does it look for a truncated element. To find it, it reads the file
 * again up to the tag of the partial data set's last element, then compares the bytes left in the
 * stream with the element's declared length. Any other case, or any doubt along the way, falls
 * back to DCMTK's condition text plus the logged complaint.
 */
#include "imaging/DicomReadFailure.h"

#include <cctype>
#include <cwchar>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcistrmf.h>

#include "util/LengthFormat.h"
#include "util/Utf8.h"

namespace {

// "PixelData" as "Pixel Data".
std::wstring SpacedName(const char* name) {
    std::string words;
    // A space goes only where a capital follows a lower-case letter, so "SOPInstanceUID" becomes
    // "SOPInstance UID"; a null name gives empty text.
    for (size_t i = 0; name && name[i]; ++i) {
        if (i > 0 && std::isupper(static_cast<unsigned char>(name[i])) &&
            std::islower(static_cast<unsigned char>(name[i - 1])))
            words += ' ';
        words += name[i];
    }
    return Utf8ToWide(words);
}

std::wstring TagText(const DcmTagKey& tag) {
    // "(GGGG,EEEE)" takes 11 characters plus the terminator, within the 16.
    wchar_t text[16];
    std::swprintf(text, 16, L"(%04X,%04X)", tag.getGroup(), tag.getElement());
    return text;
}

// The last element of the data set when the file ends inside its value: read again up to it, the
// stream stands at the start of its value and holds what is left of the file.
std::wstring DescribeTruncation(const std::string& path, DcmFileFormat& partial) {
    DcmDataset* dataset = partial.getDataset();
    if (!dataset || dataset->card() == 0)
        return {};
    DcmObject* last = dataset->getElement(dataset->card() - 1);
    // Sequences and undefined-length elements have no byte count to compare with what is left of
    // the file.
    if (!last || last->ident() == EVR_SQ || last->getLengthField() == DCM_UndefinedLength)
        return {};
    DcmTag tag = last->getTag();
    const Uint32 declared = last->getLengthField();
    DcmInputFileStream stream(path.c_str());
    if (!stream.good())
        return {};
    DcmFileFormat again;
    again.transferInit();
    const OFCondition reread = again.readUntilTag(stream, EXS_Unknown, EGL_noChange, 4096, tag);
    again.transferEnd();
    // The reread must stop exactly before the last element, leaving one element fewer; otherwise
    // the stream is not at that element's value.
    if (reread.bad() || again.getDataset()->card() + 1 != dataset->card())
        return {};
    const offile_off_t held = stream.avail();
    // Only a file holding fewer bytes than declared counts as truncated there.
    if (held < 0 || static_cast<unsigned long long>(held) >= declared)
        return {};
    return L"truncated " + SpacedName(tag.getTagName()) + L" " + TagText(tag) + L": " +
           FormatGroupedCount(static_cast<unsigned long long>(held)) + L" of " +
           FormatGroupedCount(declared) + L" bytes";
}

} // namespace

std::wstring DescribeReadFailure(const std::string& path, DcmFileFormat& partial, const OFCondition& status,
                                 const std::string& complaint) {
    std::wstring detail;
    if (status == EC_StreamNotifyClient)
        detail = DescribeTruncation(path, partial);
    // Also reached when the truncation could not be pinned down.
    if (detail.empty()) {
        detail = Utf8ToWide(status.text());
        if (!complaint.empty())
            detail += L": " + Utf8ToWide(complaint);
    }
    return detail;
}
