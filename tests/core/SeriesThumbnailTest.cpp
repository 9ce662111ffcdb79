/*
 * Tests the series thumbnail path end to end. DescribeSeries turns a scanned series into a request
 * whose paths list the image to show first and a fallback after it. MakeSeriesThumbnail reads
 * those paths into a scaled picture, or into a placeholder with a reason. The cache answers a
 * request only while its series and first path match a stored thumbnail. The worker runs posted
 * batches on its own thread and hands each result to a callback. Synthetic CT files are written to
 * a temporary folder and scanned with the import factory, so pixel values can be checked against
 * the window arithmetic.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include "TestFolder.h"
#include "app/SyntheticDicom.h"
#include "model/DicomContainer.h"
#include "model/DicomSeries.h"
#include "model/VLImportFactory.h"
#include "picture/Picture.h"
#include "thumbnail/SeriesThumbnail.h"
#include "thumbnail/SeriesThumbnailCache.h"
#include "thumbnail/SeriesThumbnailWorker.h"
#include "util/Utf8.h"

namespace {

// Three CT slices of 200 x 100 under the window 100/200: the left half holds 100, 150 and 200 in
// slices 1, 2 and 3, the right half 50 in each. The window maps 150 to grey 192 and 50 to 64; a
// min-max window would map them to 255 and 0.
void WriteCtSeries(const CTestFolder& folder) {
    CSyntheticImage desc;
    desc.modality = "CT";
    desc.seriesDescription = "Head axial";
    desc.seriesNumber = 7;
    desc.columns = 200;
    desc.rows = 100;
    desc.windowCenter = "100";
    desc.windowWidth = "200";
    desc.seriesInstanceUid = "1.2.826.0.1.3680043.9.7777.1";
    for (int slice = 1; slice <= 3; ++slice) {
        desc.instanceNumber = slice;
        desc.pixel = [slice](unsigned, unsigned x, unsigned, unsigned) {
            return x < 100 ? 50 + 50 * slice : 50;
        };
        ASSERT_TRUE(WriteSyntheticImage(desc, folder.File("ct" + std::to_string(slice) + ".dcm")));
    }
}

// An object of `modality` whose pixel data was taken out, as a report or plan has none.
void WriteObjectWithoutPixels(const std::string& path, const std::string& modality,
                              const std::string& sopClass) {
    CSyntheticImage desc;
    desc.rows = desc.columns = 8;
    desc.modality = modality;
    desc.sopClassUid = sopClass;
    ASSERT_TRUE(WriteSyntheticImage(desc, path));
    DcmFileFormat file;
    ASSERT_TRUE(file.loadFile(path.c_str()).good());
    delete file.getDataset()->remove(DCM_PixelData);
    ASSERT_TRUE(file.saveFile(path.c_str(), EXS_LittleEndianExplicit).good());
}

std::shared_ptr<CDicomContainer> Scan(const CTestFolder& folder) {
    // The trailing slash is added to the folder path before it is handed to ScanFolder.
    return CVLImportFactory().ScanFolder(PathToWide(folder.Path().string() + "/"));
}

CDicomSeries* FirstSeries(CDicomContainer& container) {
    // Assumes the scan produced at least one patient, study and series; the callers check the
    // container before using it.
    return container.GetPatient(0)->GetStudies()[0]->GetSeries(0);
}

SeriesThumbnailRequest RequestFor(const std::vector<std::string>& paths) {
    SeriesThumbnailRequest request;
    for (const auto& path : paths)
        request.paths.push_back(PathToWide(path));
    // imageCount follows the number of paths, so a one-path request stands for a one-image series.
    request.imageCount = paths.size();
    return request;
}

} // namespace

TEST(SeriesThumbnail, ShowsTheMiddleImageUnderItsDefaultWindowFittedWithItsAspect) {
    CTestFolder folder;
    WriteCtSeries(folder);
    auto container = Scan(folder);
    ASSERT_TRUE(container);
    CDicomSeries* series = FirstSeries(*container);
    ASSERT_EQ(series->GetImageCount(), 3u);

    const SeriesThumbnailRequest request = DescribeSeries(*series);
    // With three slices, the middle one (ct2) comes first and the first slice (ct1) is the
    // fallback.
    ASSERT_EQ(request.paths.size(), 2u);
    EXPECT_EQ(request.paths[0], folder.WFile("ct2.dcm"));
    EXPECT_EQ(request.paths[1], folder.WFile("ct1.dcm"));

    const SeriesThumbnail thumbnail = MakeSeriesThumbnail(request, 96);
    EXPECT_EQ(thumbnail.series, series);
    EXPECT_EQ(thumbnail.description, L"Head axial");
    EXPECT_EQ(thumbnail.modality, L"CT");
    EXPECT_EQ(thumbnail.seriesNumber, 7);
    EXPECT_EQ(thumbnail.imageCount, 3u);
    EXPECT_TRUE(thumbnail.placeholder.empty());
    ASSERT_TRUE(thumbnail.picture);
    // 200 x 100 fitted into 96 scales by 0.48, giving 96 x 48.
    EXPECT_EQ(thumbnail.picture->GetWidth(), 96);
    EXPECT_EQ(thumbnail.picture->GetHeight(), 48);
    // Away from the edge between the halves, where scaling mixes them.
    EXPECT_NEAR(thumbnail.picture->GetRed(12, 24), 192, 2);
    // At x = 84 the scaled picture samples near source x = 175, which is in the right half that
    // holds 50.
    EXPECT_NEAR(thumbnail.picture->GetGreen(84, 24), 64, 2);

    // A picture smaller than the square is not blown up.
    const SeriesThumbnail large = MakeSeriesThumbnail(request, 400);
    ASSERT_TRUE(large.picture);
    EXPECT_EQ(large.picture->GetWidth(), 200);
    EXPECT_EQ(large.picture->GetHeight(), 100);
}

TEST(SeriesThumbnail, ObjectsWithoutPixelsAndUnreadableFilesGivePlaceholdersWithAReason) {
    CTestFolder folder;
    WriteObjectWithoutPixels(folder.File("report.dcm"), "SR", "1.2.840.10008.5.1.4.1.1.88.33");
    WriteObjectWithoutPixels(folder.File("plan.dcm"), "RTPLAN", "1.2.840.10008.5.1.4.1.1.481.5");
    WriteBytes(folder.File("empty.dcm"), "");
    // Both the empty file and the 300 bytes of text must end with the same reason as any other
    // unreadable file.
    WriteBytes(folder.File("text.dcm"), std::string(300, 'x'));
    struct Case {
        const char* file;
        const wchar_t* placeholder;
        const wchar_t* reasonStart;
    } cases[] = {
        {"report.dcm", L"SR", L"No pixel data (Structured Report)"},
        {"plan.dcm", L"RT Plan", L"No pixel data (RT Plan)"},
        {"missing.dcm", L"No image", L"File is missing"},
        {"empty.dcm", L"No image", L"Not a readable DICOM file"},
        {"text.dcm", L"No image", L"Not a readable DICOM file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const SeriesThumbnail thumbnail = MakeSeriesThumbnail(RequestFor({folder.File(c.file)}));
        EXPECT_FALSE(thumbnail.picture);
        EXPECT_EQ(thumbnail.placeholder, c.placeholder);
        // rfind(prefix, 0) == 0 only checks that the reason starts with the expected text, so
        // details may follow it.
        EXPECT_EQ(thumbnail.reason.rfind(c.reasonStart, 0), 0u) << WideToUtf8(thumbnail.reason);
    }

    // A middle image that cannot be shown hands over to the first.
    WriteCtSeries(folder);
    const SeriesThumbnail fallback =
        MakeSeriesThumbnail(RequestFor({folder.File("missing.dcm"), folder.File("ct2.dcm")}));
    ASSERT_TRUE(fallback.picture);
    // sourcePath stays the first path even when the picture came from the fallback, because the
    // cache compares it with the request's first path.
    EXPECT_EQ(fallback.sourcePath, folder.WFile("missing.dcm")) << "it stands for the middle image";

    // A series without images.
    CDicomSeries none;
    // A default-constructed series has no images, so its request has no paths to read.
    const SeriesThumbnail empty = MakeSeriesThumbnail(DescribeSeries(none));
    EXPECT_FALSE(empty.picture);
    EXPECT_FALSE(empty.reason.empty());
}

TEST(SeriesThumbnail, MangledFilesNeverThrowAndGiveAPictureOrAReason) {
    CTestFolder folder;
    WriteCtSeries(folder);
    const std::string good = ReadBytes(folder.File("ct2.dcm"));
    // A fixed seed makes all 60 rounds the same on every run, so a failing round can be reproduced
    // from its trace number.
    std::mt19937 random(20261214);
    const std::string mangled = folder.File("mangled.dcm");
    for (int round = 0; round < 60; ++round) {
        std::string bytes = good;
        if (round % 3 == 0) {
            // random() % size gives a length from 0 to size - 1, so the file can end up empty.
            bytes.resize(random() % bytes.size()); // cut short anywhere, header included
        } else {
            const int flips = 1 + static_cast<int>(random() % 16);
            for (int i = 0; i < flips; ++i)
                bytes[128 + random() % (bytes.size() - 128)] = static_cast<char>(random());
        }
        WriteBytes(mangled, bytes);
        SCOPED_TRACE(round);
        SeriesThumbnail thumbnail;
        // Called without a size, the same way as the placeholder cases; any picture it returns is
        // expected to fit in 96.
        ASSERT_NO_THROW(thumbnail = MakeSeriesThumbnail(RequestFor({mangled})));
        if (thumbnail.picture) {
            EXPECT_LE(std::max(thumbnail.picture->GetWidth(), thumbnail.picture->GetHeight()), 96);
            EXPECT_TRUE(thumbnail.placeholder.empty());
        } else {
            EXPECT_FALSE(thumbnail.placeholder.empty());
            EXPECT_FALSE(thumbnail.reason.empty());
        }
    }
}

TEST(SeriesThumbnailCache, KeepsAThumbnailUntilTheMiddleImageMoves) {
    CDicomSeries first, second;
    SeriesThumbnailRequest request;
    // Find matches on the series pointer and on the request's first path.
    request.series = &first;
    request.paths = {L"/a/2.dcm", L"/a/1.dcm"};
    CSeriesThumbnailCache cache;
    EXPECT_EQ(cache.Find(request), nullptr);

    SeriesThumbnail made;
    made.series = &first;
    made.sourcePath = L"/a/2.dcm";
    made.placeholder = L"SR";
    // A placeholder-only thumbnail with no picture is stored and found like any other.
    cache.Store(made);
    const SeriesThumbnail* found = cache.Find(request);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->placeholder, L"SR");

    SeriesThumbnailRequest other = request;
    other.series = &second;
    EXPECT_EQ(cache.Find(other), nullptr) << "another series";
    SeriesThumbnailRequest grown = request;
    grown.paths = {L"/a/3.dcm", L"/a/1.dcm"};
    // Only the first path changed, and that alone makes the cached thumbnail stale.
    EXPECT_EQ(cache.Find(grown), nullptr) << "images arrived: the middle is another one";

    cache.Clear();
    EXPECT_EQ(cache.Find(request), nullptr);
}

TEST(SeriesThumbnailWorker, DeliversInOrderTakesNewWorkInsteadOfOldAndStops) {
    CTestFolder folder;
    WriteCtSeries(folder);
    std::vector<SeriesThumbnailRequest> requests;
    for (int i = 0; i < 200; ++i) {
        // Each request reads one of the three slices in turn; seriesNumber is set to its index so
        // that the delivery order can be read back.
        SeriesThumbnailRequest request = RequestFor({folder.File("ct" + std::to_string(1 + i % 3) + ".dcm")});
        request.seriesNumber = i;
        requests.push_back(request);
    }
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<int32_t> delivered;
    // The callback can be called from the worker thread, so delivered is only read or written
    // under lock.
    auto collect = [&](SeriesThumbnail thumbnail) {
        std::lock_guard<std::mutex> guard(lock);
        EXPECT_TRUE(thumbnail.picture);
        delivered.push_back(thumbnail.seriesNumber);
        arrived.notify_all();
    };
    auto waitFor = [&](int32_t last) {
        std::unique_lock<std::mutex> guard(lock);
        // Returns false after 60 seconds, so a lost delivery fails the assertion instead of
        // hanging the test.
        return arrived.wait_for(guard, std::chrono::seconds(60),
                                [&] { return !delivered.empty() && delivered.back() == last; });
    };

    CSeriesThumbnailWorker worker;
    ASSERT_TRUE(worker.Post({requests.begin(), requests.begin() + 3}, collect));
    ASSERT_TRUE(waitFor(2));
    EXPECT_EQ(delivered, (std::vector<int32_t>{0, 1, 2}));

    // New work replaces what waits: the long run gives way to number 199 after the one in hand.
    // The thread ended when it ran out of work and starts again.
    {
        std::lock_guard<std::mutex> guard(lock);
        delivered.clear();
    }
    ASSERT_TRUE(worker.Post(requests, collect));
    ASSERT_TRUE(worker.Post({requests.back()}, collect));
    // Request 199 is also the last one of the long run, so only the size check below shows that
    // the waiting requests were dropped.
    ASSERT_TRUE(waitFor(199));
    {
        std::lock_guard<std::mutex> guard(lock);
        EXPECT_LT(delivered.size(), requests.size());
    }

    // Stopped at once, the run ends early; Stop waits for the thread, so what came is all.
    {
        std::lock_guard<std::mutex> guard(lock);
        delivered.clear();
    }
    ASSERT_TRUE(worker.Post(requests, collect));
    // Posted and stopped straight away, so whatever arrived must be a prefix of the run: 0, 1, 2
    // and so on, with no gaps.
    worker.Stop();
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_LT(delivered.size(), requests.size());
    for (size_t i = 0; i < delivered.size(); ++i)
        EXPECT_EQ(delivered[i], static_cast<int32_t>(i));
}
