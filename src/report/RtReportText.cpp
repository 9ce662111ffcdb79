/*
 * Turns RT Structure Set and RT Plan data sets into short plain-text summaries. Each describer
 * reads the data set's code page once and starts with the patient and study lines from Header. It
 * then walks the relevant sequences through the Value, Sequence and Count helpers. Per-ROI colours
 * and contour counts, and per-beam monitor units, sit in sequences apart from the ones that name
 * ROIs and beams. So each describer first fills a map keyed by the number's text, then looks it up
 * while writing one line per ROI or beam.
 */
#include "report/RtReportText.h"

#include <map>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcsequen.h>

#include "model/CharacterSet.h"
#include "report/ReportText.h"

namespace {

// A value of the item as one printable line; empty when absent. Values past `index` of a
// multi-valued element are not looked at.
std::string Value(DcmItem& item, const DcmTagKey& tag, int codePage, unsigned long index = 0) {
    // Any failure to read the value (absent tag, index past the last value) yields the empty
    // string, which every caller treats as "not given".
    OFString value;
    if (item.findAndGetOFString(tag, value, index).bad())
        return "";
    return ReportLineText(std::string(value.c_str()), codePage);
}

// The items of a sequence of `item` (none when it is absent or not a sequence).
DcmSequenceOfItems* Sequence(DcmItem& item, const DcmTagKey& tag) {
    DcmSequenceOfItems* sequence = nullptr;
    if (item.findAndGetSequence(tag, sequence).bad())
        return nullptr;
    return sequence;
}

// A missing sequence counts as zero items, so every loop over an absent sequence simply does not
// run.
unsigned long Count(DcmSequenceOfItems* sequence) {
    return sequence ? sequence->card() : 0;
}

// Each of the two lines is left out entirely when all its parts are empty. For a name and the ID
// 123 the line is "Patient: <name> (ID 123)"; with only the ID it is "Patient: ID 123". Study
// joins description and formatted date with ", ", and either may stand alone.
std::string Header(DcmDataset& dataset, int codePage) {
    std::string text;
    std::string patient = FormatReportPersonName(Value(dataset, DCM_PatientName, codePage));
    const std::string id = Value(dataset, DCM_PatientID, codePage);
    if (!id.empty())
        patient += (patient.empty() ? "ID " : " (ID ") + id + (patient.empty() ? "" : ")");
    if (!patient.empty())
        text += "Patient: " + patient + "\n";
    std::string study = Value(dataset, DCM_StudyDescription, codePage);
    const std::string date = Value(dataset, DCM_StudyDate, codePage);
    if (!date.empty())
        study += (study.empty() ? "" : ", ") + FormatReportDate(date);
    if (!study.empty())
        text += "Study: " + study + "\n";
    return text;
}

} // namespace

std::string DescribeRtStructureSet(DcmDataset& dataset) {
    const int codePage = GetItemCodePage(&dataset);
    std::string text = Header(dataset, codePage);
    // Written even when the label is absent, in which case the line ends right after the colon.
    text += "Structure set: " + Value(dataset, DCM_StructureSetLabel, codePage) + "\n";
    // Colours and contours are kept per ROI number in a sequence of their own.
    struct Drawing {
        std::string colour;
        unsigned long contours = 0;
    };
    // Keyed by the Referenced ROI Number as text; a later contour item with the same number
    // replaces the earlier one.
    std::map<std::string, Drawing> drawings;
    DcmSequenceOfItems* contours = Sequence(dataset, DCM_ROIContourSequence);
    for (unsigned long i = 0; i < Count(contours); ++i) {
        DcmItem& item = *contours->getItem(i);
        Drawing drawing;
        // The colour is assembled only when its first value exists; the other two are read by
        // index, giving for example "255,0,0".
        const std::string red = Value(item, DCM_ROIDisplayColor, codePage, 0);
        if (!red.empty())
            drawing.colour = red + "," + Value(item, DCM_ROIDisplayColor, codePage, 1) + "," +
                             Value(item, DCM_ROIDisplayColor, codePage, 2);
        // The count is the number of items in this ROI's Contour Sequence, zero when that sequence
        // is absent.
        drawing.contours = Count(Sequence(item, DCM_ContourSequence));
        drawings[Value(item, DCM_ReferencedROINumber, codePage)] = drawing;
    }
    DcmSequenceOfItems* rois = Sequence(dataset, DCM_StructureSetROISequence);
    text += "ROIs: " + std::to_string(Count(rois)) + "\n";
    for (unsigned long i = 0; i < Count(rois); ++i) {
        DcmItem& item = *rois->getItem(i);
        const std::string number = Value(item, DCM_ROINumber, codePage);
        const auto drawing = drawings.find(number);
        text += "  ROI " + number + ": " + Value(item, DCM_ROIName, codePage);
        // An ROI whose number has no entry in the contour map is reported as having no contours,
        // with no colour.
        if (drawing == drawings.end()) {
            text += ", no contours\n";
            continue;
        }
        if (!drawing->second.colour.empty())
            text += ", colour " + drawing->second.colour;
        // Example: a count of 1 gives "1 contour", while 0 or 3 give "0 contours" and "3
        // contours".
        text += ", " + std::to_string(drawing->second.contours) +
                (drawing->second.contours == 1 ? " contour\n" : " contours\n");
    }
    return text;
}

std::string DescribeRtPlan(DcmDataset& dataset) {
    const int codePage = GetItemCodePage(&dataset);
    std::string text = Header(dataset, codePage);
    text += "Plan: " + Value(dataset, DCM_RTPlanLabel, codePage) + "\n";
    const std::string name = Value(dataset, DCM_RTPlanName, codePage);
    if (!name.empty())
        text += "Name: " + name + "\n";
    // The prescription: each dose reference's target dose, in gray.
    DcmSequenceOfItems* doses = Sequence(dataset, DCM_DoseReferenceSequence);
    // Dose references without a Target Prescription Dose are skipped; each of the others gives one
    // line such as "Prescription: 60 Gy (PTV)".
    for (unsigned long i = 0; i < Count(doses); ++i) {
        DcmItem& item = *doses->getItem(i);
        const std::string dose = Value(item, DCM_TargetPrescriptionDose, codePage);
        if (dose.empty())
            continue;
        const std::string description = Value(item, DCM_DoseReferenceDescription, codePage);
        text +=
            "Prescription: " + dose + " Gy" + (description.empty() ? "" : " (" + description + ")") + "\n";
    }
    // Monitor units come from the fraction groups, per beam number.
    std::map<std::string, std::string> meterset;
    DcmSequenceOfItems* groups = Sequence(dataset, DCM_FractionGroupSequence);
    // Each fraction group writes its own Fractions line, but metersets from all groups share one
    // map, so a beam number listed again in a later group overwrites the earlier value.
    for (unsigned long i = 0; i < Count(groups); ++i) {
        DcmItem& group = *groups->getItem(i);
        const std::string fractions = Value(group, DCM_NumberOfFractionsPlanned, codePage);
        text += "Fractions: " + (fractions.empty() ? std::string("not given") : fractions) + "\n";
        DcmSequenceOfItems* beams = Sequence(group, DCM_ReferencedBeamSequence);
        for (unsigned long j = 0; j < Count(beams); ++j) {
            DcmItem& beam = *beams->getItem(j);
            meterset[Value(beam, DCM_ReferencedBeamNumber, codePage)] =
                Value(beam, DCM_BeamMeterset, codePage);
        }
    }
    DcmSequenceOfItems* beams = Sequence(dataset, DCM_BeamSequence);
    text += "Beams: " + std::to_string(Count(beams)) + "\n";
    for (unsigned long i = 0; i < Count(beams); ++i) {
        DcmItem& beam = *beams->getItem(i);
        const std::string number = Value(beam, DCM_BeamNumber, codePage);
        text += "  Beam " + number + ": " + Value(beam, DCM_BeamName, codePage);
        const std::string type = Value(beam, DCM_BeamType, codePage);
        const std::string radiation = Value(beam, DCM_RadiationType, codePage);
        // Type and radiation are joined by a space only when both exist, e.g. "STATIC PHOTON";
        // either one alone is written alone.
        if (!type.empty() || !radiation.empty())
            text += ", " + type + (type.empty() || radiation.empty() ? "" : " ") + radiation;
        // Energy and gantry angle as the first control point sets them.
        DcmItem* point = nullptr;
        // Only control point 0 is read; a beam without a Control Point Sequence gets neither
        // energy nor gantry angle.
        if (beam.findAndGetSequenceItem(DCM_ControlPointSequence, point, 0).good() && point) {
            const std::string energy = Value(*point, DCM_NominalBeamEnergy, codePage);
            // Photon energies are nominal accelerating potentials, conventionally in MV.
            if (!energy.empty())
                text += ", " + energy + (radiation == "PHOTON" ? " MV" : " MeV");
            const std::string gantry = Value(*point, DCM_GantryAngle, codePage);
            if (!gantry.empty())
                text += ", gantry " + gantry + " deg";
        }
        const auto units = meterset.find(number);
        // Monitor units appear only when a fraction group named this beam with a non-empty
        // meterset. Example line: "  Beam 1: AP, STATIC PHOTON, 6 MV, gantry 0 deg, 100 MU", with
        // "MU" used when Primary Dosimeter Unit is absent.
        if (units != meterset.end() && !units->second.empty()) {
            std::string unit = Value(beam, DCM_PrimaryDosimeterUnit, codePage);
            text += ", " + units->second + " " + (unit.empty() ? std::string("MU") : unit);
        }
        text += "\n";
    }
    return text;
}
