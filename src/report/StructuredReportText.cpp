/*
 * Renders a DICOM structured report as plain text using DCMTK's dcmsr. DescribeStructuredReport
 * parses the data set into a DSRDocument with relationship constraints relaxed. It then hands both
 * the raw data set and the parsed document to CReportWriter, whose Header and Content output are
 * joined by a blank line. The writer reads the code page once and passes every string value
 * through ReportLineText via Text. Header, Author and Content all move the document tree's one
 * shared cursor, so each repositions it before reading. IsStructuredReport is a cheap pre-check
 * that looks only at the SOP Class UID.
 */
#include "report/StructuredReportText.h"

#include <cstdio>
#include <map>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcsequen.h>
#include <dcmtk/dcmsr/dsrdoc.h>

#include "model/CharacterSet.h"
#include "report/ReportText.h"

namespace {

// Long lists (polylines, frame lists) are cut so that one item stays one readable line.
constexpr size_t kMaxListedValues = 16;

// A coordinate as its shortest decimal form ("12.5", not "12.500000").
std::string Number(float value) {
    char text[32];
    // %g keeps six significant digits and drops trailing zeros: 12.5f gives "12.5", while
    // 1234567.0f gives "1.23457e+06".
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

// Holds references to the data set and the parsed document, so it must not outlive either; the
// code page is fixed at construction from the data set.
class CReportWriter {
public:
    CReportWriter(DcmDataset& dataset, DSRDocument& document)
        : dataset(dataset), document(document), codePage(GetItemCodePage(&dataset)) {}

    std::string Header();
    std::string Content();

private:
    std::string Text(const OFString& bytes) const {
        return ReportLineText(std::string(bytes.c_str()), codePage);
    }
    std::string Code(const DSRCodedEntryValue& code) const;
    std::string Value(DSRContentItem& item) const;
    std::string Author();

    DcmDataset& dataset;
    DSRDocument& document;
    int codePage;
};

// Prefers the Code Meaning; a code without one shows its Code Value, and a code with neither gives
// an empty string.
std::string CReportWriter::Code(const DSRCodedEntryValue& code) const {
    if (!code.getCodeMeaning().empty())
        return Text(code.getCodeMeaning());
    return Text(code.getCodeValue());
}

// Gives one line of text per value type; types not listed, such as containers, give an empty
// string, and Content then prints the concept name alone.
std::string CReportWriter::Value(DSRContentItem& item) const {
    switch (item.getValueType()) {
    case DSRTypes::VT_Text:
    case DSRTypes::VT_UIDRef:
        return Text(item.getStringValue());
    case DSRTypes::VT_Date:
        return FormatReportDate(Text(item.getStringValue()));
    case DSRTypes::VT_Time:
        return FormatReportTime(Text(item.getStringValue()));
    case DSRTypes::VT_DateTime:
        return FormatReportDateTime(Text(item.getStringValue()));
    case DSRTypes::VT_PName:
        return FormatReportPersonName(Text(item.getStringValue()));
    case DSRTypes::VT_Code:
        return Code(item.getCodeValue());
    case DSRTypes::VT_Num: {
        const DSRNumericMeasurementValue& number = item.getNumericValue();
        if (number.getNumericValue().empty()) {
            // An empty measurement says why through its qualifier ("Not a number", ...).
            const DSRCodedEntryValue& qualifier = number.getNumericValueQualifier();
            return qualifier.isEmpty() ? "(no value)" : "(" + Code(qualifier) + ")";
        }
        std::string text = Text(number.getNumericValue());
        const DSRCodedEntryValue& unit = number.getMeasurementUnit();
        // UCUM's codes are the usual unit symbols ("mm", "cm2"); "1" is a number without unit.
        std::string symbol =
            unit.getCodingSchemeDesignator() == "UCUM" ? Text(unit.getCodeValue()) : Code(unit);
        // Example: value "12.5" with UCUM unit "mm" gives "12.5 mm"; with UCUM "1" or "{ratio}"
        // just "12.5"; a unit from another scheme shows its Code Meaning.
        if (symbol == "1" || symbol == "{ratio}")
            symbol.clear();
        if (!symbol.empty())
            text += " " + symbol;
        return text;
    }
    case DSRTypes::VT_SCoord: {
        // Only the writable value hands out its points.
        DSRSpatialCoordinatesValue* value = item.getSpatialCoordinatesPtr();
        // Without a writable value pointer the item shows no value at all.
        if (!value)
            return "";
        DSRSpatialCoordinatesValue& coordinates = *value;
        std::string text = DSRTypes::graphicTypeToReadableName(coordinates.getGraphicType());
        DSRGraphicDataList& points = coordinates.getGraphicDataList();
        const size_t count = points.getNumberOfItems();
        // dcmsr's lists are indexed from 1 here. At most 16 points print as (column, row); with 20
        // points the text ends after the 16th pair with " ... (20 points)".
        for (size_t i = 1; i <= count && i <= kMaxListedValues; ++i) {
            const DSRGraphicDataItem& point = points.getItem(i);
            text += " (" + Number(point.Column) + ", " + Number(point.Row) + ")";
        }
        if (count > kMaxListedValues)
            text += " ... (" + std::to_string(count) + " points)";
        return text;
    }
    case DSRTypes::VT_SCoord3D: {
        DSRSpatialCoordinates3DValue* value = item.getSpatialCoordinates3DPtr();
        if (!value)
            return "";
        DSRSpatialCoordinates3DValue& coordinates = *value;
        std::string text = DSRTypes::graphicType3DToReadableName(coordinates.getGraphicType());
        DSRGraphicData3DList& points = coordinates.getGraphicDataList();
        const size_t count = points.getNumberOfItems();
        for (size_t i = 1; i <= count && i <= kMaxListedValues; ++i) {
            const DSRGraphicData3DItem& point = points.getItem(i);
            text +=
                " (" + Number(point.XCoord) + ", " + Number(point.YCoord) + ", " + Number(point.ZCoord) + ")";
        }
        if (count > kMaxListedValues)
            text += " ... (" + std::to_string(count) + " points)";
        // The frame of reference UID is appended only when it is set.
        const OFString& frame = coordinates.getFrameOfReferenceUID();
        if (!frame.empty())
            text += " in frame of reference " + Text(frame);
        return text;
    }
    // Only the temporal range type is shown, not the referenced samples, offsets or times.
    case DSRTypes::VT_TCoord:
        return DSRTypes::temporalRangeTypeToReadableName(
            item.getTemporalCoordinates().getTemporalRangeType());
    case DSRTypes::VT_Composite:
        return "object " + Text(item.getCompositeReference().getSOPInstanceUID());
    case DSRTypes::VT_Waveform:
        return "waveform " + Text(item.getWaveformReference().getSOPInstanceUID());
    case DSRTypes::VT_Image: {
        const DSRImageReferenceValue& image = item.getImageReference();
        std::string text = "image " + Text(image.getSOPInstanceUID());
        const DSRImageFrameList& frames = image.getFrameList();
        const size_t count = frames.getNumberOfItems();
        // Example: frames 1, 2 and 3 give "image <uid> frames 1, 2, 3"; a single frame uses
        // "frame"; more than 16 end with ", ..."; no frame list adds nothing after the UID.
        if (count > 0) {
            text += count == 1 ? " frame" : " frames";
            for (size_t i = 1; i <= count && i <= kMaxListedValues; ++i)
                text += (i == 1 ? " " : ", ") + std::to_string(frames.getItem(i));
            if (count > kMaxListedValues)
                text += ", ...";
        }
        return text;
    }
    default:
        return "";
    }
}

// The author: the Author Observer Sequence's first person, else the person observer the root's
// observation context names (Basic Text and Enhanced reports keep it only there).
std::string CReportWriter::Author() {
    DcmItem* observer = nullptr;
    // Only item 0 of the Author Observer Sequence is looked at; an empty Person Name there falls
    // through to the content tree.
    if (dataset.findAndGetSequenceItem(DCM_AuthorObserverSequence, observer, 0).good() && observer) {
        OFString name;
        if (observer->findAndGetOFStringArray(DCM_PersonName, name).good() && !name.empty())
            return FormatReportPersonName(Text(name));
    }
    DSRDocumentTree& tree = document.getTree();
    // Only the root's direct children are checked, walking siblings with gotoNext; the first one
    // matching relationship, value type and concept code wins. The cursor is left wherever the
    // search stopped.
    if (tree.gotoRoot() && tree.goDown()) {
        do {
            DSRContentItem& item = tree.getCurrentContentItem();
            if (item.getRelationshipType() == DSRTypes::RT_hasObsContext &&
                item.getValueType() == DSRTypes::VT_PName &&
                item.getConceptName().getCodeValue() == "121008" &&
                item.getConceptName().getCodingSchemeDesignator() == "DCM")
                return FormatReportPersonName(Text(item.getStringValue()));
        } while (tree.gotoNext());
    }
    return "";
}

// Builds "Label: value" lines in a fixed order, and the line lambda drops any label whose value is
// empty. One OFString is reused for several getters, each call overwriting it. The Title is read
// from the root's concept name before Author moves the tree cursor.
std::string CReportWriter::Header() {
    std::string text;
    auto line = [&text](const char* label, const std::string& value) {
        if (!value.empty())
            text += std::string(label) + ": " + value + "\n";
    };
    OFString value, id;
    document.getPatientName(value);
    document.getPatientID(id);
    std::string patient = FormatReportPersonName(Text(value));
    if (!id.empty())
        patient += (patient.empty() ? "ID " : " (ID ") + Text(id) + (patient.empty() ? "" : ")");
    line("Patient", patient);
    document.getStudyDescription(value);
    std::string study = Text(value);
    document.getStudyDate(value);
    if (!value.empty())
        study += (study.empty() ? "" : ", ") + FormatReportDate(Text(value));
    document.getAccessionNumber(value);
    if (!value.empty())
        study += (study.empty() ? "accession " : ", accession ") + Text(value);
    line("Study", study);
    DSRDocumentTree& tree = document.getTree();
    if (tree.gotoRoot())
        line("Title", Code(tree.getCurrentContentItem().getConceptName()));
    line("Kind", DSRTypes::documentTypeToReadableName(document.getDocumentType()));
    // A flag dcmsr reports as invalid produces no Completion or Verification line at all.
    if (document.getCompletionFlag() != DSRTypes::CF_invalid) {
        std::string completion = DSRTypes::completionFlagToEnumeratedValue(document.getCompletionFlag());
        document.getCompletionFlagDescription(value);
        if (!value.empty())
            completion += " (" + Text(value) + ")";
        line("Completion", completion);
    }
    if (document.getVerificationFlag() != DSRTypes::VF_invalid) {
        std::string verification =
            DSRTypes::verificationFlagToEnumeratedValue(document.getVerificationFlag());
        const size_t observers = document.getNumberOfVerifyingObservers();
        // Verifying observers are numbered from 1, and one that cannot be read is skipped.
        // Example: "VERIFIED by <name> (<organization>) on <date and time>".
        for (size_t i = 1; i <= observers; ++i) {
            OFString when, name, organization;
            if (document.getVerifyingObserver(i, when, name, organization).bad())
                continue;
            verification += (i == 1 ? " by " : "; ") + FormatReportPersonName(Text(name));
            if (!organization.empty())
                verification += " (" + Text(organization) + ")";
            if (!when.empty())
                verification += " on " + FormatReportDateTime(Text(when));
        }
        line("Verification", verification);
    }
    line("Author", Author());
    document.getContentDate(value);
    // Date and time are joined by a space, and either one alone is still shown.
    std::string date = FormatReportDate(Text(value));
    document.getContentTime(value);
    if (!value.empty())
        date += (date.empty() ? "" : " ") + FormatReportTime(Text(value));
    line("Date", date);
    return text;
}

// Writes one line per content item in depth-first order. A first pass records every node's concept
// name by node ID, because a by-reference item may point to a node the printing pass has not
// reached yet.
std::string CReportWriter::Content() {
    std::string text;
    DSRDocumentTree& tree = document.getTree();
    if (!tree.gotoRoot())
        return text;
    // Items referenced from elsewhere in the tree are named by their concept in the referring line.
    std::map<size_t, std::string> names;
    do
        names[tree.getNodeID()] = Code(tree.getCurrentContentItem().getConceptName());
    while (tree.iterate());
    // The naming pass leaves the cursor at the end of the walk, so printing restarts from the
    // root.
    tree.gotoRoot();
    do {
        const size_t level = tree.getLevel();
        // A level of 1 gets no indent and each deeper level two more spaces, so level 3 gets four;
        // a level of 0 is clamped to none.
        text.append((level > 0 ? level - 1 : 0) * 2, ' ');
        DSRContentItem& item = tree.getCurrentContentItem();
        if (item.getValueType() == DSRTypes::VT_byReference) {
            const auto target = names.find(item.getReferencedNodeID());
            text += "(see " +
                    (target == names.end() || target->second.empty() ? "another item" : target->second) +
                    ")\n";
            // In a do-while, continue jumps to tree.iterate(), so the walk still advances past the
            // reference item.
            continue;
        }
        const std::string name = Code(item.getConceptName());
        const std::string value = Value(item);
        text += name;
        if (!value.empty())
            text += (name.empty() ? "" : ": ") + value;
        // An item with neither name nor value still gets a line, its value type's readable name in
        // parentheses, so the tree's shape stays visible.
        if (name.empty() && value.empty())
            text += std::string("(") + DSRTypes::valueTypeToReadableName(item.getValueType()) + ")";
        text += '\n';
    } while (tree.iterate());
    return text;
}

} // namespace

bool IsStructuredReport(DcmDataset& dataset) {
    OFString sopClass;
    // If the SOP Class UID cannot be read the string stays empty, maps to an invalid document
    // type, and the result is false.
    dataset.findAndGetOFString(DCM_SOPClassUID, sopClass);
    return DSRTypes::sopClassUIDToDocumentType(sopClass) != DSRTypes::DT_invalid;
}

bool DescribeStructuredReport(DcmDataset& dataset, std::string& text, std::string& error) {
    DSRDocument document;
    // Reports from the field often break a rule of their template's relationships; they are shown as
    // they are rather than refused. Item values stay checked.
    const OFCondition status = document.read(dataset, DSRTypes::RF_ignoreRelationshipConstraints |
                                                          DSRTypes::RF_acceptUnknownRelationshipType);
    // On failure text is left untouched and error carries dcmsr's condition text.
    if (status.bad()) {
        error = std::string("not a readable structured report: ") + status.text();
        return false;
    }
    CReportWriter writer(dataset, document);
    text = writer.Header() + "\n" + writer.Content();
    return true;
}
