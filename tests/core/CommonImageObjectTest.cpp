/*
 * Checks the image object for ordinary picture files: loading PNG, BMP, JPEG, GIF and TIFF through
 * OpenPictureFile, in-place flips and quarter turns, refusing unreadable or truncated files, and
 * its annotation list. SmallPicture gives a 4x2 picture whose pixel colours tell positions apart,
 * so a flip or turn can be checked by reading single pixels of the shared bitmap.
 */
#include <gtest/gtest.h>

#include "PictureTestSupport.h"
#include "TestFolder.h"
#include "imaging/CommonImageObject.h"
#include "imaging/PictureWriter.h"
#include "util/Utf8.h"

namespace {

// A 4x2 picture with distinct colours per pixel.
CPicture SmallPicture() {
    // Red is x*60 (0, 60, 120, 180) and green is y*200 (0 or 200), so each position has its own
    // colour; blue is fixed at 17.
    CPicture picture(4, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            picture.SetRGB(x, y, static_cast<unsigned char>(x * 60), static_cast<unsigned char>(y * 200), 17);
    return picture;
}

// IsOnObject reports a hit for every point, so lookups depend only on the order of the list; Draw
// counts calls through the caller's counter.
class CHitAll : public CAnnotationObject {
public:
    explicit CHitAll(int* draws) : draws(draws) {}
    int IsOnObject(const Point&, float) const override { return 2; }
    void Draw(std::shared_ptr<CGraphics>) override { ++*draws; }
    int* draws;
};

} // namespace

TEST(CommonImage, NameIsTheLastPartOfThePath) {
    struct Case {
        const wchar_t* path;
        const wchar_t* name;
    } cases[] = {{L"C:\\a/b\\c.png", L"c.png"}, {L"c.png", L"c.png"}, {L"/x/y/", L""}, {L"a\\b/", L""}};
    for (const auto& c : cases)
        EXPECT_EQ(FileNameOfPath(c.path), c.name) << c.path;
}

TEST(CommonImage, EveryPictureFormatLoadsWithItsSize) {
    CTestFolder folder;
    for (const char* ext : {"png", "bmp", "jpg", "gif", "tif"}) {
        const std::string path = folder.File(std::string("p.") + ext);
        ASSERT_TRUE(WritePictureFile(SmallPicture(), Utf8ToWide(path))) << ext;
        auto image = OpenPictureFile(Utf8ToWide(path));
        ASSERT_TRUE(image) << ext;
        EXPECT_EQ(image->GetKind(), KIND_PICTURE_IMAGE);
        EXPECT_EQ(image->GetWidth(), 4) << ext;
        EXPECT_EQ(image->GetHeight(), 2) << ext;
        EXPECT_FLOAT_EQ(image->GetBounds().right, 4);
        // For these picture images, Save returns false and CreateDIB(0) returns nothing.
        EXPECT_FALSE(image->Save(folder.WFile("out.png")));
        EXPECT_TRUE(image->CreateDIB(0).empty());
    }
}

TEST(CommonImage, FlipsAndTurnsChangeThePictureInPlace) {
    CTestFolder folder;
    const std::string path = folder.File("p.png");
    ASSERT_TRUE(SavePicture(SmallPicture(), path));
    auto image = OpenPictureFile(Utf8ToWide(path));
    ASSERT_TRUE(image);
    // Any frame number returns the same bitmap, and shown keeps that object, so the checks below
    // see the flips and turns applied to it in place.
    BitmapPtr shown = image->GetBitmap(7);
    EXPECT_EQ(shown, image->GetBitmap(0)); // the very picture, whatever the frame

    ASSERT_TRUE(image->Flip(true));
    // Flip(true) mirrors left to right: pixel (0,0) takes red from x=3, which is 3*60 = 180.
    EXPECT_EQ(shown->GetRed(0, 0), 180);
    ASSERT_TRUE(image->Flip(false));
    // Flip(false) mirrors top to bottom: row 0 takes green 200 from old row 1, and row 1 takes 0.
    EXPECT_EQ(shown->GetGreen(0, 0), 200);
    EXPECT_EQ(shown->GetGreen(0, 1), 0);

    ASSERT_TRUE(image->Rotate90(true)); // anticlockwise: the right column comes to the top row
    // A quarter turn swaps the sides, so the 4x2 picture becomes 2x4 and the bounds follow.
    EXPECT_EQ(shown->GetWidth(), 2);
    EXPECT_EQ(shown->GetHeight(), 4);
    EXPECT_FLOAT_EQ(image->GetBounds().right, 2);
    EXPECT_FLOAT_EQ(image->GetBounds().bottom, 4);
    EXPECT_FALSE(image->RestoreOrientation());
}

TEST(CommonImage, UnreadableFilesAreRefused) {
    CTestFolder folder;
    // The 17 bytes begin with the PNG signature but hold no valid image after it.
    WriteBytes(folder.File("fake.png"), std::string("\x89PNG\r\n\x1a\n garbage", 17));
    WriteBytes(folder.File("empty.jpg"), "");
    EXPECT_FALSE(OpenPictureFile(folder.WFile("fake.png")));
    EXPECT_FALSE(OpenPictureFile(folder.WFile("empty.jpg")));
    EXPECT_FALSE(OpenPictureFile(folder.WFile("missing.png")));

    // A failed Load leaves the object invalid with width 0, and a flip on it is refused.
    CCommonImageObject image;
    EXPECT_FALSE(image.Load(folder.WFile("fake.png")));
    EXPECT_FALSE(image.IsValid());
    EXPECT_EQ(image.GetWidth(), 0);
    EXPECT_FALSE(image.Flip(true));
    EXPECT_FALSE(image.IsValid()); // a picture without pixels never turns valid
}

TEST(CommonImage, TruncatedPicturesNeverCrash) {
    CTestFolder folder;
    CPicture big(64, 48);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            big.SetRGB(x, y, static_cast<unsigned char>(x * 4), static_cast<unsigned char>(y * 5), 99);
    for (const char* ext : {"png", "bmp", "jpg", "tif"}) {
        const std::string path = folder.File(std::string("src.") + ext);
        ASSERT_TRUE(SavePicture(big, path));
        const std::string bytes = ReadBytes(path);
        // The file is cut at 8 bytes, at a third of its length, and 5 bytes short of the end.
        // Opening may fail, but any picture that opens must have a positive width and a usable
        // bitmap.
        for (size_t cut : {size_t(8), bytes.size() / 3, bytes.size() - 5}) {
            const std::string cutPath = folder.File(std::string("cut.") + ext);
            WriteBytes(cutPath, bytes.substr(0, cut));
            auto image = OpenPictureFile(Utf8ToWide(cutPath));
            if (image) {
                EXPECT_GT(image->GetWidth(), 0) << ext << " cut at " << cut;
                EXPECT_TRUE(image->GetBitmap(0)->IsOk());
            }
        }
    }
}

TEST(CommonImage, EnsureLoadedKeepsAValidPicture) {
    CTestFolder folder;
    const std::string path = folder.File("p.png");
    ASSERT_TRUE(SavePicture(SmallPicture(), path));
    auto image = OpenPictureFile(Utf8ToWide(path));
    ASSERT_TRUE(image);
    // The file is overwritten with a 9x9 picture; a width still at 4 shows that EnsureLoaded keeps
    // the loaded picture instead of reading the file again.
    ASSERT_TRUE(SavePicture(CPicture(9, 9), path)); // changed on disk
    EXPECT_TRUE(image->EnsureLoaded());
    EXPECT_EQ(image->GetWidth(), 4);
}

TEST(CommonImage, AnnotationsAreKeptInOrderAndHiddenOnlyFromDrawing) {
    int firstDraws = 0, secondDraws = 0;
    auto first = std::make_shared<CHitAll>(&firstDraws);
    auto second = std::make_shared<CHitAll>(&secondDraws);
    CCommonImageObject image;
    image.AddAnnotation(first);
    image.AddAnnotation(second);
    // Adding an annotation ties it to the image, and a lookup hit by both returns the one added
    // first.
    EXPECT_EQ(first->GetImage(), &image);
    EXPECT_EQ(image.FindAnnotationAt(1, 1), first);

    // The CHitAll annotations ignore the graphics, so a null one is enough here.
    image.Draw(nullptr);
    EXPECT_EQ(firstDraws, 1);
    image.SetAnnotationsVisible(false);
    image.Draw(nullptr);
    // The second annotation was drawn once, in the first Draw; after hiding none is drawn, yet
    // lookups still find them.
    EXPECT_EQ(secondDraws, 1);
    EXPECT_EQ(image.FindAnnotationAt(1, 1), first);

    EXPECT_TRUE(image.RemoveAnnotation(first));
    // Removing the first annotation lets the second answer the lookup, and deleting all leaves
    // nothing to find.
    EXPECT_EQ(image.FindAnnotationAt(1, 1), second);
    image.DeleteAllAnnotations();
    EXPECT_FALSE(image.FindAnnotationAt(1, 1));
}
