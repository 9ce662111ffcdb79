/*
 * Tests cover three things: the image cache that frees images by byte budget, background
 * read-ahead, and deferred stepping through a document's images. Small synthetic DICOM files are
 * written into a test folder and loaded through CDCMImageObject. The cache releases the images
 * shown least recently once held bytes exceed its budget, but it keeps annotated or flipped images
 * and the ones on screen. A later load adopts read-ahead data unless the file has since changed,
 * and WaitFor polls because that data arrives from background threads. Stepping with a scheduler
 * moves the current image only when FinishSteps runs, which the held scheduler leaves to the test.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AnnotationTestSupport.h"
#include "DocumentTestSupport.h"
#include "TestFolder.h"
#include "annotation/MDistanceObject.h"
#include "document/VelmoraDoc.h"
#include "imaging/DCMImageObject.h"
#include "imaging/ImageCache.h"
#include "imaging/ImageReadAhead.h"
#include "layout/LayoutShape.h"
#include "layout/ViewportLayout.h"
#include "model/DicomContainer.h"
#include "model/DicomSeries.h"
#include "model/ImageWalk.h"
#include "util/Utf8.h"

namespace fs = std::filesystem;

namespace {

// Series instance UID shared by the fixture images; OpenFourSeries appends ".1" to ".4" to it to
// make four distinct series.
const std::string kSeries = "1.2.826.0.1.3680043.9.7777.61";

// `count` images of one series, 32x32, in files i1.dcm, i2.dcm, ...
std::vector<std::unique_ptr<CDCMImageObject>> LoadedImages(const CTestFolder& folder, int count) {
    std::vector<CDicomFixtureFile> files;
    for (int i = 1; i <= count; ++i)
        files.push_back({"i" + std::to_string(i) + ".dcm", SmallSpec(kSeries, i, 32, 32)});
    // If writing the files fails, the empty vector is returned, so the callers' size assertions
    // catch it rather than testing nothing.
    std::vector<std::unique_ptr<CDCMImageObject>> images;
    if (!WriteDicomFiles(folder, files))
        return images;
    for (const auto& file : files) {
        images.push_back(std::make_unique<CDCMImageObject>(folder.WFile(file.name)));
        // Loading each image up front makes every one start valid with the same memory estimate,
        // which the byte arithmetic in the cache tests depends on.
        images.back()->EnsureLoaded();
    }
    return images;
}

// Waits for a condition the background threads make true; false when it never does.
template <typename Condition> bool WaitFor(Condition done) {
    // The twenty-second deadline keeps a hung background thread from stalling the test forever;
    // the condition is rechecked every 2 ms.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Reduces an object to its bare file name, or "none" when it is not an image object, so assertions
// can compare names such as "i4.dcm".
std::string FileOf(const CBaseObject* object) {
    const auto* image = dynamic_cast<const CImageObject*>(object);
    return image ? fs::path(WideToUtf8(image->GetFilePath())).filename().string() : "none";
}

// Holds a step's finish until the test runs it, as the window does after the queued input.
class CHeldScheduler : public IStepScheduler {
public:
    // Only counts requests and runs nothing, so the test can inspect the document between a run of
    // steps and its finish.
    void ScheduleFinishSteps() override { ++scheduled; }
    int scheduled = 0;
};

} // namespace

TEST(ImageCache, ReleasesTheLeastRecentlyShownFirstAndKeepsWhatTheUserDid) {
    CTestFolder folder;
    auto images = LoadedImages(folder, 6);
    ASSERT_EQ(images.size(), 6u);
    const size_t each = images[0]->GetMemoryEstimate();
    ASSERT_GT(each, 0u);
    for (const auto& image : images)
        ASSERT_EQ(image->GetMemoryEstimate(), each);

    // Room for three: shown 0 to 5 in turn, each step releases the oldest.
    CImageCache cache(3 * each);
    // Worked case: after images 0, 1 and 2 are shown, the cache holds 3*each; showing 3 brings it
    // to 4*each, so the oldest, image 0, is released.
    for (int i = 0; i < 3; ++i)
        cache.Shown({images[i].get()});
    EXPECT_EQ(cache.GetHeldBytes(), 3 * each);
    cache.Shown({images[3].get()});
    EXPECT_FALSE(images[0]->IsValid()) << "the least recently shown goes first";
    EXPECT_TRUE(images[1]->IsValid());
    // Showing 1 again makes 2 the oldest.
    cache.Shown({images[1].get()});
    cache.Shown({images[4].get()});
    EXPECT_FALSE(images[2]->IsValid());
    EXPECT_TRUE(images[1]->IsValid());
    // Tracked images are listed oldest first: 3, then 1 (re-shown), then 4.
    EXPECT_EQ(cache.GetImages(),
              (std::vector<CDCMImageObject*>{images[3].get(), images[1].get(), images[4].get()}));
    EXPECT_LE(cache.GetHeldBytes(), cache.GetBudget());

    // A released image loads again when shown, and is tracked again.
    ASSERT_TRUE(images[0]->EnsureLoaded());
    // Image 0 is reloaded before it is shown; showing it pushes out 3, which is now the oldest.
    cache.Shown({images[0].get()});
    EXPECT_TRUE(images[0]->IsValid());
    EXPECT_FALSE(images[3]->IsValid());

    // An annotated and a flipped image are kept, past the budget if need be.
    images[1]->AddAnnotation(std::make_shared<CMDistanceObject>());
    ASSERT_TRUE(images[4]->Flip(true));
    // Tracked order is 1, 4, 0. With 1 and 4 protected, showing 5 releases 0, and showing 2 then
    // releases 5, leaving 1, 4 and 2 at exactly 3*each.
    cache.Shown({images[5].get()});
    ASSERT_TRUE(images[2]->EnsureLoaded());
    cache.Shown({images[2].get()});
    EXPECT_TRUE(images[1]->IsValid());
    EXPECT_TRUE(images[4]->IsValid());
    EXPECT_FALSE(images[0]->IsValid());
    EXPECT_FALSE(images[5]->IsValid());
    EXPECT_TRUE(images[2]->IsValid());
    EXPECT_EQ(cache.GetHeldBytes(), 3 * each);
}

TEST(ImageCache, ImagesOnScreenStayWhateverTheBudget) {
    CTestFolder folder;
    auto images = LoadedImages(folder, 4);
    ASSERT_EQ(images.size(), 4u);
    // A one-byte budget has room for nothing, yet the images passed to the latest Shown call stay
    // loaded; only the previous screen's images go.
    CImageCache cache(1);
    cache.Shown({images[0].get(), images[1].get()});
    EXPECT_TRUE(images[0]->IsValid());
    EXPECT_TRUE(images[1]->IsValid());
    cache.Shown({images[2].get(), images[3].get()});
    EXPECT_FALSE(images[0]->IsValid());
    EXPECT_FALSE(images[1]->IsValid());
    EXPECT_TRUE(images[2]->IsValid());
    EXPECT_TRUE(images[3]->IsValid());
    // The default budget must be positive and no more than 1 GiB.
    EXPECT_GT(CImageCache::DefaultBudget(), 0u);
    EXPECT_LE(CImageCache::DefaultBudget(), size_t(1) << 30);
}

TEST(ImageReadAhead, ALoadAdoptsWhatWasReadAheadUnlessTheFileChanged) {
    CTestFolder folder;
    ASSERT_TRUE(WriteDicomFiles(folder, {{"a.dcm", SmallSpec(kSeries, 1, 12, 10)},
                                         {"b.dcm", SmallSpec(kSeries, 2, 12, 10)},
                                         {"c.dcm", SmallSpec(kSeries, 3, 12, 10)}}));
    CDCMImageObject a(folder.WFile("a.dcm"));
    CDCMImageObject b(folder.WFile("b.dcm"));
    CDCMImageObject c(folder.WFile("c.dcm"));
    CImageReadAhead readAhead(2);
    auto slotA = a.ReadAheadSlot();
    auto slotB = b.ReadAheadSlot();
    ASSERT_TRUE(slotA && slotB);
    EXPECT_EQ(a.ReadAheadSlot(), slotA) << "the same slot until used";
    readAhead.Post({slotA, slotB});
    ASSERT_TRUE(WaitFor([&] { return a.HasReadAhead() && b.HasReadAhead(); }));

    // The load takes what was read ahead: one read in all.
    const unsigned long reads = CDCMImageObject::GetFileReadCount();
    ASSERT_TRUE(a.EnsureLoaded());
    EXPECT_TRUE(slotA->IsSpent());
    EXPECT_EQ(CDCMImageObject::GetFileReadCount(), reads + 1);
    EXPECT_EQ(a.GetWidth(), 12);
    EXPECT_FALSE(a.HasReadAhead());
    EXPECT_EQ(a.ReadAheadSlot(), nullptr) << "a loaded image needs none";

    // A file replaced after it was read ahead is read again.
    ASSERT_TRUE(WriteDicomFiles(folder, {{"new.dcm", SmallSpec(kSeries, 2, 20, 10)}}));
    // Image b is replaced by a 20-pixel-wide file after its read-ahead; a width of 20 rather than
    // 12 shows the stale result was rejected.
    fs::rename(folder.File("new.dcm"), folder.File("b.dcm"));
    ASSERT_TRUE(b.EnsureLoaded());
    EXPECT_EQ(b.GetWidth(), 20);

    // A new plan drops the results the old one made that it no longer wants.
    auto slotC = c.ReadAheadSlot();
    readAhead.Post({slotC});
    ASSERT_TRUE(WaitFor([&] { return c.HasReadAhead(); }));
    // Posting an empty plan discards c's finished result and spends its slot, so the load reads
    // the file itself and still gets width 12.
    readAhead.Post({});
    EXPECT_FALSE(c.HasReadAhead());
    EXPECT_TRUE(slotC->IsSpent());
    ASSERT_TRUE(c.EnsureLoaded());
    EXPECT_EQ(c.GetWidth(), 12);
}

TEST(ImageReadAhead, UnreadableFilesLoadWithTheirReason) {
    CTestFolder folder;
    // 300 bytes of 'x' with no DICOM structure.
    WriteBytes(folder.File("bad.dcm"), std::string(300, 'x'));
    CDCMImageObject bad(folder.WFile("bad.dcm"));
    CDCMImageObject missing(folder.WFile("missing.dcm"));
    CImageReadAhead readAhead(1);
    auto slotBad = bad.ReadAheadSlot();
    auto slotMissing = missing.ReadAheadSlot();
    readAhead.Post({slotBad, slotMissing});
    // After Stop, each load must still fail, carrying a reason specific to its file: unparseable
    // or absent.
    readAhead.Stop();
    EXPECT_FALSE(bad.EnsureLoaded());
    EXPECT_NE(bad.GetLoadFailure().find(L"Not a readable DICOM file"), std::wstring::npos);
    EXPECT_FALSE(missing.EnsureLoaded());
    EXPECT_NE(missing.GetLoadFailure().find(L"File is missing"), std::wstring::npos);
}

class ImageStepping : public ::testing::Test {
protected:
    // Four series of `slices` images each.
    bool OpenFourSeries(int slices) {
        std::vector<CDicomFixtureFile> files;
        for (int s = 1; s <= 4; ++s) {
            for (int i = 1; i <= slices; ++i) {
                // Each series gets its own UID and series number, and its files go into a
                // subfolder s1 to s4. The whole folder, with a trailing slash, is then opened as
                // the document.
                CSyntheticImage image = SmallSpec(kSeries + "." + std::to_string(s), i, 32, 32);
                image.seriesNumber = s;
                files.push_back({"s" + std::to_string(s) + "/i" + std::to_string(i) + ".dcm", image});
            }
        }
        return WriteDicomFiles(folder, files) &&
               document.OnOpenDocument(Utf8ToWide(folder.Path().string() + "/"));
    }
    CTestFolder folder;
    CVelmoraDoc document;
};

TEST_F(ImageStepping, StepsWithAScheduleShowOnlyTheImageWhereTheyEnd) {
    ASSERT_TRUE(OpenFourSeries(5));
    CHeldScheduler scheduler;
    document.SetStepScheduler(&scheduler);
    CNotificationRecorder recorder;
    document.Attach(&recorder);
    ASSERT_EQ(FileOf(document.GetCurrentObject()), "i1.dcm");
    CDicomSeries* series = document.GetContainer()->GetCurrentSeries();

    // Three steps with a held scheduler schedule only one finish, leave the current object at i1
    // and send no notifications.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(document.NextImage(false, CDicomContainer::SCOPE_SERIES));
    EXPECT_EQ(scheduler.scheduled, 1) << "one finish for a run of steps";
    EXPECT_TRUE(document.HasPendingSteps());
    EXPECT_EQ(FileOf(document.GetCurrentObject()), "i1.dcm");
    EXPECT_TRUE(recorder.codes.empty());
    document.FinishSteps();
    EXPECT_FALSE(document.HasPendingSteps());
    EXPECT_EQ(FileOf(document.GetCurrentObject()), "i4.dcm");
    EXPECT_EQ(recorder.codes.back(), static_cast<unsigned>(NOTIFY_IMAGE));
    // The images stepped over were never loaded.
    EXPECT_FALSE(series->GetImage(1, false)->IsValid());
    EXPECT_FALSE(series->GetImage(2, false)->IsValid());
    EXPECT_TRUE(series->GetImage(3, false)->IsValid());
    document.FinishSteps();
    EXPECT_EQ(FileOf(document.GetCurrentObject()), "i4.dcm") << "nothing pending, nothing done";

    // An object chosen outright wins over steps not yet shown.
    ASSERT_TRUE(document.PreviousImage(false, CDicomContainer::SCOPE_SERIES));
    // The pending step back to i3 is overridden by choosing index 0 outright, so finishing leaves
    // i1 current.
    document.SetCurrentObject(series->GetImage(0, false));
    document.FinishSteps();
    EXPECT_EQ(FileOf(document.GetCurrentObject()), "i1.dcm");
    EXPECT_FALSE(document.HasPendingSteps());

    // Steps nobody finishes are taken back when the scheduler goes.
    ASSERT_TRUE(document.NextImage(false, CDicomContainer::SCOPE_SERIES));
    // Removing the scheduler discards the pending step, so i1 stays current; the next step then
    // shows i2 immediately.
    document.SetStepScheduler(nullptr);
    EXPECT_FALSE(document.HasPendingSteps());
    ASSERT_TRUE(document.NextImage(false, CDicomContainer::SCOPE_SERIES));
    EXPECT_EQ(FileOf(document.GetCurrentObject()), "i2.dcm") << "without a scheduler a step shows at once";
    document.Detach(&recorder);
}

TEST_F(ImageStepping, ReadingFourSynchronisedSeriesThroughStaysWithinTheBudget) {
    const int slices = 40;
    ASSERT_TRUE(OpenFourSeries(slices));
    // The two-by-two layout puts four viewports on screen, each showing one series.
    document.SetLayoutShape(LayoutShape::TwoByTwo, false);
    CDCMImageObject* first = document.GetCurrentDicomImage();
    ASSERT_NE(first, nullptr);
    const size_t each = first->GetMemoryEstimate();
    ASSERT_GT(each, 0u);
    // Room for three screens of four.
    document.GetImageCache().SetBudget(12 * each);
    // Series without positions follow the active one by index: every step moves all four.
    CViewportLayout& layout = document.GetLayout();
    ASSERT_TRUE(layout.IsSyncEnabled());
    // 39 steps move from slice index 0 to 39, and the budget is checked after every step.
    for (int step = 1; step < slices; ++step) {
        ASSERT_TRUE(document.NextImage(false, CDicomContainer::SCOPE_SERIES)) << step;
        // Counted over the whole tree, not only what the cache tracks.
        size_t held = 0;
        // Summing over the whole container also counts images that are loaded but not tracked by
        // the cache.
        ForEachImage(*document.GetContainer(),
                     [&held](CDCMImageObject& image) { held += image.GetMemoryEstimate(); });
        ASSERT_LE(held, document.GetImageCache().GetBudget()) << "step " << step;
    }
    // All four viewports end at the last index, 39, because sync moves them together.
    for (size_t viewport = 0; viewport < 4; ++viewport)
        EXPECT_EQ(layout.GetViewport(viewport).imageIndex, static_cast<size_t>(slices - 1)) << viewport;
    // What is on screen is loaded.
    for (size_t viewport : layout.GetVisibleViewports()) {
        // Each visible viewport's object must be a DICOM image that is still loaded, so the budget
        // never released what is on screen.
        auto* image = dynamic_cast<CDCMImageObject*>(layout.GetViewport(viewport).object);
        ASSERT_NE(image, nullptr);
        EXPECT_TRUE(image->IsValid());
    }
}
