/*
 * Tests of the de-identification profile table, of how each attribute's action resolves under the
 * options, of the anonymizer applied to a dataset in memory, and of the anonymize command run over
 * files on disk. The helpers write a synthetic image and then add identifying values in three
 * places: the top level, sequences two levels deep and a private block. Later checks then look for
 * those values in the output bytes. Text reads an element as a string and reports a missing one as
 * "<absent>", so a removed element can be told from an emptied one. The command tests check exit
 * statuses, stderr and the set of written files.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcdict.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcmetinf.h>
#include <dcmtk/dcmdata/dcsequen.h>

#include "CliRunner.h"
#include "TestFolder.h"
#include "app/SyntheticDicom.h"
#include "share/Anonymizer.h"

namespace {

std::string Text(DcmItem& item, const DcmTagKey& tag) {
    OFString value;
    // A failed lookup maps to "<absent>", while a present element with no value reads as an empty
    // string; the Remove and Empty checks depend on this difference.
    return item.findAndGetOFStringArray(tag, value).good() ? std::string(value.c_str())
                                                           : std::string("<absent>");
}

// Writes an image of the given study and series, then adds identifying elements with DCMTK.
std::string WriteIdentifiedImage(const CTestFolder& folder, const std::string& name,
                                 const std::string& studyUid, const std::string& seriesUid, int instance,
                                 const std::string& modality = "CT") {
    CSyntheticImage desc;
    desc.patientName = "Smithers^Waylon";
    desc.patientId = "PID-998877";
    desc.patientBirthDate = "19610314";
    desc.studyInstanceUid = studyUid;
    desc.seriesInstanceUid = seriesUid;
    desc.instanceNumber = instance;
    desc.modality = modality;
    desc.sopClassUid = "1.2.840.10008.5.1.4.1.1.2"; // CT
    desc.institutionName = "Springfield General";
    desc.frameOfReferenceUid = "1.2.826.0.1.3680043.2.1143.77.1";
    desc.rows = desc.columns = 8;
    const std::string path = folder.File(name);
    EXPECT_TRUE(WriteSyntheticImage(desc, path));
    // The written file is reopened with DCMTK so elements beyond the descriptor's fields can be
    // added and saved back to the same path.
    DcmFileFormat file;
    EXPECT_TRUE(file.loadFile(path.c_str()).good());
    DcmDataset& data = *file.getDataset();
    data.putAndInsertString(DCM_AccessionNumber, "ACC-5544");
    data.putAndInsertString(DCM_ReferringPhysicianName, "Hibbert^Julius");
    // Given by tag number, and it holds the patient id again, so a copy left there would show up
    // in the byte search.
    data.putAndInsertString(DcmTagKey(0x0010, 0x1000), "PID-998877");
    data.putAndInsertString(DCM_PatientAddress, "742 Evergreen Terrace");
    data.putAndInsertString(DCM_StudyDescription, "Head of Smithers");
    // The identity again inside sequences, two levels deep.
    DcmItem* request = nullptr;
    // An item index of -2 makes DCMTK append a new item, creating the sequence if it is absent,
    // and return it through the pointer.
    data.findOrCreateSequenceItem(DCM_RequestAttributesSequence, request, -2);
    request->putAndInsertString(DCM_AccessionNumber, "ACC-5544");
    DcmItem* patientIds = nullptr;
    data.findOrCreateSequenceItem(DCM_OtherPatientIDsSequence, patientIds, -2);
    patientIds->putAndInsertString(DCM_PatientID, "PID-998877");
    DcmItem* source = nullptr;
    data.findOrCreateSequenceItem(DCM_SourceImageSequence, source, -2);
    source->putAndInsertString(DCM_ReferencedSOPClassUID, "1.2.840.10008.5.1.4.1.1.2");
    // Every file written by this helper gets the same referenced instance UID, so the command test
    // can check that this shared reference is replaced consistently.
    source->putAndInsertString(DCM_ReferencedSOPInstanceUID, "1.2.826.0.1.3680043.2.1143.77.99");
    DcmItem* nested = nullptr;
    // Nested inside the source image item, which puts the patient name two sequence levels deep.
    source->findOrCreateSequenceItem(DCM_ReferencedPatientSequence, nested, -2);
    nested->putAndInsertString(DCM_PatientName, "Smithers^Waylon");
    // A private block of an unknown creator that names the patient.
    data.putAndInsertString(DcmTag(0x0029, 0x0010, EVR_LO), "ACME PRIVATE");
    data.putAndInsertString(DcmTag(0x0029, 0x1001, EVR_LO), "Smithers^Waylon");
    // EXPECT rather than ASSERT throughout, because gtest's ASSERT macros cannot be used in a
    // function that returns a value.
    EXPECT_TRUE(file.saveFile(path.c_str(), EXS_LittleEndianExplicit).good());
    return path;
}

std::vector<std::string> FilesIn(const std::filesystem::path& folder) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files.push_back(entry.path().string());
    // Sorted because directory_iterator yields no fixed order; this keeps failure messages that
    // name files stable between runs.
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

// The actions of attributes that identify, as the standard's table gives them, resolved as we apply them.
TEST(DeidentificationProfile, ActionsOfIdentifyingAttributesFollowTheStandard) {
    struct Case {
        DcmTagKey tag;
        const char* standard;
        EDeidentifyAction applied;
    };
    // Each case pairs a tag with the action code the table stores and the single action it
    // resolves to under default options. Combined codes such as X/Z/D resolve to one choice, for
    // example Empty for the institution name.
    const Case cases[] = {
        {DCM_PatientName, "Z", EDeidentifyAction::Empty},
        {DCM_PatientID, "Z", EDeidentifyAction::Empty},
        {DCM_PatientBirthDate, "Z", EDeidentifyAction::Empty},
        {DCM_PatientSex, "Z", EDeidentifyAction::Empty},
        {DCM_PatientAge, "X", EDeidentifyAction::Remove},
        {DCM_PatientAddress, "X", EDeidentifyAction::Remove},
        {DcmTagKey(0x0010, 0x1000), "X", EDeidentifyAction::Remove},
        {DCM_AccessionNumber, "Z", EDeidentifyAction::Empty},
        {DCM_StudyDate, "Z", EDeidentifyAction::Empty},
        {DCM_ContentDate, "Z/D", EDeidentifyAction::Empty},
        {DCM_SeriesDate, "X/D", EDeidentifyAction::Remove},
        {DCM_InstitutionName, "X/Z/D", EDeidentifyAction::Empty},
        {DCM_ReferringPhysicianName, "Z", EDeidentifyAction::Empty},
        {DCM_StudyDescription, "X", EDeidentifyAction::Remove},
        {DCM_StudyInstanceUID, "U", EDeidentifyAction::NewUid},
        {DCM_SOPInstanceUID, "U", EDeidentifyAction::NewUid},
        {DCM_FrameOfReferenceUID, "U", EDeidentifyAction::NewUid},
        {DCM_ClinicalTrialSponsorName, "D", EDeidentifyAction::Dummy},
        {DCM_SourceImageSequence, "X/Z/U*", EDeidentifyAction::Process},
    };
    const CDeidentifyOptions options;
    for (const Case& c : cases) {
        SCOPED_TRACE(DcmTag(c.tag).getTagName());
        const CDeidentificationRule* rule = FindDeidentificationRule(c.tag);
        ASSERT_NE(rule, nullptr);
        EXPECT_STREQ(rule->action, c.standard);
        // Resolution takes a VR name as well as the tag; here the name comes from the DCMTK
        // dictionary entry for the tag.
        EXPECT_EQ(ResolveDeidentifyAction(c.tag, DcmTag(c.tag).getVR().getVRName(), options), c.applied);
    }
    // Not named by the profile: kept.
    EXPECT_EQ(ResolveDeidentifyAction(DCM_Modality, "CS", options), EDeidentifyAction::Keep);
    EXPECT_EQ(ResolveDeidentifyAction(DCM_PixelSpacing, "DS", options), EDeidentifyAction::Keep);
    // Overlay data and curves go.
    EXPECT_EQ(ResolveDeidentifyAction(DcmTagKey(0x6002, 0x3000), "OW", options), EDeidentifyAction::Remove);
    EXPECT_EQ(ResolveDeidentifyAction(DcmTagKey(0x5000, 0x3000), "OW", options), EDeidentifyAction::Remove);
}

// Checks the table's shape: more than 400 rules, every action from the fixed set of codes, tags
// strictly ascending (so no duplicates), and the lookup finding each rule.
TEST(DeidentificationProfile, TableIsInTagOrderWithKnownActions) {
    size_t count = 0;
    const CDeidentificationRule* rules = GetDeidentificationRules(count);
    ASSERT_GT(count, 400u);
    const std::set<std::string> actions = {"X", "Z", "D", "U", "Z/D", "X/Z", "X/D", "X/Z/D", "X/Z/U*"};
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(rules[i].name);
        EXPECT_TRUE(actions.count(rules[i].action));
        if (i > 0) {
            EXPECT_LT(DcmTagKey(rules[i - 1].group, rules[i - 1].element),
                      DcmTagKey(rules[i].group, rules[i].element));
        }
        // Addresses are compared, not contents, so the lookup must return the table entry itself.
        EXPECT_EQ(FindDeidentificationRule(DcmTagKey(rules[i].group, rules[i].element)), &rules[i]);
    }
}

TEST(DeidentificationProfile, OptionsKeepDatesAndDescriptionsButNeverTheBirthDate) {
    CDeidentifyOptions options;
    options.keepDates = true;
    options.keepDescriptions = true;
    EXPECT_EQ(ResolveDeidentifyAction(DCM_StudyDate, "DA", options), EDeidentifyAction::Keep);
    EXPECT_EQ(ResolveDeidentifyAction(DCM_AcquisitionDateTime, "DT", options), EDeidentifyAction::Keep);
    // With keepDates the birth date is still emptied, and with keepDescriptions the patient name
    // still empties, so each option reaches only its own kind of element.
    EXPECT_EQ(ResolveDeidentifyAction(DCM_PatientBirthDate, "DA", options), EDeidentifyAction::Empty);
    EXPECT_EQ(ResolveDeidentifyAction(DCM_StudyDescription, "LO", options), EDeidentifyAction::Keep);
    EXPECT_EQ(ResolveDeidentifyAction(DCM_PatientName, "PN", options), EDeidentifyAction::Empty);
}

// Every attribute of the table filled with a value, at the top and inside a sequence item: each ends as
// its action says.
TEST(Anonymizer, EveryAttributeOfTheProfileEndsAsItsActionSays) {
    size_t count = 0;
    const CDeidentificationRule* rules = GetDeidentificationRules(count);
    DcmDataset data;
    DcmItem* nested = nullptr;
    // One item in a referenced series sequence receives a copy of every value, so the checks below
    // also cover attributes below the top level.
    data.findOrCreateSequenceItem(DCM_ReferencedSeriesSequence, nested, -2);
    std::map<std::pair<uint16_t, uint16_t>, std::string> original;
    for (size_t i = 0; i < count; ++i) {
        const DcmTag tag(rules[i].group, rules[i].element);
        // Groups up to 0002 hold command and file meta elements that do not belong in a dataset;
        // tags whose VR the dictionary does not know are skipped too.
        if (tag.getGroup() <= 0x0002 || tag.getEVR() == EVR_UNKNOWN || tag.getGroup() == 0xFFFA ||
            tag.getGroup() == 0xFFFC)
            continue;
        std::string value;
        switch (tag.getEVR()) {
        // Each sequence gets one item at the top and one inside the nested item. Sequences are not
        // recorded in original, so this only exercises Apply on them and does not check their
        // outcome.
        case EVR_SQ: {
            for (DcmItem* target : {static_cast<DcmItem*>(&data), nested}) {
                DcmItem* item = nullptr;
                target->findOrCreateSequenceItem(tag, item, -2);
                item->putAndInsertString(DCM_CodeMeaning, "Smithers");
            }
            continue;
        }
        case EVR_DA:
            value = "20010203";
            break;
        case EVR_TM:
            value = "101010";
            break;
        case EVR_DT:
            value = "20010203101010";
            break;
        case EVR_UI:
            // The rule index makes every UID distinct, so a NewUid result can be told apart from
            // the value that went in.
            value = "1.2.826.0.1.3680043.2.1143.5." + std::to_string(i);
            break;
        // Numeric, binary and ambiguous VRs are skipped because the text values used here would
        // not fit them.
        case EVR_US:
        case EVR_SS:
        case EVR_UL:
        case EVR_SL:
        case EVR_FL:
        case EVR_FD:
        case EVR_IS:
        case EVR_DS:
        case EVR_OB:
        case EVR_OW:
        case EVR_UN:
        case EVR_OF:
        case EVR_OD:
        case EVR_AT:
        case EVR_xs:
        case EVR_ox:
            continue;
        default:
            // Every other text VR gets the same word; for Dummy the check only needs the result to
            // differ from it.
            value = "SMITHERS";
            break;
        }
        ASSERT_TRUE(data.putAndInsertString(tag, value.c_str()).good()) << rules[i].name;
        ASSERT_TRUE(nested->putAndInsertString(tag, value.c_str()).good()) << rules[i].name;
        original[{tag.getGroup(), tag.getElement()}] = value;
    }
    // More than 300 filled attributes guards against the filter above silently skipping most of
    // the table.
    ASSERT_GT(original.size(), 300u);
    CAnonymizer anonymizer(CDeidentifyOptions{}, {});
    anonymizer.Apply(data);
    for (DcmItem* item : {static_cast<DcmItem*>(&data), nested}) {
        for (const auto& [key, value] : original) {
            const DcmTagKey tag(key.first, key.second);
            const CDeidentificationRule* rule = FindDeidentificationRule(tag);
            SCOPED_TRACE(std::string(rule->name) + " (" + rule->action + ")");
            const std::string now = Text(*item, tag);
            // The expected outcome follows the resolved action: Remove leaves the element absent,
            // Empty leaves it present with no value, and Dummy or NewUid put in a non-empty value
            // unlike the one written. No filled attribute should resolve to Keep or Process.
            switch (ResolveDeidentifyAction(tag, DcmTag(tag).getVR().getVRName(), CDeidentifyOptions{})) {
            case EDeidentifyAction::Remove:
                EXPECT_EQ(now, "<absent>");
                break;
            case EDeidentifyAction::Empty:
                EXPECT_EQ(now, "");
                break;
            case EDeidentifyAction::Dummy:
            case EDeidentifyAction::NewUid:
                EXPECT_NE(now, "<absent>");
                EXPECT_NE(now, value);
                EXPECT_NE(now, "");
                break;
            default:
                ADD_FAILURE() << "unexpected action";
                break;
            }
        }
    }
    // Apply also marks the dataset as identity-removed and adds a method code sequence whose first
    // item carries code value 113100.
    EXPECT_EQ(Text(data, DCM_PatientIdentityRemoved), "YES");
    DcmItem* method = nullptr;
    ASSERT_TRUE(data.findAndGetSequenceItem(DCM_DeidentificationMethodCodeSequence, method, 0).good());
    EXPECT_EQ(Text(*method, DCM_CodeValue), "113100");
}

TEST(Anonymizer, SafePrivateElementsSurviveOnlyWhenAskedAndNumeric) {
    // The same five private elements go into two datasets, one anonymized with default options and
    // one with keepPrivate.
    auto build = [](DcmDataset& data) {
        data.putAndInsertString(DcmTag(0x0019, 0x0010, EVR_LO), "GEMS_ACQU_01");
        data.putAndInsertString(DcmTag(0x0019, 0x1023, EVR_DS), "1.5");
        data.putAndInsertString(DcmTag(0x0019, 0x1024, EVR_LO), "Smithers");
        data.putAndInsertString(DcmTag(0x0029, 0x0010, EVR_LO), "ACME PRIVATE");
        data.putAndInsertString(DcmTag(0x0029, 0x1001, EVR_DS), "7");
    };
    DcmDataset plain, kept;
    build(plain);
    build(kept);
    CAnonymizer(CDeidentifyOptions{}, {}).Apply(plain);
    CDeidentifyOptions options;
    options.keepPrivate = true;
    CAnonymizer(options, {}).Apply(kept);
    // By default the whole private block is removed, creator included; with keepPrivate only the
    // DS element under the first creator survives, while the LO text in that block and the DS
    // under the other creator are removed.
    EXPECT_EQ(Text(plain, DcmTagKey(0x0019, 0x1023)), "<absent>");
    EXPECT_EQ(Text(plain, DcmTagKey(0x0019, 0x0010)), "<absent>");
    EXPECT_EQ(Text(kept, DcmTagKey(0x0019, 0x1023)), "1.5");
    EXPECT_EQ(Text(kept, DcmTagKey(0x0019, 0x1024)), "<absent>");
    EXPECT_EQ(Text(kept, DcmTagKey(0x0029, 0x1001)), "<absent>");
}

// A whole study through the command line: nothing of the patient's identity is left in any byte, the
// references between objects still hold, and DCMTK reads every copy.
TEST(AnonymizeCommand, CopiesHoldNoIdentityAndKeepTheirReferences) {
    CTestFolder source, out;
    const std::string study = "1.2.826.0.1.3680043.2.1143.77.10";
    // Three images share one study: two are in series .1 and one is in series .2.
    WriteIdentifiedImage(source, "a1.dcm", study, study + ".1", 1);
    WriteIdentifiedImage(source, "a2.dcm", study, study + ".1", 2);
    WriteIdentifiedImage(source, "b1.dcm", study, study + ".2", 1);
    const CCliRun run = RunCliWords({"anonymize", source.Path().string() + "/", "--out", out.Path().string(),
                                     "--patient-name", "Case^Seven"});
    ASSERT_EQ(run.status, 0) << run.Combined();
    const std::vector<std::string> files = FilesIn(out.Path());
    ASSERT_EQ(files.size(), 3u);
    std::set<std::string> studies, series, frames, instances;
    for (const std::string& path : files) {
        // The raw file bytes are searched, so an identifying value left anywhere fails the test,
        // including in sequences, private blocks and the meta header. The list also includes the
        // original study and frame of reference UIDs.
        const std::string bytes = ReadBytes(path);
        for (const char* secret : {"Smithers", "PID-998877", "19610314", "ACC-5544", "Springfield", "Hibbert",
                                   "Evergreen", study.c_str(), "1.2.826.0.1.3680043.2.1143.77.1"})
            EXPECT_EQ(bytes.find(secret), std::string::npos) << secret << " in " << path;
        DcmFileFormat file;
        ASSERT_TRUE(file.loadFile(path.c_str()).good()) << path;
        DcmDataset& data = *file.getDataset();
        EXPECT_EQ(Text(data, DCM_PatientName), "Case^Seven");
        EXPECT_EQ(Text(data, DCM_PatientIdentityRemoved), "YES");
        EXPECT_EQ(Text(data, DCM_Modality), "CT");
        // The sets collect each file's new UIDs; the counts at the end show that the grouping
        // survives, with one study, two series and one frame of reference.
        studies.insert(Text(data, DCM_StudyInstanceUID));
        series.insert(Text(data, DCM_SeriesInstanceUID));
        frames.insert(Text(data, DCM_FrameOfReferenceUID));
        instances.insert(Text(data, DCM_SOPInstanceUID));
        DcmItem* reference = nullptr;
        ASSERT_TRUE(data.findAndGetSequenceItem(DCM_SourceImageSequence, reference, 0).good());
        // The shared reference goes into the instance set with a prefix. It adds exactly one entry
        // only if all three files map it to the same new UID, which gives 3 + 1 = 4.
        instances.insert("ref:" + Text(*reference, DCM_ReferencedSOPInstanceUID));
        OFString meta;
        file.getMetaInfo()->findAndGetOFString(DCM_MediaStorageSOPInstanceUID, meta);
        // The meta header's instance UID must follow the new SOP instance UID, or the file header
        // and the dataset would name different instances.
        EXPECT_EQ(std::string(meta.c_str()), Text(data, DCM_SOPInstanceUID));
    }
    EXPECT_EQ(studies.size(), 1u);
    EXPECT_EQ(series.size(), 2u);
    EXPECT_EQ(frames.size(), 1u);
    // Three new instance UIDs and one new UID for the shared reference.
    EXPECT_EQ(instances.size(), 4u);
}

TEST(AnonymizeCommand, ImagesWithBurnedInTextNeedTheUsersChoice) {
    CTestFolder source, out, all;
    const std::string study = "1.2.826.0.1.3680043.2.1143.77.20";
    WriteIdentifiedImage(source, "ct.dcm", study, study + ".1", 1);
    WriteIdentifiedImage(source, "us.dcm", study, study + ".2", 1, "US");
    // Without a flag the CT copy is written and the US file is skipped, named on stderr, with
    // status still 0; with --include-burned-in both are written.
    const CCliRun run = RunCliWords({"anonymize", source.Path().string(), "--out", out.Path().string()});
    EXPECT_EQ(run.status, 0) << run.Combined();
    EXPECT_NE(run.err.find("us.dcm"), std::string::npos) << run.err;
    EXPECT_EQ(FilesIn(out.Path()).size(), 1u);
    const CCliRun chosen = RunCliWords(
        {"anonymize", source.Path().string(), "--out", all.Path().string(), "--include-burned-in"});
    EXPECT_EQ(chosen.status, 0) << chosen.Combined();
    EXPECT_EQ(FilesIn(all.Path()).size(), 2u);
}

TEST(AnonymizeCommand, NeverWritesOverWhatIsThere) {
    CTestFolder source, out;
    const std::string study = "1.2.826.0.1.3680043.2.1143.77.30";
    WriteIdentifiedImage(source, "ct.dcm", study, study + ".1", 1);
    WriteBytes(out.File("IM000001.dcm"), "mine");
    // IM000001 is a regular file and IM000002 a symlink to the source. The copy must land at
    // IM000003, leaving the first file's bytes unchanged and the source still holding the original
    // name.
    std::filesystem::create_symlink(source.File("ct.dcm"), out.Path() / "IM000002.dcm");
    const CCliRun run = RunCliWords({"anonymize", source.File("ct.dcm"), "--out", out.Path().string()});
    ASSERT_EQ(run.status, 0) << run.Combined();
    EXPECT_EQ(ReadBytes(out.File("IM000001.dcm")), "mine");
    EXPECT_NE(ReadBytes(source.File("ct.dcm")).find("Smithers"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(out.Path() / "IM000003.dcm"));
}

TEST(AnonymizeCommand, UsageAndUnreadableInput) {
    CTestFolder out;
    // Status 2 marks usage errors. The first call has no --out; the second uses a patient name
    // containing a backslash, which is the DICOM value separator.
    EXPECT_EQ(RunCliWords({"anonymize", out.Path().string()}).status, 2);
    EXPECT_EQ(RunCliWords({"anonymize", "x", "--out", out.Path().string(), "--patient-name", "a\\b"}).status,
              2);
    // Three hundred arbitrary bytes that DCMTK cannot read as DICOM must give status 1 and a
    // message on stderr.
    WriteBytes(out.File("junk.dcm"), std::string(300, 'x'));
    const CCliRun run = RunCliWords({"anonymize", out.File("junk.dcm"), "--out", out.Path().string() + "/o"});
    EXPECT_EQ(run.status, 1);
    EXPECT_FALSE(run.err.empty());
}
