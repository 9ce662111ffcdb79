/*
 * Tests the patient, study, series and image hierarchy: how each level reads its attributes from a
 * dataset, which attributes decide that two objects are the same, and how FindOrAdd merges on that
 * rule. It also covers how the container sorts patients, tracks the current position and moves
 * through it within a scope, and how labels, windows and the overview grid are derived. The
 * helpers turn a tag-to-string map into a dataset and a nested layout into a tree whose images are
 * named like "a0", so each case can name a position. Navigation cases call SetCurrent before each
 * move, because a move changes the position and not the current object.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>

#include "TestFolder.h"
#include "app/SyntheticDicom.h"
#include "imaging/Graphics.h"
#include "model/DicomContainer.h"
#include "model/NodeLabel.h"
#include "model/OverviewGrid.h"

namespace {

using Attributes = std::map<DcmTagKey, std::string>;

// Puts each attribute in as a string, in the map's ascending tag order. Callers often pass
// `.get()` of the returned temporary to a constructor, so the dataset is gone by the end of that
// statement. The later getters in these tests rely on the constructors reading what they need at
// once.
std::unique_ptr<DcmDataset> MakeDataset(const Attributes& attributes) {
    auto dataset = std::make_unique<DcmDataset>();
    for (const auto& attribute : attributes)
        dataset->putAndInsertString(attribute.first, attribute.second.c_str());
    return dataset;
}

// The directory does not exist, so the image is never read from disk and only its name is used.
// The name is widened one char at a time, which is exact only for ASCII names like the ones used
// here.
DCMImagePtr Image(const std::string& name) {
    return std::make_shared<CDCMImageObject>(L"/nonexistent/" + std::wstring(name.begin(), name.end()));
}

// A patient, study and series tree of images named after their series and position: "a0", "a1"...
// `layout` lists patients; each patient lists studies; each study lists series as (letter, count).
using Layout = std::vector<std::vector<std::vector<std::pair<char, int>>>>;

// Holds the shared container and a lookup from image name to a non-owning pointer, so that cases
// can name a position as "c2" and compare pointers.
struct CTree {
    std::shared_ptr<CDicomContainer> container = std::make_shared<CDicomContainer>();
    std::map<std::string, CDCMImageObject*> images;
};

// One counter numbers patients, studies and series in a single sequence, so siblings always differ
// and FindOrAdd never merges them. For the layout {{{a,2}}}, {{{b,1}},{{c,3}}}, this gives
// Patient1 with study 2 and series 3, then Patient4 with study 5 and series 6, and study 7 with
// series 8. That is why a later comment speaks of Patient4. The return values of FindOrAdd are
// ignored, because each new object is distinct and so is the one added.
CTree BuildTree(const Layout& layout) {
    CTree tree;
    int number = 0;
    for (const auto& studies : layout) {
        auto patient = std::make_shared<CDicomPatient>(
            MakeDataset({{DCM_PatientName, "Patient" + std::to_string(++number)}}).get());
        tree.container->FindOrAddPatient(patient);
        for (const auto& seriesList : studies) {
            auto study =
                std::make_shared<CDicomStudy>(MakeDataset({{DCM_StudyID, std::to_string(++number)}}).get());
            patient->FindOrAddStudy(study);
            for (const auto& entry : seriesList) {
                auto series = std::make_shared<CDicomSeries>(
                    MakeDataset({{DCM_SeriesNumber, std::to_string(++number)}}).get());
                study->FindOrAddSeries(series);
                for (int i = 0; i < entry.second; ++i) {
                    // The name is the series letter plus the image's position in that series. A
                    // letter repeated in a layout would overwrite earlier entries in `images`.
                    const std::string name = std::string(1, entry.first) + std::to_string(i);
                    auto image = Image(name);
                    tree.images[name] = image.get();
                    series->AddImage(image);
                }
            }
        }
    }
    return tree;
}

// Returns the text "null" for no image, so the expected names in the case tables compare as plain
// strings. The name is narrowed one wchar at a time, which is exact for ASCII only.
std::string NameOf(const CDCMImageObject* image) {
    if (!image)
        return "null";
    const std::wstring name = image->GetName();
    return std::string(name.begin(), name.end());
}

} // namespace

TEST(DicomHierarchy, ReadsAttributesByTheirRules) {
    // With character set ISO_IR 100, the single-byte escapes in the names and descriptions are
    // expected to read back as the wide characters in the expectations below.
    auto dataset = MakeDataset({{DCM_SpecificCharacterSet, "ISO_IR 100"},
                                {DCM_PatientName, "M\xfcller^J\xf6rg"},
                                {DCM_PatientSex, "F"},
                                {DCM_PatientBirthDate, "19700102"},
                                {DCM_PatientID, "ID1\\ID2"},
                                {DCM_PatientAge, "045Y"},
                                {DCM_StudyDate, "20260101"},
                                {DCM_StudyTime, "101010.5"},
                                {DCM_StudyID, "S7"},
                                {DCM_Modality, "CT"},
                                {DCM_StudyDescription, "Sch\xe4"
                                                       "del"},
                                {DCM_SeriesDescription, "Axial \xb5m"},
                                {DCM_SeriesDate, "20260102"},
                                {DCM_SeriesTime, "111111"},
                                {DCM_SeriesNumber, "12"}});
    CDicomPatient patient(dataset.get());
    EXPECT_EQ(patient.GetPatientName(), L"M\u00fcller^J\u00f6rg");
    EXPECT_EQ(patient.GetPatientSex(), L"F");
    EXPECT_EQ(patient.GetBirthDate(), L"19700102");
    EXPECT_EQ(patient.GetPatientId(), L"ID1"); // first value only
    EXPECT_EQ(patient.GetPatientAge(), L"045Y");
    CDicomStudy study(dataset.get());
    EXPECT_EQ(study.GetStudyDate(), L"20260101");
    EXPECT_EQ(study.GetStudyTime(), L"101010.5");
    EXPECT_EQ(study.GetStudyId(), L"S7");
    EXPECT_EQ(study.GetModality(), L"CT");
    EXPECT_EQ(study.GetStudyDescription(), L"Sch\u00e4del");
    CDicomSeries series(dataset.get());
    EXPECT_EQ(series.GetSeriesDescription(), L"Axial \u00b5m");
    EXPECT_EQ(series.GetSeriesDate(), L"20260102");
    EXPECT_EQ(series.GetSeriesTime(), L"111111");
    // The SeriesNumber text "12" is read as an integer.
    EXPECT_EQ(series.GetSeriesNumber(), 12);
    // A series or study built from a dataset alone has default bounds whose right and bottom edges
    // are 1000.
    EXPECT_EQ(series.GetBounds().right, 1000);
    EXPECT_EQ(study.GetBounds().bottom, 1000);

    // A null dataset is allowed and gives empty strings.
    CDicomPatient empty(nullptr);
    EXPECT_EQ(empty.GetPatientName(), L"");
    // Text that is not a number reads as series number 0, the same as an absent one.
    CDicomSeries unnumbered(MakeDataset({{DCM_SeriesNumber, "twelve"}}).get());
    EXPECT_EQ(unnumbered.GetSeriesNumber(), 0);
}

TEST(DicomHierarchy, IdentityRules) {
    const Attributes base = {{DCM_PatientName, "Doe^Jane"},
                             {DCM_PatientSex, "F"},
                             {DCM_PatientBirthDate, "19800101"},
                             {DCM_PatientID, "P1"},
                             {DCM_PatientAge, "040Y"},
                             {DCM_StudyID, "1"},
                             {DCM_StudyTime, "1200"},
                             {DCM_StudyDate, "20260101"},
                             {DCM_StudyDescription, "Head"},
                             {DCM_Modality, "CT"},
                             {DCM_SeriesDescription, "Axial"},
                             {DCM_SeriesTime, "1201"},
                             {DCM_SeriesDate, "20260101"},
                             {DCM_SeriesNumber, "0"}};
    // `value` replaces the base value of `tag`, or removes the tag when null. The three flags say
    // whether each level should still match the base.
    struct Case {
        DcmTagKey tag;
        const char* value; // null: the attribute is left out
        bool samePatient, sameStudy, sameSeries;
    } cases[] = {
        {DCM_PatientName, "doe^jane", false, true, true}, // case counts
        {DCM_PatientSex, "M", false, true, true},
        {DCM_PatientBirthDate, "19800102", false, true, true},
        {DCM_PatientID, "P2", false, true, true},
        {DCM_PatientAge, nullptr, false, true, true},
        {DCM_StudyID, "2", true, false, true},
        {DCM_StudyTime, "1300", true, false, true},
        {DCM_StudyDate, "20260102", true, false, true},
        {DCM_StudyDescription, "Chest", true, true, true}, // description and modality do not count
        {DCM_Modality, "MR", true, true, true},
        {DCM_StudyInstanceUID, "1.2.3", true, true, true},
        {DCM_SeriesDescription, "axial", true, true, false},
        {DCM_SeriesTime, "1202", true, true, false},
        {DCM_SeriesDate, "20260103", true, true, false},
        {DCM_SeriesNumber, "1", true, true, false},
        {DCM_SeriesNumber, nullptr, true, true, true}, // absent reads as 0
        {DCM_SeriesInstanceUID, "1.2.4", true, true, true},
    };
    // All three levels are built from one dataset, so each case shows which level an attribute
    // belongs to for identity. Removing PatientAge gives a different patient, so an absent value
    // does not match a present one. Base SeriesNumber "0" makes an absent number match. The two
    // added UIDs match at every level, so they are not compared.
    auto first = MakeDataset(base);
    CDicomPatient patient(first.get());
    CDicomStudy study(first.get());
    CDicomSeries series(first.get());
    // An object is the same patient as itself.
    EXPECT_TRUE(patient.IsSamePatient(&patient));
    for (const auto& c : cases) {
        Attributes changed = base;
        if (c.value)
            changed[c.tag] = c.value;
        else
            changed.erase(c.tag);
        auto second = MakeDataset(changed);
        // The tag's dictionary name labels each failure.
        const std::string what = DcmTag(c.tag).getTagName();
        CDicomPatient otherPatient(second.get());
        CDicomStudy otherStudy(second.get());
        CDicomSeries otherSeries(second.get());
        EXPECT_EQ(patient.IsSamePatient(&otherPatient), c.samePatient) << what;
        EXPECT_EQ(study.IsSameStudy(&otherStudy), c.sameStudy) << what;
        EXPECT_EQ(series.IsSameSeries(&otherSeries), c.sameSeries) << what;
    }
}

TEST(DicomHierarchy, FindOrAddReturnsTheFirstMatchOrAppends) {
    CDicomContainer container;
    auto jane = MakeDataset({{DCM_PatientName, "Jane"}, {DCM_StudyID, "1"}, {DCM_SeriesNumber, "1"}});
    auto john = MakeDataset({{DCM_PatientName, "John"}, {DCM_StudyID, "2"}, {DCM_SeriesNumber, "2"}});
    auto patient = container.FindOrAddPatient(std::make_shared<CDicomPatient>(jane.get()));
    // A second patient with equal attributes returns the first shared pointer, and the new object
    // is dropped.
    EXPECT_EQ(container.FindOrAddPatient(std::make_shared<CDicomPatient>(jane.get())), patient);
    auto other = container.FindOrAddPatient(std::make_shared<CDicomPatient>(john.get()));
    EXPECT_NE(other, patient);
    ASSERT_EQ(container.GetPatientCount(), 2u);
    // Patients are indexed from 0 in the order added, so index 1 is John, and an index past the
    // end gives nullptr.
    EXPECT_EQ(container.GetPatient(1), other.get());
    EXPECT_EQ(container.GetPatient(2), nullptr);

    auto study = patient->FindOrAddStudy(std::make_shared<CDicomStudy>(jane.get()));
    EXPECT_EQ(patient->FindOrAddStudy(std::make_shared<CDicomStudy>(jane.get())), study);
    // John's study differs by StudyID, so it is appended rather than merged.
    patient->FindOrAddStudy(std::make_shared<CDicomStudy>(john.get()));
    EXPECT_EQ(patient->GetStudyCount(), 2u);
    auto series = study->FindOrAddSeries(std::make_shared<CDicomSeries>(jane.get()));
    EXPECT_EQ(study->FindOrAddSeries(std::make_shared<CDicomSeries>(jane.get())), series);
    EXPECT_EQ(study->GetSeriesCount(), 1u);

    // Images are never merged, not even the same one twice.
    auto image = Image("x");
    // Adding the same pointer twice gives two entries. The series sets itself as the image's
    // series.
    series->AddImage(image);
    series->AddImage(image);
    EXPECT_EQ(series->GetImageCount(), 2u);
    EXPECT_EQ(image->GetSeries(), series.get());
    EXPECT_EQ(series->GetImage(1, false), image.get());
    // Image indices are also from 0, and an index past the end gives nullptr.
    EXPECT_EQ(series->GetImage(2, false), nullptr);
}

TEST(DicomHierarchy, SortPatientsByNameIgnoringCaseOfAToZ) {
    CDicomContainer container;
    // With ISO_IR 192 (UTF-8), the multi-byte names read as the wide strings listed in
    // `ascending`.
    for (const char* name :
         {"Zeta", "alpha", "Beta", "", "beta2", "\xc3\x84rger", "\xef\xbc\xa1", "\xf0\x9f\x98\x80"})
        container.FindOrAddPatient(std::make_shared<CDicomPatient>(
            MakeDataset({{DCM_SpecificCharacterSet, "ISO_IR 192"}, {DCM_PatientName, name}}).get()));
    // Reads the names back in container order after each sort.
    auto names = [&] {
        std::vector<std::wstring> result;
        for (size_t i = 0; i < container.GetPatientCount(); ++i)
            result.push_back(container.GetPatient(i)->GetPatientName());
        return result;
    };
    // Ä (U+00C4) sorts after z; U+1F600 sorts before U+FF21 as UTF-16 code units do.
    const std::vector<std::wstring> ascending = {L"",     L"alpha",      L"Beta",       L"beta2",
                                                 L"Zeta", L"\u00c4rger", L"\U0001F600", L"\uff21"};
    // SortPatients returns true here. Sorting descending gives exactly the reverse of the
    // ascending order.
    EXPECT_TRUE(container.SortPatients(true));
    EXPECT_EQ(names(), ascending);
    container.SortPatients(false);
    EXPECT_EQ(names(), std::vector<std::wstring>(ascending.rbegin(), ascending.rend()));
}

TEST(DicomHierarchy, CurrentPositionsFollowTheCurrentObjectAndTheSort) {
    // Patient1 holds a(2). Patient4 holds study 5 with b(1) and study 7 with c(3).
    CTree tree = BuildTree({{{{'a', 2}}}, {{{'b', 1}}, {{'c', 3}}}});
    CDicomContainer& container = *tree.container;
    // A fresh container stands on the first image without searching.
    EXPECT_EQ(container.GetCurrentImage(), tree.images["a0"]);

    // c2 is patient 1, study 1 (the second study), series 0 and image 2, all counted from 0.
    container.SetCurrent(tree.images["c2"]);
    EXPECT_EQ(container.GetCurrentImage(), tree.images["c2"]);
    EXPECT_EQ(container.GetPatientIndex(), 1u);
    EXPECT_EQ(container.GetStudyIndex(), 1u);
    EXPECT_EQ(container.GetSeriesIndex(), 0u);
    EXPECT_EQ(container.GetImageIndex(), 2u);
    EXPECT_EQ(container.GetCurrentPatient(), container.GetPatient(1));
    EXPECT_EQ(container.GetCurrentStudy(), container.GetPatient(1)->GetStudy(1));

    // Descending by name puts Patient4 before Patient1. The current image stays c2, and only its
    // patient index changes to 0.
    container.SortPatients(false); // Patient4 (b, c) now comes first
    EXPECT_EQ(container.GetCurrentImage(), tree.images["c2"]);
    EXPECT_EQ(container.GetPatientIndex(), 0u);

    // An object outside the container leaves no current image, and no move.
    auto stranger = Image("stranger");
    container.SetCurrent(stranger.get());
    EXPECT_EQ(container.GetCurrentImage(), nullptr);
    // With no current image, MoveNext finds nothing even with wrap on and the widest scope.
    EXPECT_EQ(container.MoveNext(true, 4), nullptr);
}

TEST(DicomHierarchy, MoveNextAndPreviousWithinEachScope) {
    // Patient 1: study (series a: 3, series b: 2), study (series c: 1); patient 2: study (series d: 2).
    CTree tree = BuildTree({{{{'a', 3}, {'b', 2}}, {{'c', 1}}}, {{{'d', 2}}}});
    // Scope 1 keeps a move in the series, 2 in the study, 3 in the patient and 4 in the whole
    // container, as the cases show. At the scope's end, wrap goes back to its first image (or,
    // backwards, its last). For example, from b1 with wrap on and scope 2, the move goes to a0,
    // the study's first image.
    struct Case {
        const char* from;
        bool forward, wrap;
        int scope;
        const char* expected;
    } cases[] = {
        {"a0", true, false, 1, "a1"},  {"a2", true, false, 1, "null"},  {"a2", true, true, 1, "a0"},
        {"a2", true, false, 2, "b0"},  {"b1", true, false, 2, "null"},  {"b1", true, true, 2, "a0"},
        {"b1", true, false, 3, "c0"},  {"c0", true, false, 3, "null"},  {"c0", true, true, 3, "a0"},
        {"c0", true, false, 4, "d0"},  {"d1", true, false, 4, "null"},  {"d1", true, true, 4, "a0"},
        {"a0", true, false, 0, "a1"},  {"a2", true, false, 0, "null"}, // below 1 is 1
        {"c0", true, false, 9, "d0"},                                  // above 4 is 4
        {"a1", false, false, 1, "a0"}, {"a0", false, false, 1, "null"}, {"a0", false, true, 1, "a2"},
        {"b0", false, false, 2, "a2"}, {"a0", false, false, 2, "null"}, {"a0", false, true, 2, "b1"},
        {"c0", false, false, 3, "b1"}, {"a0", false, true, 3, "c0"},    {"d0", false, false, 3, "null"},
        {"d0", false, false, 4, "c0"}, {"a0", false, false, 4, "null"}, {"a0", false, true, 4, "d1"},
    };
    CDicomContainer& container = *tree.container;
    for (const auto& c : cases) {
        container.SetCurrent(tree.images[c.from]);
        ASSERT_EQ(container.GetCurrentImage(), tree.images[c.from]);
        // The indices are taken before the move, so a move that fails can be shown to change
        // nothing.
        const uint64_t before[] = {container.GetPatientIndex(), container.GetStudyIndex(),
                                   container.GetSeriesIndex(), container.GetImageIndex()};
        CDCMImageObject* moved =
            c.forward ? container.MoveNext(c.wrap, c.scope) : container.MovePrevious(c.wrap, c.scope);
        const std::string what = std::string(c.forward ? "next" : "previous") + " from " + c.from + " wrap " +
                                 (c.wrap ? "on" : "off") + " scope " + std::to_string(c.scope);
        EXPECT_EQ(NameOf(moved), c.expected) << what;
        // After a successful move, GetCurrent still returns the starting image while
        // GetCurrentImage returns the moved-to one. SetCurrent on that image must find the same
        // indices.
        if (moved) {
            // The move changes the position, not the current object; making it current finds the same place.
            EXPECT_EQ(container.GetCurrent(), tree.images[c.from]) << what;
            EXPECT_EQ(container.GetCurrentImage(), moved) << what;
            container.SetCurrent(moved);
            EXPECT_EQ(container.GetCurrentImage(), moved) << what;
        } else {
            // A move that returns null must leave all four indices as they were.
            const uint64_t after[] = {container.GetPatientIndex(), container.GetStudyIndex(),
                                      container.GetSeriesIndex(), container.GetImageIndex()};
            EXPECT_TRUE(std::equal(before, before + 4, after)) << what;
        }
    }
}

TEST(DicomHierarchy, MovesPassOverLevelsWithoutImages) {
    // A DICOMDIR can hold a patient without studies or a series without images.
    CTree tree = BuildTree({{}, {{{'a', 2}, {'x', 0}}, {}}, {}, {{{'y', 0}, {'b', 1}}}});
    CDicomContainer& container = *tree.container;
    // The fresh container stands on Patient1, which has no image. A forward move from there still
    // finds a0.
    EXPECT_EQ(container.GetCurrentImage(), nullptr); // the first patient has nothing
    EXPECT_EQ(NameOf(container.MoveNext(false, 4)), "a0");
    container.SetCurrent(tree.images["a1"]);
    // From a1 across the whole container, the move skips the empty series x, the empty study,
    // Patient7 and the empty series y to reach b0.
    EXPECT_EQ(NameOf(container.MoveNext(false, 4)), "b0");
    container.SetCurrent(tree.images["b0"]);
    EXPECT_EQ(NameOf(container.MovePrevious(false, 4)), "a1");
    // These moves run on without SetCurrent, from the position the previous move left. From a1,
    // the move wraps past b0, the last image, back to a0.
    EXPECT_EQ(NameOf(container.MoveNext(true, 4)), "b0");
    EXPECT_EQ(NameOf(container.MoveNext(true, 4)), "a0");
    container.SetCurrent(tree.images["a1"]);
    EXPECT_EQ(NameOf(container.MoveNext(false, 2)), "null"); // only an empty series follows
    // Within Patient2, a wrapping move from a1 skips the empty series and study and returns to a0.
    EXPECT_EQ(NameOf(container.MoveNext(true, 3)), "a0");
    container.SetCurrent(tree.images["b0"]);
    // In study 9 the only series with images is b, so wrapping backwards returns b0 itself.
    EXPECT_EQ(NameOf(container.MovePrevious(true, 2)), "b0"); // the only image of its study
}

TEST(DicomHierarchy, NodeLabels) {
    struct Case {
        Attributes attributes;
        const wchar_t* patient;
        const wchar_t* study;
        const wchar_t* series;
    } cases[] = {
        {{}, L"No name", L"No Modality", L"No series description"},
        {{{DCM_PatientName, "Doe^John"}, {DCM_StudyID, "42"}, {DCM_SeriesDescription, "Axial"}},
         L"Doe^John",
         L"42",
         L"Axial"},
        {{{DCM_StudyID, "42"}, {DCM_Modality, "CT"}}, L"No name", L"CT", L"No series description"},
        {{{DCM_StudyID, "42"}, {DCM_Modality, "CT"}, {DCM_StudyDescription, "Head"}},
         L"No name",
         L"Head",
         L"No series description"},
    };
    for (const auto& c : cases) {
        auto dataset = MakeDataset(c.attributes);
        CDicomPatient patient(dataset.get());
        CDicomStudy study(dataset.get());
        CDicomSeries series(dataset.get());
        EXPECT_EQ(GetNodeLabel(&patient), c.patient);
        EXPECT_EQ(GetNodeLabel(&study), c.study);
        EXPECT_EQ(GetNodeLabel(&series), c.series);
    }
    CDicomContainer container;
    EXPECT_EQ(GetNodeLabel(&container), L"All Patients");
    // An image is labelled with the last part of its path.
    EXPECT_EQ(GetNodeLabel(Image("IM0001").get()), L"IM0001");

    struct Sex {
        const char* value;
        bool male, female;
    } sexes[] = {{"M", true, false},  {"m", true, false}, {"F", false, true},    {"f", false, true},
                 {"O", false, false}, {"", false, false}, {"MALE", false, false}};
    for (const auto& sex : sexes) {
        CDicomPatient patient(MakeDataset({{DCM_PatientSex, sex.value}}).get());
        EXPECT_EQ(patient.IsMale(), sex.male) << sex.value;
        EXPECT_EQ(patient.IsFemale(), sex.female) << sex.value;
    }
}

TEST(DicomHierarchy, SeriesRemembersTheLastWindow) {
    CDicomSeries series;
    double center = 1, width = 1;
    // Before any SetWindow, GetWindow returns false and still sets both outputs to 0.
    EXPECT_FALSE(series.GetWindow(center, width));
    EXPECT_EQ(center, 0);
    EXPECT_EQ(width, 0);
    series.SetWindow(40, 400);
    // Only the last window set is kept.
    series.SetWindow(50, 350);
    EXPECT_TRUE(series.GetWindow(center, width));
    EXPECT_EQ(center, 50);
    EXPECT_EQ(width, 350);
}

namespace {

// Records where images are drawn, in image coordinates.
class CRecordingGraphics : public CGraphics {
public:
    // Passes a null target to the base class. Each draw is recorded by its target bounds and
    // reports success without drawing.
    CRecordingGraphics() : CGraphics(nullptr) {}
    bool DrawDicomImage(const std::shared_ptr<DicomImage>&, unsigned, const CBounds& target) override {
        targets.push_back(target);
        return true;
    }
    std::vector<CBounds> targets;
};

} // namespace

TEST(OverviewGrid, CellsKeepEachChildsShapeInRowsOfColumns) {
    const std::vector<CBounds> children = {
        {0, 0, 100, 50}, {0, 0, 10, 10}, {5, 5, 25, 45}, {0, 0, 100, 200}, {0, 0, 0, 30}};
    // A grid 1000 wide with 4 columns makes each cell 250 wide. Each cell's height is 250 times
    // the child's height over its width: 100x50 gives 125, 20x40 gives 500 (the child's offset is
    // ignored), and a zero-width child gives 0. The next row starts at the tallest height in the
    // row above, max(125, 250, 500, 500) = 500.
    const auto cells = LayOutOverviewGrid(1000, 4, children);
    ASSERT_EQ(cells.size(), 5u);
    const float expected[][4] = {{0, 0, 250, 125},
                                 {250, 0, 250, 250},
                                 {500, 0, 250, 500},
                                 {750, 0, 250, 500},
                                 {0, 500, 250, 0}}; // the next row starts below the 4th
    for (size_t i = 0; i < cells.size(); ++i) {
        EXPECT_FLOAT_EQ(cells[i].x, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(cells[i].y, expected[i][1]) << i;
        EXPECT_FLOAT_EQ(cells[i].width, expected[i][2]) << i;
        EXPECT_FLOAT_EQ(cells[i].height, expected[i][3]) << i;
    }
}

TEST(OverviewGrid, SeriesDrawsItsImagesInCellsAndGivesTheirBoundsBack) {
    CTestFolder folder;
    CDicomSeries series;
    for (unsigned i = 0; i < 5; ++i) {
        CSyntheticImage desc;
        desc.columns = 8;
        // All images are 8 columns wide. The first four are 4 rows tall, giving cells 250 by 125.
        // The fifth is 16 rows tall, giving 500, and starts the second row at 125, the tallest in
        // the first row, so its bottom is 625.
        desc.rows = i == 4 ? 16 : 4;
        const std::string name = "im" + std::to_string(i);
        ASSERT_TRUE(WriteSyntheticImage(desc, folder.File(name)));
        series.AddImage(std::make_shared<CDCMImageObject>(folder.WFile(name)));
    }
    auto graphics = std::make_shared<CRecordingGraphics>();
    series.Draw(graphics);
    const auto& targets = graphics->targets;
    ASSERT_EQ(targets.size(), 5u); // images are loaded to be drawn
    EXPECT_FLOAT_EQ(targets[1].left, 250);
    EXPECT_FLOAT_EQ(targets[1].bottom, 125);
    EXPECT_FLOAT_EQ(targets[4].top, 125);
    EXPECT_FLOAT_EQ(targets[4].bottom, 625);
    // After drawing, each image reports its own pixel size as bounds, 0 to 8 across.
    for (size_t i = 0; i < series.GetImageCount(); ++i) {
        const CBounds bounds = series.GetImage(i, false)->GetBounds();
        EXPECT_EQ(bounds.left, 0);
        EXPECT_EQ(bounds.right, 8);
    }
}
