// The order of images within a series and of series within a study, whatever the files are named
// and wherever they come from: a folder, a DICOMDIR, or instances arriving one by one.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <dcmtk/dcmdata/dcddirif.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include "TestFolder.h"
#include "app/SyntheticDicom.h"
#include "model/DicomContainer.h"
#include "model/NodeLabel.h"
#include "model/VLImportFactory.h"
#include "util/Utf8.h"

namespace fs = std::filesystem;

namespace {

const char* const kStudyUid = "1.2.826.0.1.3680043.10.3030.1";

// One slice of an axial series: its instance number (0: none written) and height.
struct Slice {
    int instance;
    double z;
};

CSyntheticImage SliceDesc(const Slice& slice, int seriesNumber, unsigned frames = 1) {
    CSyntheticImage desc;
    desc.patientName = "Order^Olga";
    desc.studyInstanceUid = kStudyUid;
    desc.seriesInstanceUid = std::string(kStudyUid) + "." + std::to_string(seriesNumber);
    desc.seriesNumber = seriesNumber;
    desc.seriesDescription = "Series " + std::to_string(seriesNumber);
    desc.instanceNumber = slice.instance;
    desc.rows = desc.columns = 4;
    desc.frames = frames;
    desc.imageOrientation = "1\\0\\0\\0\\1\\0";
    desc.imagePosition = "-2\\-2\\" + std::to_string(slice.z);
    return desc;
}

// Writes the image, then takes out the elements `remove` names: what the writer always puts in.
void WriteWithout(const CSyntheticImage& desc, const std::string& path,
                  const std::vector<DcmTagKey>& remove) {
    fs::create_directories(fs::path(path).parent_path());
    ASSERT_TRUE(WriteSyntheticImage(desc, path));
    if (remove.empty())
        return;
    DcmFileFormat file;
    ASSERT_TRUE(file.loadFile(path.c_str()).good());
    for (const DcmTagKey& tag : remove)
        file.getDataset()->findAndDeleteElement(tag);
    ASSERT_TRUE(file.saveFile(path.c_str(), EXS_LittleEndianExplicit).good());
}

// `count` names shaped like SOP Instance UIDs, in an order that has nothing to do with the slices.
std::vector<std::string> UidNames(size_t count) {
    std::mt19937 random(30);
    std::vector<std::string> names;
    for (size_t i = 0; i < count; ++i)
        names.push_back("1.2.826.0.1.3680043.10.3030.2." + std::to_string(random() % 1000000) + ".dcm");
    return names;
}

// The instance numbers (or heights, by the file each image was written to) of a series in order.
std::vector<std::string> Order(CDicomSeries& series, const std::map<std::wstring, std::string>& tags) {
    std::vector<std::string> order;
    for (const auto& image : series.GetImages()) {
        auto found = tags.find(image->GetFilePath());
        order.push_back(found == tags.end() ? "?" : found->second);
    }
    return order;
}

CDicomStudy* OnlyStudy(CDicomContainer& container) {
    CDicomPatient* patient = container.GetPatient(0);
    return patient && patient->GetStudyCount() == 1 ? patient->GetStudy(0) : nullptr;
}

// The container a folder scan gives, and the one the same files give arriving one by one in
// another order, as a retrieve hands them over.
std::vector<std::shared_ptr<CDicomContainer>> ScannedAndArrived(const CTestFolder& folder,
                                                                const std::vector<std::string>& paths) {
    std::vector<std::shared_ptr<CDicomContainer>> containers;
    containers.push_back(GetImportFactory()->ScanFolder(Utf8ToWide(folder.Path().string() + "/")));
    auto arrived = std::make_shared<CDicomContainer>();
    std::vector<std::string> shuffled = paths;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    for (const std::string& path : shuffled)
        EXPECT_TRUE(GetImportFactory()->AddFile(*arrived, Utf8ToWide(path))) << path;
    containers.push_back(arrived);
    return containers;
}

} // namespace

TEST(SeriesOrder, ImagesGoByInstanceNumberThenPositionThenPath) {
    // Heights run against the instance numbers, so the first key visibly decides.
    const std::vector<Slice> numbered = {{1, 40}, {2, 35}, {3, 30}, {4, 25},  {5, 20},   {6, 15},
                                         {7, 10}, {8, 5},  {9, 0},  {10, -5}, {11, -10}, {12, -15}};
    const std::vector<Slice> unnumbered = {{0, 12.5}, {0, -7.5}, {0, 2.5}, {0, 7.5}, {0, -2.5}, {0, -12.5}};
    struct Case {
        const char* name;
        std::vector<Slice> slices;
        bool withoutInstanceNumbers;
        unsigned frames;
        bool byHeight; // the expected order is of heights, else of instance numbers
        std::vector<std::string> expected;
    } const cases[] = {
        {"UID-named with instance numbers",
         numbered,
         false,
         1,
         false,
         {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}},
        {"UID-named without instance numbers, along the normal",
         unnumbered,
         true,
         1,
         true,
         {"-12.5", "-7.5", "-2.5", "2.5", "7.5", "12.5"}},
        // Equal instance numbers: the position decides.
        {"one instance number for all", {{4, 10}, {4, -10}, {4, 0}}, false, 1, true, {"-10", "0", "10"}},
        // Multi-frame images have no one position: by name, as met.
        {"multi-frame without instance numbers",
         {{0, 30}, {0, -30}, {0, 0}},
         true,
         3,
         true,
         {"30", "-30", "0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTestFolder folder;
        const std::vector<std::string> names =
            c.frames > 1 ? std::vector<std::string>{"a.dcm", "b.dcm", "c.dcm"} : UidNames(c.slices.size());
        std::map<std::wstring, std::string> tags;
        std::vector<std::string> paths;
        for (size_t i = 0; i < c.slices.size(); ++i) {
            const std::string path = folder.File("study/" + names[i]);
            std::vector<DcmTagKey> remove;
            if (c.withoutInstanceNumbers)
                remove.push_back(DCM_InstanceNumber);
            WriteWithout(SliceDesc(c.slices[i], 1, c.frames), path, remove);
            char height[16];
            std::snprintf(height, sizeof height, "%g", c.slices[i].z);
            tags[Utf8ToWide(path)] = c.byHeight ? height : std::to_string(c.slices[i].instance);
            paths.push_back(path);
        }
        for (const auto& container : ScannedAndArrived(folder, paths)) {
            ASSERT_NE(container, nullptr);
            CDicomStudy* study = OnlyStudy(*container);
            ASSERT_NE(study, nullptr);
            ASSERT_EQ(study->GetSeriesCount(), 1u);
            EXPECT_EQ(Order(*study->GetSeries(0), tags), c.expected);
        }
    }
}

TEST(SeriesOrder, ADicomDirGivesTheOrderOfTheFolder) {
    CTestFolder folder;
    DicomDirInterface writer;
    writer.enableInventMode();
    ASSERT_TRUE(writer
                    .createNewDicomDir(DicomDirInterface::AP_GeneralPurpose, folder.File("DICOMDIR").c_str(),
                                       "VELMORA")
                    .good());
    // File IDs as a CD holds them, in an order unrelated to the slices; the index lists them so too.
    const std::vector<int> instances = {7, 2, 11, 5, 1, 9, 3, 12, 6, 10, 4, 8};
    std::map<std::wstring, std::string> tags;
    for (size_t i = 0; i < instances.size(); ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "IM%04zu", i + 1);
        const std::string fileId = std::string("IMAGES/") + name;
        WriteWithout(SliceDesc({instances[i], 100.0 - instances[i] * 3}, 1), folder.File(fileId), {});
        ASSERT_TRUE(writer.addDicomFile(fileId.c_str(), folder.File("").c_str()).good()) << fileId;
        tags[Utf8ToWide(folder.File(fileId))] = std::to_string(instances[i]);
    }
    ASSERT_TRUE(writer.writeDicomDir().good());

    const std::vector<std::string> inOrder = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"};
    auto fromIndex = GetImportFactory()->ReadDicomDir(Utf8ToWide(folder.File("DICOMDIR")));
    ASSERT_NE(fromIndex, nullptr);
    ASSERT_NE(OnlyStudy(*fromIndex), nullptr);
    EXPECT_EQ(Order(*OnlyStudy(*fromIndex)->GetSeries(0), tags), inOrder);
    auto fromFolder = GetImportFactory()->ScanFolder(Utf8ToWide(folder.File("IMAGES") + "/"));
    ASSERT_NE(fromFolder, nullptr);
    EXPECT_EQ(Order(*OnlyStudy(*fromFolder)->GetSeries(0), tags), inOrder);
}

TEST(SeriesOrder, SeriesGoBySeriesNumberThenAsMet) {
    CTestFolder folder;
    // Met in path order: 3, unnumbered, 2, 1, 2 again (a second series of number 2), 3's second image.
    struct File {
        const char* name;
        int series;
        const char* uidSuffix;
    } const files[] = {{"a", 3, "3"}, {"b", 0, "x"},  {"c", 2, "2"},
                       {"d", 1, "1"}, {"e", 2, "2b"}, {"f", 3, "3"}};
    std::vector<std::string> paths;
    for (const File& file : files) {
        CSyntheticImage desc = SliceDesc({1, 0}, file.series);
        desc.seriesDescription = std::string("Series ") + file.uidSuffix;
        desc.seriesInstanceUid = std::string(kStudyUid) + ".9" + (file.series ? file.uidSuffix : "0");
        std::vector<DcmTagKey> remove;
        if (file.series == 0)
            remove.push_back(DCM_SeriesNumber);
        WriteWithout(desc, folder.File(std::string("study/") + file.name), remove);
        paths.push_back(folder.File(std::string("study/") + file.name));
    }
    const auto containers = ScannedAndArrived(folder, paths);
    for (const auto& container : containers) {
        ASSERT_NE(container, nullptr);
        CDicomStudy* study = OnlyStudy(*container);
        ASSERT_NE(study, nullptr);
        std::vector<int> numbers;
        for (size_t i = 0; i < study->GetSeriesCount(); ++i)
            numbers.push_back(study->GetSeries(i)->HasSeriesNumber() ? study->GetSeries(i)->GetSeriesNumber()
                                                                     : -1);
        EXPECT_EQ(numbers, (std::vector<int>{1, 2, 2, 3, -1}));
        ASSERT_EQ(study->GetSeriesCount(), 5u);
        EXPECT_EQ(study->GetSeries(3)->GetImageCount(), 2u);
    }
    // In the folder, the two series numbered 2 were met in the order of their paths.
    CDicomStudy* scanned = OnlyStudy(*containers[0]);
    std::vector<std::string> order;
    for (size_t i = 0; i < scanned->GetSeriesCount(); ++i)
        order.push_back(WideToUtf8(scanned->GetSeries(i)->GetSeriesDescription()));
    EXPECT_EQ(order, (std::vector<std::string>{"Series 1", "Series 2", "Series 2b", "Series 3", "Series x"}));
}

TEST(SeriesOrder, ImagesNamedByUidAreLabelledByInstanceNumber) {
    CTestFolder folder;
    const struct {
        std::string name;
        int instance; // 0: none written
        const char* label;
    } cases[] = {
        {"1.2.826.0.1.3680043.10.3030.5.17.dcm", 17, "Instance 17"},
        {"1.2.826.0.1.3680043.10.3030.5.18", 18, "Instance 18"},
        {"1.2.826.0.1.3680043.10.3030.5.19.dcm", 0, "1.2.826.0.1.3680043.10.3030.5.19.dcm"},
        {"IM0020", 20, "IM0020"},
        {"scan.2.3.dcm", 21, "scan.2.3.dcm"},
        {"1..2.3.dcm", 22, "1..2.3.dcm"},
    };
    for (const auto& c : cases) {
        std::vector<DcmTagKey> remove;
        if (!c.instance)
            remove.push_back(DCM_InstanceNumber);
        WriteWithout(SliceDesc({c.instance, 0}, 1), folder.File("s/" + c.name), remove);
    }
    auto container = GetImportFactory()->ScanFolder(Utf8ToWide(folder.File("s") + "/"));
    ASSERT_NE(container, nullptr);
    std::map<std::string, std::string> labels;
    for (const auto& image : OnlyStudy(*container)->GetSeries(0)->GetImages())
        labels[WideToUtf8(image->GetName())] = WideToUtf8(GetNodeLabel(image.get()));
    for (const auto& c : cases)
        EXPECT_EQ(labels[c.name], c.label) << c.name;
    EXPECT_EQ(WideToUtf8(GetStudyTitle(*container)), "Order^Olga - 2026-01-01");
}
