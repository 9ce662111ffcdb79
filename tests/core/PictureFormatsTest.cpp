/*
 * Checks the format table that maps numbered identifiers to extensions and MIME types, and the
 * encoder lookup that leads from a MIME type to a PictureFileFormat the codec writes. Identifiers
 * count from 1 while GetFormatAt takes a 0-based index, so the same row is reached as i and as i +
 * 1. The parameterised suite walks the five raster extensions through GetFormatMimeType and
 * GetEncoderClsid and checks that the format found agrees with GetPictureFormatOfName.
 */
#include <gtest/gtest.h>

#include "CaseName.h"
#include "picture/PictureCodec.h"
#include "util/PictureFormats.h"

TEST(PictureFormats, TableRowsAreNumberedOneToSixInDialogOrder) {
    ASSERT_EQ(GetFormatCount(), 6);
    const wchar_t* extensions[] = {L".bmp", L".gif", L".jpg", L".png", L".tif", L".wmf"};
    for (int i = 0; i < GetFormatCount(); ++i) {
        const CPictureFormat* format = GetFormatAt(i);
        ASSERT_NE(format, nullptr);
        // Row i carries identifier i + 1; index 3, for example, is .png with identifier 4.
        EXPECT_EQ(format->identifier, i + 1);
        EXPECT_STREQ(format->extension, extensions[i]);
        EXPECT_EQ(GetFormatExtension(i + 1), extensions[i]);
        EXPECT_EQ(GetFormatIdentifier(extensions[i]), i + 1);
        // Every raster format is written; the metafile format has no writer here.
        EXPECT_EQ(IsFormatWritable(i + 1), i + 1 != 6) << i;
    }
    // Identifiers outside 1 to 6 are never writable, and indexes outside 0 to 5 give null.
    EXPECT_FALSE(IsFormatWritable(0));
    EXPECT_FALSE(IsFormatWritable(7));
    EXPECT_EQ(GetFormatAt(-1), nullptr);
    EXPECT_EQ(GetFormatAt(6), nullptr);
}

TEST(PictureFormats, LookupsMissReturnEmptyOrZero) {
    EXPECT_EQ(GetFormatExtension(0), L"");
    EXPECT_EQ(GetFormatExtension(7), L"");
    // Extensions are matched exactly, leading dot included.
    EXPECT_EQ(GetFormatIdentifier(L".PNG"), 0); // case-sensitive
    EXPECT_EQ(GetFormatIdentifier(L"png"), 0);
    EXPECT_EQ(GetFormatIdentifier(L""), 0);
    // .jpeg has no MIME type even though GetPictureFormatOfName accepts it; only the table's .jpg
    // maps to image/jpeg.
    EXPECT_EQ(GetFormatMimeType(L".jpeg"), L"");
    EXPECT_EQ(GetFormatMimeType(L".jpg"), L"image/jpeg");
    EXPECT_EQ(GetFormatMimeType(L".wmf"), L"image/x-wmf");
}

namespace {
// One parameter: an extension and the codec format that its MIME type must lead to.
struct EncoderCase {
    const wchar_t* extension;
    PictureFileFormat format;
};
} // namespace

class EncoderLookupTest : public testing::TestWithParam<EncoderCase> {};

TEST_P(EncoderLookupTest, EveryRasterFormatFindsItsPictureWriter) {
    int format = -1;
    // The returned index must be non-negative, and format receives the expected PictureFileFormat
    // as an int.
    const int index = GetEncoderClsid(GetFormatMimeType(GetParam().extension), format);
    ASSERT_GE(index, 0);
    EXPECT_EQ(format, static_cast<int>(GetParam().format));
    // The writer found is the one the extension names when a file is written.
    EXPECT_EQ(GetPictureFormatOfName(std::wstring(L"a") + GetParam().extension), GetParam().format);
    int again = -1;
    // substr(6) drops "image/", so image/png becomes image/x-png, and that variant must find the
    // same encoder index.
    EXPECT_EQ(GetEncoderClsid(L"image/x-" + GetFormatMimeType(GetParam().extension).substr(6), again), index);
}

INSTANTIATE_TEST_SUITE_P(PictureFormats, EncoderLookupTest,
                         testing::Values(EncoderCase{L".bmp", PictureFileFormat::Bmp},
                                         EncoderCase{L".gif", PictureFileFormat::Gif},
                                         EncoderCase{L".jpg", PictureFileFormat::Jpeg},
                                         EncoderCase{L".png", PictureFileFormat::Png},
                                         EncoderCase{L".tif", PictureFileFormat::Tiff}),
                         [](const testing::TestParamInfo<EncoderCase>& info) {
                             return CaseName(info.index, info.param.extension);
                         });

TEST(PictureFormats, EncoderLookupFailsForUnknownTypes) {
    int bitmapType = 12345;
    // A miss returns -1 and leaves the output argument as it was, which the unchanged 12345 below
    // checks.
    EXPECT_EQ(GetEncoderClsid(L"image/x-wmf", bitmapType), -1);
    EXPECT_EQ(GetEncoderClsid(L"", bitmapType), -1);
    EXPECT_EQ(GetEncoderClsid(L"image/JPEG", bitmapType), -1); // exact comparison
    EXPECT_EQ(bitmapType, 12345);
}
