#include <gtest/gtest.h>
#include <wx/image.h>

#include "CaseName.h"
#include "util/PictureFormats.h"

TEST(PictureFormats, TableRowsAreNumberedOneToSixInDialogOrder) {
    ASSERT_EQ(GetFormatCount(), 6);
    const wchar_t* extensions[] = {L".bmp", L".gif", L".jpg", L".png", L".tif", L".wmf"};
    for (int i = 0; i < GetFormatCount(); ++i) {
        const CPictureFormat* format = GetFormatAt(i);
        ASSERT_NE(format, nullptr);
        EXPECT_EQ(format->identifier, i + 1);
        EXPECT_STREQ(format->extension, extensions[i]);
        EXPECT_EQ(GetFormatExtension(i + 1), extensions[i]);
        EXPECT_EQ(GetFormatIdentifier(extensions[i]), i + 1);
    }
    EXPECT_EQ(GetFormatAt(-1), nullptr);
    EXPECT_EQ(GetFormatAt(6), nullptr);
}

TEST(PictureFormats, LookupsMissReturnEmptyOrZero) {
    EXPECT_EQ(GetFormatExtension(0), L"");
    EXPECT_EQ(GetFormatExtension(7), L"");
    EXPECT_EQ(GetFormatIdentifier(L".PNG"), 0); // case-sensitive
    EXPECT_EQ(GetFormatIdentifier(L"png"), 0);
    EXPECT_EQ(GetFormatIdentifier(L""), 0);
    EXPECT_EQ(GetFormatMimeType(L".jpeg"), L"");
    EXPECT_EQ(GetFormatMimeType(L".jpg"), L"image/jpeg");
    EXPECT_EQ(GetFormatMimeType(L".wmf"), L"image/x-wmf");
}

namespace {
struct EncoderCase {
    const wchar_t* extension;
    wxBitmapType type;
};
} // namespace

class EncoderLookupTest : public testing::TestWithParam<EncoderCase> {};

TEST_P(EncoderLookupTest, EveryRasterFormatFindsItsPictureWriter) {
    int bitmapType = -1;
    const int index = GetEncoderClsid(GetFormatMimeType(GetParam().extension), bitmapType);
    ASSERT_GE(index, 0);
    EXPECT_EQ(bitmapType, GetParam().type);
    const auto* handler = static_cast<const wxImageHandler*>(
        wxImage::GetHandlers().Item(static_cast<size_t>(index))->GetData());
    EXPECT_EQ(handler->GetType(), GetParam().type);
}

INSTANTIATE_TEST_SUITE_P(PictureFormats, EncoderLookupTest,
                         testing::Values(EncoderCase{L".bmp", wxBITMAP_TYPE_BMP},
                                         EncoderCase{L".gif", wxBITMAP_TYPE_GIF},
                                         EncoderCase{L".jpg", wxBITMAP_TYPE_JPEG},
                                         EncoderCase{L".png", wxBITMAP_TYPE_PNG},
                                         EncoderCase{L".tif", wxBITMAP_TYPE_TIFF}),
                         [](const testing::TestParamInfo<EncoderCase>& info) {
                             return CaseName(info.index, info.param.extension);
                         });

TEST(PictureFormats, EncoderLookupFailsForUnknownTypes) {
    int bitmapType = 12345;
    EXPECT_EQ(GetEncoderClsid(L"image/x-wmf", bitmapType), -1);
    EXPECT_EQ(GetEncoderClsid(L"", bitmapType), -1);
    EXPECT_EQ(GetEncoderClsid(L"image/JPEG", bitmapType), -1); // exact comparison
    EXPECT_EQ(bitmapType, 12345);
}
