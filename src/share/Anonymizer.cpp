/*
 * De-identifies DICOM data sets and writes them out as numbered copies. WriteAnonymizedCopies
 * reads each source and skips those that may show burned-in text. It runs CAnonymizer::Apply on
 * each remaining copy and writes it under the first free IMnnnnnn.dcm name. Apply sends every
 * element through ApplyToItem, which drops private tags unless the options keep them and otherwise
 * follows ResolveDeidentifyAction, recursing into sequences. It then stamps the chosen identity
 * and the de-identification method. The anonymizer's UID map is the state shared across all files
 * of one export.
 */
#include "share/Anonymizer.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcsequen.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmdata/dcvr.h>

#include "imaging/DicomFileWriter.h"
#include "model/DicomNestingCheck.h"
#include "share/SourceCopy.h"
#include "util/ReplacementFile.h"
#include "util/Utf8.h"

namespace {

// Includes IS and DS, which hold numbers as decimal text, alongside the binary numeric
// representations.
bool IsNumericVr(DcmEVR vr) {
    switch (vr) {
    case EVR_US:
    case EVR_SS:
    case EVR_UL:
    case EVR_SL:
    case EVR_UV:
    case EVR_SV:
    case EVR_FL:
    case EVR_FD:
    case EVR_IS:
    case EVR_DS:
        return true;
    default:
        return false;
    }
}

// The value representation the element stands for: the dictionary's, where the file wrote UN.
DcmEVR EffectiveVr(DcmElement& element) {
    // Private (odd group) elements keep UN, since the dictionary cannot name them. A standard tag
    // read as UN takes the dictionary's VR when the dictionary knows it; for example, a UN-encoded
    // (0010,0010) is treated as PN.
    const DcmEVR vr = element.ident();
    if (vr != EVR_UN || (element.getGTag() & 1))
        return vr;
    DcmTag known(element.getGTag(), element.getETag());
    return known.getEVR() == EVR_UNKNOWN ? vr : known.getEVR();
}

void PutDummy(DcmElement& element, DcmEVR vr) {
    switch (vr) {
    case EVR_PN:
        element.putString("ANONYMOUS");
        break;
    case EVR_DA:
        element.putString("19000101");
        break;
    case EVR_DT:
        element.putString("19000101000000");
        break;
    case EVR_TM:
        element.putString("000000");
        break;
    case EVR_AE:
    case EVR_CS:
    case EVR_LO:
    case EVR_SH:
    case EVR_ST:
    case EVR_LT:
    case EVR_UT:
    case EVR_UC:
        element.putString("ANONYMIZED");
        break;
    default:
        // Numeric elements get "0" only when actually stored with that VR. An element read as UN
        // is cleared instead, even when the dictionary calls it numeric, as is any VR not listed.
        if (IsNumericVr(vr) && element.ident() == vr)
            element.putString("0");
        else
            element.clear();
    }
}

std::string Trimmed(const OFString& text) {
    std::string value(text.c_str(), text.length());
    // Strips the trailing spaces and NUL bytes DICOM uses to pad values to even length; leading
    // characters are kept.
    while (!value.empty() && (value.back() == ' ' || value.back() == '\0'))
        value.pop_back();
    return value;
}

void AddMethodCode(DcmItem& dataset, const char* value, const char* meaning) {
    DcmItem* item = nullptr;
    // Item position -2 has DCMTK append a new item; if the sequence or item cannot be made, the
    // code is quietly not added.
    if (dataset.findOrCreateSequenceItem(DCM_DeidentificationMethodCodeSequence, item, -2).bad() || !item)
        return;
    item->putAndInsertString(DCM_CodeValue, value);
    item->putAndInsertString(DCM_CodingSchemeDesignator, "DCM");
    item->putAndInsertString(DCM_CodeMeaning, meaning);
}

bool IsFree(const std::wstring& path) {
    struct stat info;
    // lstat does not follow links, so a dangling symbolic link counts as taken. Any other lstat
    // error also counts as taken: only "no such entry" frees a name.
    return lstat(WideToUtf8(path).c_str(), &info) != 0 && errno == ENOENT;
}

} // namespace

CAnonymizer::CAnonymizer(const CDeidentifyOptions& options, const Identity& identity)
    : options(options), identity(identity) {}

// Looks the source UID up first, so each occurrence across all files of the export gets the same
// replacement. A new UID under DCMTK's site root is generated only on first sight. The 100-byte
// buffer is well above the 64-character UID limit.
std::string CAnonymizer::MapUid(const std::string& uid) {
    auto found = uids.find(uid);
    if (found != uids.end())
        return found->second;
    char buffer[100];
    std::string fresh = dcmGenerateUniqueIdentifier(buffer, SITE_INSTANCE_UID_ROOT);
    uids.emplace(uid, fresh);
    return fresh;
}

void CAnonymizer::ApplyToItem(DcmItem& item, unsigned depth) {
    // Walks elements from last to first so that removing element i does not shift the ones still
    // to be visited.
    for (unsigned long i = item.card(); i-- > 0;) {
        DcmElement* element = item.getElement(i);
        if (!element)
            continue;
        const DcmTagKey tag = element->getTag().getXTag();
        const uint16_t group = tag.getGroup();
        const uint16_t number = tag.getElement();
        const DcmEVR vr = EffectiveVr(*element);
        if (group & 1) {
            // Private: kept only under the safe-private option, from a listed creator, and numeric.
            bool keep = false;
            // Element numbers below 0x0010 are never kept, whatever the option says.
            if (options.keepPrivate && number >= 0x0010) {
                OFString creator;
                // For a data element such as (0009,1003) the creator is (0009,0010), since 0x1003
                // >> 8 is 0x10; a creator element (0x0010 to 0x00FF) looks itself up.
                const DcmTagKey creatorTag(group,
                                           number <= 0x00FF ? number : static_cast<uint16_t>(number >> 8));
                if (item.findAndGetOFString(creatorTag, creator).good() &&
                    IsSafePrivateCreator(Trimmed(creator)))
                    keep = number <= 0x00FF || IsNumericVr(vr);
            }
            if (!keep)
                delete item.remove(i);
            continue;
        }
        switch (ResolveDeidentifyAction(tag, DcmVR(vr).getVRName(), options)) {
        case EDeidentifyAction::Keep:
            break;
        case EDeidentifyAction::Remove:
            delete item.remove(i);
            break;
        case EDeidentifyAction::Empty:
            element->clear();
            break;
        case EDeidentifyAction::Dummy:
            PutDummy(*element, vr);
            break;
        case EDeidentifyAction::NewUid: {
            OFString values;
            if (element->getOFStringArray(values).bad())
                break;
            std::string mapped;
            std::string text(values.c_str(), values.length());
            size_t start = 0;
            while (start <= text.size()) {
                // Splits a multi-valued UID at backslashes and maps each value separately, keeping
                // empty values as empty slots. For example, A\B becomes A'\B', and A\\B keeps its
                // empty middle value.
                const size_t end = std::min(text.find('\\', start), text.size());
                const std::string uid = Trimmed(OFString(text.substr(start, end - start).c_str()));
                if (!mapped.empty() || start > 0)
                    mapped += '\\';
                if (!uid.empty())
                    mapped += MapUid(uid);
                start = end + 1;
            }
            element->putString(mapped.c_str());
            break;
        }
        case EDeidentifyAction::Process:
            if (element->ident() == EVR_SQ) {
                auto& sequence = static_cast<DcmSequenceOfItems&>(*element);
                // Past kMaxSequenceDepth every item of the sequence is dropped instead of being
                // descended into.
                if (depth >= kMaxSequenceDepth) {
                    sequence.clear();
                    break;
                }
                for (unsigned long k = 0; k < sequence.card(); ++k)
                    if (DcmItem* nested = sequence.getItem(k))
                        ApplyToItem(*nested, depth + 1);
            } else {
                // A non-sequence element marked Process is emptied.
                element->clear();
            }
            break;
        }
    }
}

// Records what was done: Patient Identity Removed YES, a backslash-separated De-identification
// Method naming each retained option, and matching method codes. The old code sequence is deleted
// first so that applying twice does not stack duplicate items. keepDescriptions changes only the
// method text; no code item is added for it.
void CAnonymizer::RecordMethod(DcmItem& dataset) {
    dataset.putAndInsertString(DCM_PatientIdentityRemoved, "YES");
    std::string method = "Basic Application Confidentiality Profile";
    if (options.keepDates)
        method += "\\Full Dates Retained";
    if (options.keepDescriptions)
        method += "\\Descriptions Retained";
    if (options.keepPrivate)
        method += "\\Safe Private Retained";
    dataset.putAndInsertString(DCM_DeidentificationMethod, method.c_str());
    dataset.findAndDeleteElement(DCM_DeidentificationMethodCodeSequence);
    AddMethodCode(dataset, "113100", "Basic Application Confidentiality Profile");
    if (options.keepDates)
        AddMethodCode(dataset, "113106", "Retain Longitudinal Temporal Information Full Dates Option");
    if (options.keepPrivate)
        AddMethodCode(dataset, "113111", "Retain Safe Private Option");
    dataset.putAndInsertString(DCM_LongitudinalTemporalInformationModified,
                               options.keepDates ? "UNMODIFIED" : "REMOVED");
}

// The profile runs first, then the chosen identity overwrites name and ID; an empty identity field
// leaves whatever the profile made of that attribute.
void CAnonymizer::Apply(DcmItem& dataset) {
    ApplyToItem(dataset, 0);
    if (!identity.patientName.empty())
        dataset.putAndInsertString(DCM_PatientName, identity.patientName.c_str());
    if (!identity.patientId.empty())
        dataset.putAndInsertString(DCM_PatientID, identity.patientId.c_str());
    RecordMethod(dataset);
}

bool CAnonymizer::MayHaveBurnedInText(DcmItem& dataset) {
    OFString burnedIn;
    // A present, non-empty Burned In Annotation decides alone, so "NO" returns false even for
    // ultrasound.
    if (dataset.findAndGetOFString(DCM_BurnedInAnnotation, burnedIn).good() && !burnedIn.empty())
        return Trimmed(burnedIn) == "YES";
    OFString modality, sopClass;
    dataset.findAndGetOFString(DCM_Modality, modality);
    dataset.findAndGetOFString(DCM_SOPClassUID, sopClass);
    const std::string kind = Trimmed(modality);
    const std::string classUid = Trimmed(sopClass);
    auto startsWith = [&](const char* prefix) { return classUid.rfind(prefix, 0) == 0; };
    // Otherwise the guess rests on Modality US or DOC, or on the SOP Class UID beginning with one
    // of these strings, matched as raw text prefixes.
    return kind == "US" || kind == "DOC" || startsWith("1.2.840.10008.5.1.4.1.1.7") ||
           startsWith("1.2.840.10008.5.1.4.1.1.104") || startsWith("1.2.840.10008.5.1.4.1.1.3.1") ||
           startsWith("1.2.840.10008.5.1.4.1.1.6");
}

CAnonymizeSummary WriteAnonymizedCopies(const std::vector<std::wstring>& sources, const std::wstring& folder,
                                        CAnonymizer& anonymizer, bool includeBurnedIn,
                                        const std::function<bool(size_t)>& progress) {
    CAnonymizeSummary summary;
    // Paths are joined with '/'; a folder already ending in '/' is used as is.
    std::wstring base = folder;
    if (!base.empty() && base.back() != L'/')
        base += L'/';
    // The counter persists across sources, so names keep rising and earlier names are not probed
    // again; if IM000001.dcm exists, the first copy becomes IM000002.dcm.
    unsigned counter = 0;
    for (size_t index = 0; index < sources.size(); ++index) {
        const std::wstring& source = sources[index];
        std::wstring reason;
        std::unique_ptr<DcmFileFormat> copy = ReadSourceCopy(source, reason);
        if (!copy) {
            summary.failed.emplace_back(source, reason);
        } else if (!includeBurnedIn && CAnonymizer::MayHaveBurnedInText(*copy->getDataset())) {
            summary.burnedIn.push_back(source);
        } else {
            // The transfer syntax is taken before Apply changes the data set, and an unknown one
            // falls back to Explicit VR Little Endian.
            E_TransferSyntax transferSyntax = copy->getDataset()->getOriginalXfer();
            if (transferSyntax == EXS_Unknown)
                transferSyntax = EXS_LittleEndianExplicit;
            anonymizer.Apply(*copy->getDataset());
            // Never over an existing name, nor through a link planted under one.
            std::wstring target;
            do {
                wchar_t name[32];
                std::swprintf(name, 32, L"IM%06u.dcm", ++counter);
                target = base + name;
            } while (!IsFree(target));
            const int error = WriteDicomFile(*copy, target, transferSyntax);
            if (error == 0)
                summary.written.push_back(target);
            else
                summary.failed.emplace_back(source, DescribeWriteError(error));
        }
        // progress gets the count handled so far, skips and failures included. Cancelling on the
        // last source leaves cancelled false, since nothing was left undone.
        if (progress && !progress(index + 1)) {
            summary.cancelled = index + 1 < sources.size();
            break;
        }
    }
    return summary;
}
