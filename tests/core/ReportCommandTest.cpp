/*
 * Runs the command line's report and extract commands end to end. Each test builds a DICOM object
 * with DCMTK: structured reports through DSRDocument, and RT and encapsulated objects as raw
 * datasets. It saves the object in a CTestFolder, runs the command through RunCliWords and
 * compares standard output line by line. Add and SetHeader move the document tree's cursor, so the
 * order of Add and goUp calls decides the nesting, and with it each line's indentation. Failures
 * must give status 1, nothing on standard output and exactly one line on standard error; a missing
 * required argument gives status 2.
 */
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmsr/dsrdoc.h>
#include <gtest/gtest.h>

#include "CliRunner.h"
#include "TestFolder.h"

namespace {

// The SOP class used by every image reference built here.
const char* const kCtImage = UID_CTImageStorage;

// Test codes use scheme 99TEST unless given. DSRCodedEntryValue takes value, scheme and meaning in
// that order, unlike this helper's parameters.
DSRCodedEntryValue Concept(const char* value, const char* meaning, const char* scheme = "99TEST") {
    return DSRCodedEntryValue(value, scheme, meaning);
}

// Adds an item to the tree at `mode` from the current one, names it, and leaves the cursor on it.
DSRContentItem& Add(DSRDocument& document, DSRTypes::E_RelationshipType relation, DSRTypes::E_ValueType type,
                    const char* meaning, DSRTypes::E_AddMode mode = DSRTypes::AM_afterCurrent) {
    DSRDocumentTree& tree = document.getTree();
    // A zero node ID means the item was not added, for example when the document kind does not
    // allow that relationship or value type.
    EXPECT_NE(0u, tree.addContentItem(relation, type, mode))
        << DSRTypes::valueTypeToReadableName(type) << " " << meaning;
    DSRContentItem& item = tree.getCurrentContentItem();
    // A null meaning leaves the concept name unset, for items shown by value alone or named by the
    // caller afterwards.
    if (meaning)
        item.setConceptName(Concept("C", meaning));
    return item;
}

// Fills the header fields the report prints and adds the root container, whose concept name
// becomes the Title line. The cursor is left on the root, so a following Add with AM_belowCurrent
// creates its first child.
void SetHeader(DSRDocument& document, const char* title) {
    document.setPatientName("Doe^Jane");
    document.setPatientID("P1");
    document.setStudyDescription("Chest CT");
    document.setStudyDate("20260101");
    document.setAccessionNumber("A7");
    document.setContentDate("20260102");
    document.setContentTime("101500");
    DSRDocumentTree& tree = document.getTree();
    EXPECT_NE(0u, tree.addContentItem(DSRTypes::RT_isRoot, DSRTypes::VT_Container));
    tree.getCurrentContentItem().setConceptName(Concept("T", title));
}

// Writes the document into a fresh dataset and saves it as a file in explicit VR little endian;
// either step failing stops the test.
void Save(DSRDocument& document, const std::string& path) {
    DcmFileFormat file;
    ASSERT_TRUE(document.write(*file.getDataset()).good());
    ASSERT_TRUE(file.saveFile(path.c_str(), EXS_LittleEndianExplicit).good());
}

// Splits expected text into lines through the same CCliRun method as real output, so expected and
// actual lines compare alike.
std::vector<std::string> Lines(const std::string& text) {
    return CCliRun{0, text, ""}.OutLines();
}

// Each call is a separate invocation of `report` on one path.
CCliRun Report(const std::string& path) {
    return RunCliWords({"report", path});
}

} // namespace

// Each value type a text or enhanced report holds, nested, with the header's flags and author.
TEST(ReportCommand, BasicTextAndEnhancedReportsListEveryItem) {
    CTestFolder folder;
    DSRDocument basic(DSRTypes::DT_BasicTextSR);
    SetHeader(basic, "Imaging report");
    // The observer name item is added unnamed and then given a DCM code, and the expected output
    // shows it as the Author line.
    Add(basic, DSRTypes::RT_hasObsContext, DSRTypes::VT_PName, nullptr, DSRTypes::AM_belowCurrent)
        .setStringValue("Jones^Bob");
    basic.getTree().getCurrentContentItem().setConceptName(
        DSRCodedEntryValue("121008", "DCM", "Person Observer Name"));
    // Added after the observer item, so Findings is its sibling directly under the root.
    Add(basic, DSRTypes::RT_contains, DSRTypes::VT_Container, "Findings");
    // AM_belowCurrent makes Finding the first child of Findings, and the following Adds stay at
    // that level. The CR LF inside the text comes out as two spaces.
    Add(basic, DSRTypes::RT_contains, DSRTypes::VT_Text, "Finding", DSRTypes::AM_belowCurrent)
        .setStringValue("Small nodule,\r\nright lung");
    Add(basic, DSRTypes::RT_contains, DSRTypes::VT_Code, "Site")
        .setCodeValue(DSRCodedEntryValue("39607008", "SCT", "Lung"));
    Add(basic, DSRTypes::RT_contains, DSRTypes::VT_DateTime, "Seen at").setStringValue("20251231235900");
    Add(basic, DSRTypes::RT_contains, DSRTypes::VT_Date, "Follow-up date").setStringValue("20260401");
    Add(basic, DSRTypes::RT_contains, DSRTypes::VT_Time, "Follow-up time").setStringValue("0830");
    Add(basic, DSRTypes::RT_contains, DSRTypes::VT_UIDRef, "Study").setStringValue("1.2.3.4");
    Add(basic, DSRTypes::RT_contains, DSRTypes::VT_PName, "Referrer").setStringValue("Roe^Rick^M^Dr");
    // Frame numbers are printed after the instance UID, in the order added, separated by commas.
    DSRImageReferenceValue image(kCtImage, "1.2.3.10");
    image.getFrameList().addItem(2);
    image.getFrameList().addItem(5);
    Add(basic, DSRTypes::RT_contains, DSRTypes::VT_Image, "Best view").setImageReference(image);
    Add(basic, DSRTypes::RT_contains, DSRTypes::VT_Composite, "Prior")
        .setCompositeReference(DSRCompositeReferenceValue(UID_BasicTextSRStorage, "1.2.3.11"));
    // goUp returns the cursor from the last item to Findings, so Impression becomes a sibling of
    // Findings under the root.
    basic.getTree().goUp();
    Add(basic, DSRTypes::RT_contains, DSRTypes::VT_Text, "Impression").setStringValue("Benign");
    // completeDocument gives the COMPLETE flag. verifyDocument records the verifier, organisation
    // and time printed on the Verification line.
    ASSERT_TRUE(basic.completeDocument().good());
    ASSERT_TRUE(basic.verifyDocument("Smith^Ann", "General Hospital", "20260103090000").good());
    Save(basic, folder.File("basic.dcm"));

    CCliRun run = Report(folder.File("basic.dcm"));
    EXPECT_EQ(0, run.status) << run.err;
    // Person names print family name first, then prefix, given and middle names, so a^b^c^d gives
    // "a, d b c". Times are split by colons per component given, so 0830 gives 08:30 and 101500
    // gives 10:15:00. Each tree level indents two spaces.
    EXPECT_EQ(Lines("Patient: Doe, Jane (ID P1)\n"
                    "Study: Chest CT, 2026-01-01, accession A7\n"
                    "Title: Imaging report\n"
                    "Kind: Basic Text SR\n"
                    "Completion: COMPLETE\n"
                    "Verification: VERIFIED by Smith, Ann (General Hospital) on 2026-01-03 09:00:00\n"
                    "Author: Jones, Bob\n"
                    "Date: 2026-01-02 10:15:00\n"
                    "\n"
                    "Imaging report\n"
                    "  Person Observer Name: Jones, Bob\n"
                    "  Findings\n"
                    "    Finding: Small nodule,  right lung\n"
                    "    Site: Lung\n"
                    "    Seen at: 2025-12-31 23:59:00\n"
                    "    Follow-up date: 2026-04-01\n"
                    "    Follow-up time: 08:30\n"
                    "    Study: 1.2.3.4\n"
                    "    Referrer: Roe, Dr Rick M\n"
                    "    Best view: image 1.2.3.10 frames 2, 5\n"
                    "    Prior: object 1.2.3.11\n"
                    "  Impression: Benign\n"),
              run.OutLines());

    DSRDocument enhanced(DSRTypes::DT_EnhancedSR);
    SetHeader(enhanced, "Measurements");
    Add(enhanced, DSRTypes::RT_contains, DSRTypes::VT_Num, "Diameter", DSRTypes::AM_belowCurrent)
        .setNumericValue(DSRNumericMeasurementValue("12.5", DSRCodedEntryValue("mm", "UCUM", "millimeter")));
    // Outline hangs below Diameter, and its source image below Outline, so each sits two spaces
    // deeper than its parent.
    Add(enhanced, DSRTypes::RT_inferredFrom, DSRTypes::VT_SCoord, "Outline", DSRTypes::AM_belowCurrent);
    DSRSpatialCoordinatesValue outline(DSRTypes::GT_Polyline);
    outline.getGraphicDataList().addItem(10, 20.5);
    outline.getGraphicDataList().addItem(30, 40);
    enhanced.getTree().getCurrentContentItem().setSpatialCoordinates(outline);
    DSRImageReferenceValue source(kCtImage, "1.2.3.12");
    // The source image has no concept name, so its line is the bare value.
    Add(enhanced, DSRTypes::RT_selectedFrom, DSRTypes::VT_Image, nullptr, DSRTypes::AM_belowCurrent)
        .setImageReference(source);
    // The two goUps climb from the image to Outline and then to Diameter, so Ratio is added as
    // Diameter's sibling under the root.
    enhanced.getTree().goUp();
    enhanced.getTree().goUp();
    // Unit code "1" prints no unit text, so the value 0.75 stands alone.
    Add(enhanced, DSRTypes::RT_contains, DSRTypes::VT_Num, "Ratio")
        .setNumericValue(DSRNumericMeasurementValue("0.75", DSRCodedEntryValue("1", "UCUM", "no units")));
    // A measurement holding only a qualifier code prints that code's meaning in parentheses
    // instead of a number.
    Add(enhanced, DSRTypes::RT_contains, DSRTypes::VT_Num, "Volume")
        .setNumericValue(
            DSRNumericMeasurementValue(DSRCodedEntryValue("114006", "DCM", "Measurement failure")));
    Add(enhanced, DSRTypes::RT_contains, DSRTypes::VT_Text, "Rhythm");
    enhanced.getTree().getCurrentContentItem().setStringValue("Regular");
    // The interval hangs below Rhythm, and the waveform below the interval.
    Add(enhanced, DSRTypes::RT_inferredFrom, DSRTypes::VT_TCoord, "Interval", DSRTypes::AM_belowCurrent);
    DSRTemporalCoordinatesValue interval(DSRTypes::TRT_Segment);
    interval.getSamplePositionList().addItem(1);
    interval.getSamplePositionList().addItem(100);
    enhanced.getTree().getCurrentContentItem().setTemporalCoordinates(interval);
    Add(enhanced, DSRTypes::RT_selectedFrom, DSRTypes::VT_Waveform, "Trace", DSRTypes::AM_belowCurrent)
        .setWaveformReference(DSRWaveformReferenceValue(UID_TwelveLeadECGWaveformStorage, "1.2.3.13"));
    // Neither completed nor verified, so the flags read PARTIAL and UNVERIFIED, and with no
    // observer item no Author line appears.
    Save(enhanced, folder.File("enhanced.dcm"));

    run = Report(folder.File("enhanced.dcm"));
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_EQ(Lines("Patient: Doe, Jane (ID P1)\n"
                    "Study: Chest CT, 2026-01-01, accession A7\n"
                    "Title: Measurements\n"
                    "Kind: Enhanced SR\n"
                    "Completion: PARTIAL\n"
                    "Verification: UNVERIFIED\n"
                    "Date: 2026-01-02 10:15:00\n"
                    "\n"
                    "Measurements\n"
                    "  Diameter: 12.5 mm\n"
                    "    Outline: Polyline (10, 20.5) (30, 40)\n"
                    "      image 1.2.3.12\n"
                    "  Ratio: 0.75\n"
                    "  Volume: (Measurement failure)\n"
                    "  Rhythm: Regular\n"
                    "    Interval: Segment\n"
                    "      Trace: waveform 1.2.3.13\n"),
              run.OutLines());
}

// Comprehensive reports add references by position in the tree; the 3D kind adds 3D coordinates.
TEST(ReportCommand, ComprehensiveReportsShowReferencesAndThreeDimensionalCoordinates) {
    CTestFolder folder;
    DSRDocument comprehensive(DSRTypes::DT_ComprehensiveSR);
    SetHeader(comprehensive, "Lesion report");
    Add(comprehensive, DSRTypes::RT_contains, DSRTypes::VT_Code, "Lesion", DSRTypes::AM_belowCurrent)
        .setCodeValue(DSRCodedEntryValue("52988006", "SCT", "Lesion"));
    // Keep the Lesion item's node ID, which the by-reference relationship later points at.
    const size_t lesion = comprehensive.getTree().getNodeID();
    Add(comprehensive, DSRTypes::RT_contains, DSRTypes::VT_Text, "Comment").setStringValue("Grown");
    // The reference is added below the current item, Comment, and is printed one level deeper as
    // "(see Lesion)".
    ASSERT_NE(0u, comprehensive.getTree().addByReferenceRelationship(DSRTypes::RT_inferredFrom, lesion));
    {
        // The author, when the document names one, comes from its Author Observer Sequence.
        DcmFileFormat file;
        // Written into a dataset here rather than through Save, so the Author Observer Sequence
        // can be added before the file is saved.
        ASSERT_TRUE(comprehensive.write(*file.getDataset()).good());
        DcmItem* author = nullptr;
        // Item number 0 finds the first item of the sequence, or creates it when the sequence is
        // empty.
        ASSERT_TRUE(
            file.getDataset()->findOrCreateSequenceItem(DCM_AuthorObserverSequence, author, 0).good());
        author->putAndInsertString(DCM_PersonName, "Green^Gail");
        ASSERT_TRUE(file.saveFile(folder.File("comprehensive.dcm").c_str(), EXS_LittleEndianExplicit).good());
    }

    CCliRun run = Report(folder.File("comprehensive.dcm"));
    EXPECT_EQ(0, run.status) << run.err;
    std::vector<std::string> lines = run.OutLines();
    ASSERT_GE(lines.size(), 4u);
    // The fourth header line names the document kind; the other header lines are not checked in
    // this test.
    EXPECT_EQ("Kind: Comprehensive SR", lines[3]);
    EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), "Author: Green, Gail")) << run.out;
    // Only the last four lines, which hold the tree, are compared.
    EXPECT_EQ(std::vector<std::string>(
                  {"Lesion report", "  Lesion: Lesion", "  Comment: Grown", "    (see Lesion)"}),
              std::vector<std::string>(lines.end() - 4, lines.end()));

    DSRDocument spatial(DSRTypes::DT_Comprehensive3DSR);
    SetHeader(spatial, "Volume report");
    Add(spatial, DSRTypes::RT_contains, DSRTypes::VT_Num, "Length", DSRTypes::AM_belowCurrent)
        .setNumericValue(DSRNumericMeasurementValue("4", DSRCodedEntryValue("cm", "UCUM", "centimeter")));
    // The 3D coordinates hang below Length, and the frame of reference UID is appended after the
    // point list.
    Add(spatial, DSRTypes::RT_inferredFrom, DSRTypes::VT_SCoord3D, "Path", DSRTypes::AM_belowCurrent);
    DSRSpatialCoordinates3DValue path(DSRTypes::GT3_Polyline);
    path.getGraphicDataList().addItem(1, 2, 3);
    path.getGraphicDataList().addItem(4.5, 5, -6);
    path.setFrameOfReferenceUID("1.2.3.20");
    spatial.getTree().getCurrentContentItem().setSpatialCoordinates3D(path);
    Save(spatial, folder.File("spatial.dcm"));

    run = Report(folder.File("spatial.dcm"));
    EXPECT_EQ(0, run.status) << run.err;
    lines = run.OutLines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ("Kind: Comprehensive 3D SR", lines[3]);
    EXPECT_EQ(std::vector<std::string>(
                  {"Volume report", "  Length: 4 cm",
                   "    Path: Polyline (1, 2, 3) (4.5, 5, -6) in frame of reference 1.2.3.20"}),
              std::vector<std::string>(lines.end() - 3, lines.end()));
}

// Text comes out as UTF-8 from the report's character set, with control characters made harmless.
TEST(ReportCommand, TextIsConvertedFromTheCharacterSet) {
    CTestFolder folder;
    DSRDocument document(DSRTypes::DT_BasicTextSR);
    // Declaring Latin-1 stores the strings below as single-byte characters, which the report must
    // convert to UTF-8.
    document.setSpecificCharacterSetType(DSRTypes::CS_Latin1);
    SetHeader(document, "Befund");
    document.setPatientName("M\xfcller^J\xf6rg");
    // The false argument skips value checking, so the control byte is stored exactly as given.
    Add(document, DSRTypes::RT_contains, DSRTypes::VT_Text, "Note", DSRTypes::AM_belowCurrent)
        .setStringValue("Caf\xe9 \x1b[2J", false);
    Save(document, folder.File("latin1.dcm"));

    const CCliRun run = Report(folder.File("latin1.dcm"));
    EXPECT_EQ(0, run.status) << run.err;
    const std::vector<std::string> lines = run.OutLines();
    ASSERT_FALSE(lines.empty());
    // Each high Latin-1 byte in the name comes out as a two-byte UTF-8 sequence.
    EXPECT_EQ("Patient: M\xc3\xbcller, J\xc3\xb6rg (ID P1)", lines.front());
    // The control byte is printed as '?', so the characters after it are inert text rather than a
    // terminal command.
    EXPECT_EQ("  Note: Caf\xc3\xa9 ?[2J", lines.back());
}

// A key object selection names its images and its description; it has no completion flag.
TEST(ReportCommand, KeyObjectSelectionListsItsImages) {
    CTestFolder folder;
    DSRDocument document(DSRTypes::DT_KeyObjectSelectionDocument);
    // Only the patient name is set, so the Patient line has no ID part and no Study line appears.
    document.setPatientName("Doe^Jane");
    DSRDocumentTree& tree = document.getTree();
    ASSERT_NE(0u, tree.addContentItem(DSRTypes::RT_isRoot, DSRTypes::VT_Container));
    tree.getCurrentContentItem().setConceptName(DSRCodedEntryValue("113000", "DCM", "Of Interest"));
    ASSERT_NE(0u, tree.addContentItem(DSRTypes::RT_contains, DSRTypes::VT_Text, DSRTypes::AM_belowCurrent));
    tree.getCurrentContentItem().setConceptName(
        DSRCodedEntryValue("113012", "DCM", "Key Object Description"));
    tree.getCurrentContentItem().setStringValue("Two key slices");
    // Without a mode, each image is added after the current item, making both images siblings of
    // the description under the root.
    for (const char* uid : {"1.2.3.31", "1.2.3.33"}) {
        ASSERT_NE(0u, tree.addContentItem(DSRTypes::RT_contains, DSRTypes::VT_Image));
        tree.getCurrentContentItem().setImageReference(DSRImageReferenceValue(kCtImage, uid));
    }
    Save(document, folder.File("kos.dcm"));

    const CCliRun run = Report(folder.File("kos.dcm"));
    EXPECT_EQ(0, run.status) << run.err;
    const std::vector<std::string> lines = run.OutLines();
    // The min keeps the slice within the output when it has fewer than three lines, so a short
    // output fails the comparison instead of reading past the end.
    EXPECT_EQ(std::vector<std::string>(
                  {"Patient: Doe, Jane", "Title: Of Interest", "Kind: Key Object Selection Document"}),
              std::vector<std::string>(lines.begin(), lines.begin() + std::min<size_t>(3, lines.size())));
    // rfind(flag, 0) returns 0 only when the line starts with flag, so no line may begin with
    // either label.
    for (const char* flag : {"Completion:", "Verification:"})
        for (const auto& line : lines)
            EXPECT_NE(0u, line.rfind(flag, 0)) << line;
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(std::vector<std::string>({"Of Interest", "  Key Object Description: Two key slices",
                                        "  image 1.2.3.31", "  image 1.2.3.33"}),
              std::vector<std::string>(lines.end() - 4, lines.end()));
}

namespace {

// Item number -2 makes DCMTK append a new item to the sequence, creating the sequence first if it
// is absent.
DcmItem* Append(DcmItem& parent, const DcmTagKey& sequence) {
    DcmItem* item = nullptr;
    EXPECT_TRUE(parent.findOrCreateSequenceItem(sequence, item, -2).good());
    return item;
}

// Saves a hand-built dataset, with no SR writing step involved.
void SaveDataset(DcmFileFormat& file, const std::string& path) {
    ASSERT_TRUE(file.saveFile(path.c_str(), EXS_LittleEndianExplicit).good());
}

// Every raw object gets the same instance UID and patient name; the Patient line is built from the
// name alone, without an ID.
void SetObject(DcmDataset& dataset, const char* sopClass, const char* modality) {
    dataset.putAndInsertString(DCM_SOPClassUID, sopClass);
    dataset.putAndInsertString(DCM_SOPInstanceUID, "1.2.3.40");
    dataset.putAndInsertString(DCM_Modality, modality);
    dataset.putAndInsertString(DCM_PatientName, "Doe^Jane");
}

} // namespace

// ROIs are matched with their contours by number, whatever order the two sequences keep.
TEST(ReportCommand, StructureSetListsItsRois) {
    CTestFolder folder;
    DcmFileFormat file;
    DcmDataset& dataset = *file.getDataset();
    SetObject(dataset, UID_RTStructureSetStorage, "RTSTRUCT");
    dataset.putAndInsertString(DCM_StructureSetLabel, "Plan CT");
    struct Roi {
        const char* number;
        const char* name;
        const char* colour;
        int contours; // -1: no ROI Contour item at all
    };
    const Roi rois[] = {
        {"1", "Body", "255\\0\\0", 3}, {"2", "Lung", "0\\255\\0", 1}, {"7", "Marker", "", -1}};
    for (const Roi& roi : rois) {
        DcmItem* item = Append(dataset, DCM_StructureSetROISequence);
        item->putAndInsertString(DCM_ROINumber, roi.number);
        item->putAndInsertString(DCM_ROIName, roi.name);
    }
    // Contour items are appended in reverse, ROI 2 before ROI 1, so the report must match them by
    // Referenced ROI Number rather than by position.
    for (auto it = std::rbegin(rois); it != std::rend(rois); ++it) {
        if (it->contours < 0)
            continue;
        DcmItem* item = Append(dataset, DCM_ROIContourSequence);
        item->putAndInsertString(DCM_ReferencedROINumber, it->number);
        item->putAndInsertString(DCM_ROIDisplayColor, it->colour);
        // One Contour Sequence item is added per contour; the report prints that count, in the
        // singular for one.
        for (int i = 0; i < it->contours; ++i)
            Append(*item, DCM_ContourSequence)
                ->putAndInsertString(DCM_ContourData, "0\\0\\0\\1\\1\\0\\1\\0\\0");
    }
    SaveDataset(file, folder.File("rs.dcm"));

    const CCliRun run = Report(folder.File("rs.dcm"));
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_EQ(Lines("Patient: Doe, Jane\n"
                    "Structure set: Plan CT\n"
                    "ROIs: 3\n"
                    "  ROI 1: Body, colour 255,0,0, 3 contours\n"
                    "  ROI 2: Lung, colour 0,255,0, 1 contour\n"
                    "  ROI 7: Marker, no contours\n"),
              run.OutLines());
}

TEST(ReportCommand, PlanListsPrescriptionFractionsAndBeams) {
    CTestFolder folder;
    DcmFileFormat file;
    DcmDataset& dataset = *file.getDataset();
    SetObject(dataset, UID_RTPlanStorage, "RTPLAN");
    dataset.putAndInsertString(DCM_RTPlanLabel, "Prostate");
    // The Prescription line comes from the Dose Reference item's target dose, printed in Gy.
    Append(dataset, DCM_DoseReferenceSequence)->putAndInsertString(DCM_TargetPrescriptionDose, "78");
    DcmItem* group = Append(dataset, DCM_FractionGroupSequence);
    group->putAndInsertString(DCM_NumberOfFractionsPlanned, "39");
    // Only beam 1 has a meterset here, so only its line ends in MU.
    DcmItem* referenced = Append(*group, DCM_ReferencedBeamSequence);
    referenced->putAndInsertString(DCM_ReferencedBeamNumber, "1");
    referenced->putAndInsertString(DCM_BeamMeterset, "120.5");
    struct Beam {
        const char *number, *name, *type, *radiation, *energy, *gantry;
    };
    // The PHOTON beam's energy prints in MV and the ELECTRON beam's in MeV. Energy and gantry
    // angle come from each beam's control point.
    for (const Beam& beam : {Beam{"1", "AP", "STATIC", "PHOTON", "6", "0"},
                             Beam{"2", "Lateral", "DYNAMIC", "ELECTRON", "9", "90"}}) {
        DcmItem* item = Append(dataset, DCM_BeamSequence);
        item->putAndInsertString(DCM_BeamNumber, beam.number);
        item->putAndInsertString(DCM_BeamName, beam.name);
        item->putAndInsertString(DCM_BeamType, beam.type);
        item->putAndInsertString(DCM_RadiationType, beam.radiation);
        DcmItem* point = Append(*item, DCM_ControlPointSequence);
        point->putAndInsertString(DCM_NominalBeamEnergy, beam.energy);
        point->putAndInsertString(DCM_GantryAngle, beam.gantry);
    }
    SaveDataset(file, folder.File("rp.dcm"));

    const CCliRun run = Report(folder.File("rp.dcm"));
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_EQ(Lines("Patient: Doe, Jane\n"
                    "Plan: Prostate\n"
                    "Prescription: 78 Gy\n"
                    "Fractions: 39\n"
                    "Beams: 2\n"
                    "  Beam 1: AP, STATIC PHOTON, 6 MV, gantry 0 deg, 120.5 MU\n"
                    "  Beam 2: Lateral, DYNAMIC ELECTRON, 9 MeV, gantry 90 deg\n"),
              run.OutLines());
}

// Anything else, readable or not, is one line on standard error and status 1.
TEST(ReportCommand, OtherObjectsAndMissingFilesFailOnOneLine) {
    CTestFolder folder;
    DcmFileFormat file;
    SetObject(*file.getDataset(), UID_CTImageStorage, "CT");
    SaveDataset(file, folder.File("ct.dcm"));
    WriteBytes(folder.File("text.dcm"), "not a DICOM file at all");
    // The empty name stands for the folder itself, a path that exists but is not a file.
    for (const char* raw : {"ct.dcm", "text.dcm", "missing.dcm", ""}) {
        const std::string name = raw;
        const CCliRun run = Report(name.empty() ? folder.Path().string() : folder.File(name));
        EXPECT_EQ(1, run.status) << name;
        EXPECT_TRUE(run.out.empty()) << name;
        EXPECT_EQ(1u, Lines(run.err).size()) << name << ": " << run.err;
    }
    // The refusal names the unsupported SOP class by its keyword.
    EXPECT_NE(std::string::npos, Report(folder.File("ct.dcm")).err.find("CTImageStorage"));
}

namespace {

// A small PDF of odd length, so that the DICOM value needs its padding byte.
std::string SmallPdf() {
    std::string pdf = "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
                      "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
                      "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 72 72]>>endobj\n"
                      "trailer<</Root 1 0 R>>\n%%EOF\n";
    // An even-length text gets a space before its last newline, making it odd, so the stored DICOM
    // value needs a trailing pad byte.
    if (pdf.size() % 2 == 0)
        pdf.insert(pdf.size() - 1, " ");
    return pdf;
}

// Makes an Encapsulated PDF of SmallPdf() with DCMTK's pdf2dcm.
std::string MakeEncapsulatedPdf(const CTestFolder& folder) {
    WriteBytes(folder.File("in.pdf"), SmallPdf());
    // pdf2dcm's output is discarded and only its exit status is checked; the command must be found
    // on the PATH.
    const std::string command = "pdf2dcm " + Quote(folder.File("in.pdf")) + " " +
                                Quote(folder.File("doc.dcm")) +
                                " --patient-name 'Doe^Jane' --title Request >/dev/null 2>&1";
    EXPECT_EQ(0, std::system(command.c_str()));
    return folder.File("doc.dcm");
}

} // namespace

TEST(ExtractCommand, WritesThePdfByteForByte) {
    CTestFolder folder;
    const std::string source = MakeEncapsulatedPdf(folder);
    CCliRun run = RunCliWords({"extract", source, "-o", folder.File("out.pdf")});
    EXPECT_EQ(0, run.status) << run.err;
    // With the declared Encapsulated Document Length, extract drops the pad byte and writes the
    // PDF exactly.
    EXPECT_EQ(SmallPdf(), ReadBytes(folder.File("out.pdf")));

    // Without a declared length the document is what is stored, padding and all.
    DcmFileFormat file;
    ASSERT_TRUE(file.loadFile(source.c_str()).good());
    // remove detaches the element and returns it; the caller owns it and deletes it here.
    delete file.getDataset()->remove(DCM_EncapsulatedDocumentLength);
    SaveDataset(file, folder.File("undeclared.dcm"));
    run = RunCliWords({"extract", folder.File("undeclared.dcm"), "-o", folder.File("padded.pdf")});
    EXPECT_EQ(0, run.status) << run.err;
    // Without a declared length, the output is the whole even-length stored value, ending in its
    // zero pad byte.
    EXPECT_EQ(SmallPdf() + std::string(1, '\0'), ReadBytes(folder.File("padded.pdf")));

    // A CDA document is written the same way, without the padding its odd length needed.
    const std::string cda = "<ClinicalDocument xmlns=\"urn:hl7-org:v3\" />";
    // An odd length guarantees the stored value is padded, so an exact output shows that the
    // declared length trims the pad byte.
    ASSERT_EQ(1u, cda.size() % 2);
    DcmFileFormat cdaFile;
    DcmDataset& dataset = *cdaFile.getDataset();
    SetObject(dataset, UID_EncapsulatedCDAStorage, "DOC");
    dataset.putAndInsertString(DCM_MIMETypeOfEncapsulatedDocument, "text/XML");
    dataset.putAndInsertUint8Array(DCM_EncapsulatedDocument, reinterpret_cast<const Uint8*>(cda.data()),
                                   static_cast<unsigned long>(cda.size()));
    // The declared length equals the text's real size, so the output must be exactly the CDA text.
    dataset.putAndInsertUint32(DCM_EncapsulatedDocumentLength, static_cast<Uint32>(cda.size()));
    SaveDataset(cdaFile, folder.File("cda.dcm"));
    run = RunCliWords({"extract", folder.File("cda.dcm"), "-o", folder.File("out.xml")});
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_EQ(cda, ReadBytes(folder.File("out.xml")));

    // A declared length past the stored value is not believed.
    file.getDataset()->putAndInsertUint32(DCM_EncapsulatedDocumentLength, 1u << 30);
    SaveDataset(file, folder.File("overlong.dcm"));
    run = RunCliWords({"extract", folder.File("overlong.dcm"), "-o", folder.File("overlong.pdf")});
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_EQ(SmallPdf() + std::string(1, '\0'), ReadBytes(folder.File("overlong.pdf")));
}

TEST(ExtractCommand, RefusesObjectsWithoutDocumentAndNeverWritesOverTheSource) {
    CTestFolder folder;
    const std::string source = MakeEncapsulatedPdf(folder);
    const std::string before = ReadBytes(source);
    // Naming the source as the output fails, and the source bytes must be unchanged afterwards.
    CCliRun run = RunCliWords({"extract", source, "-o", source});
    EXPECT_EQ(1, run.status);
    EXPECT_EQ(1u, Lines(run.err).size()) << run.err;
    EXPECT_EQ(before, ReadBytes(source));

    DcmFileFormat file;
    SetObject(*file.getDataset(), UID_CTImageStorage, "CT");
    SaveDataset(file, folder.File("ct.dcm"));
    // A CT image has no encapsulated document, so extract fails and no output file exists
    // afterwards.
    run = RunCliWords({"extract", folder.File("ct.dcm"), "-o", folder.File("out.pdf")});
    EXPECT_EQ(1, run.status);
    EXPECT_EQ(1u, Lines(run.err).size()) << run.err;
    EXPECT_FALSE(std::filesystem::exists(folder.File("out.pdf")));

    // An output folder that does not exist is a failure, not a crash.
    run = RunCliWords({"extract", source, "-o", folder.File("no/such/out.pdf")});
    EXPECT_EQ(1, run.status);
    EXPECT_EQ(1u, Lines(run.err).size()) << run.err;

    // Without -o, the command is a usage error with status 2, unlike the status 1 of a failed
    // extraction.
    EXPECT_EQ(2, RunCliWords({"extract", source}).status);
}

// Reports cut short or with bytes overwritten either still report or fail on one line.
TEST(ReportCommand, MangledReportsFailOnOneLine) {
    CTestFolder folder;
    DSRDocument document(DSRTypes::DT_ComprehensiveSR);
    SetHeader(document, "Report");
    Add(document, DSRTypes::RT_contains, DSRTypes::VT_Num, "Size", DSRTypes::AM_belowCurrent)
        .setNumericValue(DSRNumericMeasurementValue("3", DSRCodedEntryValue("mm", "UCUM", "mm")));
    Add(document, DSRTypes::RT_contains, DSRTypes::VT_Text, "Note").setStringValue("Text");
    Save(document, folder.File("good.dcm"));
    const std::string good = ReadBytes(folder.File("good.dcm"));
    // More than 400 bytes ensures that every cut point and the 132-byte offset used below fall
    // inside the file.
    ASSERT_GT(good.size(), 400u);

    std::vector<std::string> cases;
    // The cuts land in the preamble, just after the 128-byte preamble and its four-byte prefix,
    // mid-file, and three bytes before the end.
    for (size_t cut : {size_t(10), size_t(132), size_t(200), good.size() / 2, good.size() - 3})
        cases.push_back(good.substr(0, cut));
    // A fixed seed and a linear congruential step make the 24 mangled files the same on every run.
    unsigned seed = 12345;
    for (int i = 0; i < 24; ++i) {
        std::string mangled = good;
        for (int j = 0; j < 4; ++j) {
            // The unsigned multiply and add wrap modulo 2^32, which keeps the sequence defined and
            // repeatable.
            seed = seed * 1103515245u + 12345u;
            // Past the preamble, where the elements' tags and lengths are.
            const size_t at = 132 + (seed >> 8) % (mangled.size() - 132);
            // The byte written comes from the seed shifted by 3, so its value varies independently
            // of the position taken from bits above 8.
            mangled[at] = static_cast<char>(seed >> 3);
        }
        cases.push_back(mangled);
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string path = folder.File("case" + std::to_string(i) + ".dcm");
        WriteBytes(path, cases[i]);
        const CCliRun run = Report(path);
        // Any status other than 0 or 1, a crash included, stops the test at the first such case.
        ASSERT_TRUE(run.status == 0 || run.status == 1) << "case " << i << " status " << run.status;
        // DCMTK's own log lines would come before or instead of ours.
        EXPECT_EQ(std::string::npos, run.err.find("W: ")) << "case " << i << ": " << run.err;
        EXPECT_EQ(std::string::npos, run.err.find("E: ")) << "case " << i << ": " << run.err;
        if (run.status == 1) {
            // A failed report must still be exactly one line on standard error.
            EXPECT_EQ(1u, Lines(run.err).size()) << "case " << i << ": " << run.err;
        }
    }
}
