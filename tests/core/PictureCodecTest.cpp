/*
 * Checks the picture codec end to end: pictures from the helpers below are encoded with
 * EncodePicture, read back with DecodePicture, and compared pixel by pixel or by mean difference.
 * Pattern supplies busy pictures with an optional colour cap so that palette formats can be exact,
 * and Smooth supplies gradients for the lossy formats. WithHugeDeclaredSize patches encoded
 * headers in place so that they claim sizes far beyond the pixel bound. Truncated and damaged
 * bytes go through ExpectPictureOrClearError, which accepts only a decoded picture or a
 * CPictureError with a message, and no console output. The last tests cover ReadPictureFile on
 * paths that are not regular files, and CPicture's mirrors and turns.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <set>
#include <sys/stat.h>

#include "ScopedPixelLimit.h"
#include "TestFolder.h"
#include "picture/Picture.h"
#include "picture/PictureCodec.h"
#include "util/Utf8.h"

namespace {

// A picture whose every pixel differs from its neighbours, in `colours` distinct colours at most
// (0: as many as the size allows).
CPicture Pattern(int width, int height, int colours = 0) {
    CPicture picture(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // n steps by 7 along a row and 13 down a column, so with colours = 4 the pixel (1, 0)
            // has n = 7, index 3 and colour (111, 33, 3); without a cap the channel values wrap
            // modulo 256 through the unsigned char casts.
            const int n = x * 7 + y * 13;
            if (colours) // the colour depends on n alone
                picture.SetRGB(x, y, static_cast<unsigned char>(n % colours * 37),
                               static_cast<unsigned char>(n % colours * 11),
                               static_cast<unsigned char>(n % colours));
            else
                picture.SetRGB(x, y, static_cast<unsigned char>(n * 37),
                               static_cast<unsigned char>(n * 11 + y),
                               static_cast<unsigned char>(255 - x * 3));
        }
    return picture;
}

// A smooth picture, as a rendered image is, for the lossy format.
CPicture Smooth(int width, int height) {
    CPicture picture(width, height);
    // Each channel is a linear ramp scaled by the picture's size, so for 96 × 64 red runs from 0
    // to 252 across and green from 0 to 251 down, which gives far more than 256 colours.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.SetRGB(x, y, static_cast<unsigned char>(x * 255 / width),
                           static_cast<unsigned char>(y * 255 / height),
                           static_cast<unsigned char>((x + y) * 127 / (width + height)));
    return picture;
}

// Packs each pixel into a 24-bit key with red in the high byte, so the set's size is the number of
// distinct colours.
std::set<uint32_t> Colours(const CPicture& picture) {
    std::set<uint32_t> colours;
    for (int y = 0; y < picture.GetHeight(); ++y)
        for (int x = 0; x < picture.GetWidth(); ++x)
            colours.insert((uint32_t(picture.GetRed(x, y)) << 16) | (picture.GetGreen(x, y) << 8) |
                           picture.GetBlue(x, y));
    return colours;
}

// Averages the absolute difference of every byte in GetRowBytes() × height, any row padding
// included; b is read at the same offsets, so it must have the same size and row layout as a.
double MeanDifference(const CPicture& a, const CPicture& b) {
    double sum = 0;
    const size_t bytes = a.GetRowBytes() * static_cast<size_t>(a.GetHeight());
    for (size_t i = 0; i < bytes; ++i)
        sum += std::abs(int(a.GetData()[i]) - int(b.GetData()[i]));
    return sum / static_cast<double>(bytes);
}

// The formats that the cut, damage and huge-size tests loop over.
const PictureFileFormat kAllFormats[] = {PictureFileFormat::Bmp, PictureFileFormat::Gif,
                                         PictureFileFormat::Jpeg, PictureFileFormat::Png,
                                         PictureFileFormat::Tiff};

const char* Name(PictureFileFormat format) {
    switch (format) {
    case PictureFileFormat::Bmp:
        return "BMP";
    case PictureFileFormat::Gif:
        return "GIF";
    case PictureFileFormat::Jpeg:
        return "JPEG";
    case PictureFileFormat::Png:
        return "PNG";
    case PictureFileFormat::Tiff:
        return "TIFF";
    default:
        return "?";
    }
}

// Decoding mangled bytes gives a picture or CPictureError, nothing else, and prints nothing.
void ExpectPictureOrClearError(const std::string& bytes, const std::string& label) {
    // Both streams are captured before decoding and read back afterwards, so anything a decoder
    // library prints lands in the captured text and fails the check instead of reaching the
    // console.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    try {
        const CPicture picture = DecodePicture(bytes);
        EXPECT_TRUE(picture.IsOk()) << label;
    } catch (const CPictureError& error) {
        // The message must be longer than ten characters, so an empty or bare reason fails.
        EXPECT_GT(std::string(error.what()).size(), 10u) << label;
    } catch (const std::exception& error) {
        // Any other standard exception counts as a failure, so every decoder must report its
        // errors as CPictureError.
        ADD_FAILURE() << label << ": unexpected " << error.what();
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << label;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << label;
}

// Writes the low `size` bytes of value, least significant first, over bytes that already exist;
// the string never grows, so at + size must lie inside it.
void PutLittle(std::string& bytes, size_t at, uint32_t value, int size) {
    for (int i = 0; i < size; ++i)
        bytes[at + static_cast<size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Bitwise CRC-32 with the reflected polynomial, starting from all ones and inverted at the end; 0u
// - (crc & 1u) is all ones when the low bit is set, so the polynomial is applied only then.
uint32_t Crc32(const std::string& bytes, size_t at, size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = at; i < at + size; ++i) {
        crc ^= static_cast<unsigned char>(bytes[i]);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The bytes of a small file of that format declaring a picture of `side` by `side` pixels (or the most
// the format can declare), with its checksums kept right.
std::string WithHugeDeclaredSize(PictureFileFormat format) {
    // Starts from a genuine 8 × 8 file in four colours, so every byte outside the patched fields
    // stays valid.
    std::string bytes = EncodePicture(Pattern(8, 8, 4), format);
    switch (format) {
    case PictureFileFormat::Bmp:
        // In the BMP info header the width sits at offset 18 and the height at 22, four
        // little-endian bytes each.
        PutLittle(bytes, 18, 60000, 4);
        PutLittle(bytes, 22, 60000, 4);
        break;
    case PictureFileFormat::Gif: {
        // The image descriptor (',' left top width height) follows the screen and its colour table.
        const size_t table = (bytes[10] & 0x80) ? 3u << ((bytes[10] & 7) + 1) : 0;
        const size_t at = bytes.find(',', 13 + table);
        // Both the logical screen, at bytes 6 and 8, and the image's own width and height, five
        // and seven bytes past the ',', are raised to 65535, so neither can serve as a smaller
        // size.
        PutLittle(bytes, 6, 65535, 2);
        PutLittle(bytes, 8, 65535, 2);
        PutLittle(bytes, at + 5, 65535, 2);
        PutLittle(bytes, at + 7, 65535, 2);
        break;
    }
    case PictureFileFormat::Jpeg: {
        // After the SOF0 marker come the segment length (2 bytes) and the precision (1), then
        // height and width as big-endian pairs at offsets 5 and 7.
        const size_t at = bytes.find("\xFF\xC0");
        bytes[at + 5] = bytes[at + 7] = '\xFD'; // 65000 by 65000
        bytes[at + 6] = bytes[at + 8] = '\xE8';
        break;
    }
    case PictureFileFormat::Png: {
        // PNG stores numbers big-endian, most significant byte first.
        auto putBig = [&bytes](size_t at, uint32_t value) {
            for (int i = 0; i < 4; ++i)
                bytes[at + static_cast<size_t>(i)] = static_cast<char>((value >> (24 - 8 * i)) & 0xFF);
        };
        // Width and height sit at 16 and 20, after the 8-byte signature and the IHDR chunk's
        // length and type.
        putBig(16, 60000);
        putBig(20, 60000);
        // The CRC covers the chunk type and its 13 data bytes, bytes 12 to 28, and is written at
        // 29; without it the decoder would refuse the file for its checksum rather than its size.
        putBig(29, Crc32(bytes, 12, 17));
        break;
    }
    case PictureFileFormat::Tiff: {
        // Little-endian: the first directory's entries are 12 bytes each, the value in the last four.
        const size_t directory =
            static_cast<unsigned char>(bytes[4]) | (static_cast<unsigned char>(bytes[5]) << 8);
        const size_t count = static_cast<unsigned char>(bytes[directory]) |
                             (static_cast<unsigned char>(bytes[directory + 1]) << 8);
        for (size_t i = 0; i < count; ++i) {
            const size_t entry = directory + 2 + 12 * i;
            const int tag = static_cast<unsigned char>(bytes[entry]) |
                            (static_cast<unsigned char>(bytes[entry + 1]) << 8);
            const int type = static_cast<unsigned char>(bytes[entry + 2]);
            // Tags 256 and 257 are the width and length; type 3 marks a two-byte value, and any
            // other type is written with four bytes.
            if (tag == 256 || tag == 257)
                PutLittle(bytes, entry + 8, type == 3 ? 60000 : 60000, type == 3 ? 2 : 4);
        }
        break;
    }
    default:
        break;
    }
    return bytes;
}

} // namespace

// Each case must be recognised from its bytes alone and read back equal to what was written; the
// larger GIF gets 200 colours so that its palette can hold them all.
TEST(PictureCodec, LosslessFormatsKeepEveryPixel) {
    struct Case {
        PictureFileFormat format;
        int width, height, colours;
    };
    const Case cases[] = {
        {PictureFileFormat::Png, 37, 23, 0},
        {PictureFileFormat::Png, 1, 1, 0},
        {PictureFileFormat::Tiff, 37, 23, 0},
        {PictureFileFormat::Tiff, 1, 1, 0},
        {PictureFileFormat::Bmp, 37, 23, 0},
        {PictureFileFormat::Bmp, 1, 3, 0}, // rows padded to four bytes
        {PictureFileFormat::Gif, 37, 23, 200},
        {PictureFileFormat::Gif, 1, 1, 0}, // at most 256 colours: exact
    };
    for (const Case& c : cases) {
        const CPicture picture = Pattern(c.width, c.height, c.colours);
        const std::string bytes = EncodePicture(picture, c.format);
        EXPECT_EQ(GetPictureFormatOfContents(bytes), c.format) << Name(c.format);
        const CPicture read = DecodePicture(bytes);
        EXPECT_TRUE(read == picture) << Name(c.format) << " " << c.width << "x" << c.height;
    }
}

TEST(PictureCodec, GifKeepsAtMost256ColoursAndJpegStaysClose) {
    const CPicture smooth = Smooth(96, 64);
    // Guards the premise: with more than 256 colours GIF has to reduce, so the colour count below
    // tests a real reduction.
    ASSERT_GT(Colours(smooth).size(), 256u);

    const CPicture gif = DecodePicture(EncodePicture(smooth, PictureFileFormat::Gif));
    ASSERT_EQ(gif.GetWidth(), 96);
    ASSERT_EQ(gif.GetHeight(), 64);
    EXPECT_LE(Colours(gif).size(), 256u);
    EXPECT_LT(MeanDifference(gif, smooth), 10.0); // giflib reduces with five bits a channel

    const CPicture jpeg = DecodePicture(EncodePicture(smooth, PictureFileFormat::Jpeg));
    ASSERT_EQ(jpeg.GetWidth(), 96);
    ASSERT_EQ(jpeg.GetHeight(), 64);
    // JPEG is expected to be closer than GIF here, within 3 levels a byte on average.
    EXPECT_LT(MeanDifference(jpeg, smooth), 3.0);
}

TEST(PictureCodec, FormatsAreNamedByExtensionAndFoundByContents) {
    // Extension matching ignores case and the folders in the path, while a bare name with no dot
    // is unknown.
    EXPECT_EQ(GetPictureFormatOfName(L"/a/b.PNG"), PictureFileFormat::Png);
    EXPECT_EQ(GetPictureFormatOfName(L"x.jpeg"), PictureFileFormat::Jpeg);
    EXPECT_EQ(GetPictureFormatOfName(L"x.tiff"), PictureFileFormat::Tiff);
    EXPECT_EQ(GetPictureFormatOfName(L"x.wmf"), PictureFileFormat::Unknown);
    EXPECT_EQ(GetPictureFormatOfName(L"png"), PictureFileFormat::Unknown);
    EXPECT_EQ(GetPictureFormatOfContents(""), PictureFileFormat::Unknown);
    EXPECT_THROW(DecodePicture("plain text, not a picture"), CPictureError);
    // An empty CPicture and the Unknown format are both refused by throwing.
    EXPECT_THROW(EncodePicture(CPicture(), PictureFileFormat::Png), CPictureError);
    EXPECT_THROW(EncodePicture(Pattern(2, 2), PictureFileFormat::Unknown), CPictureError);
}

TEST(PictureCodec, TruncatedAndDamagedFilesGiveAClearError) {
    // A fixed seed makes the damage the same on every run, so a failure can be repeated.
    std::mt19937 random(20);
    for (PictureFileFormat format : kAllFormats) {
        const std::string bytes =
            EncodePicture(Pattern(64, 48, format == PictureFileFormat::Gif ? 100 : 0), format);
        // Every cut of the first bytes (the headers), then cuts through the pixel data.
        for (size_t cut = 0; cut < bytes.size(); cut += cut < 64 ? 1 : bytes.size() / 17)
            ExpectPictureOrClearError(bytes.substr(0, cut),
                                      std::string(Name(format)) + " cut at " + std::to_string(cut));
        for (int round = 0; round < 150; ++round) {
            std::string damaged = bytes;
            // Rounds cycle through one to eight changes; each change puts a random byte at a
            // random position, and two changes may hit the same position.
            const int changes = 1 + round % 8;
            for (int i = 0; i < changes; ++i)
                damaged[random() % damaged.size()] = static_cast<char>(random());
            ExpectPictureOrClearError(damaged,
                                      std::string(Name(format)) + " damaged, round " + std::to_string(round));
        }
    }
}

TEST(PictureCodec, CutShortFilesAreRefusedNotShownHalfRead) {
    for (PictureFileFormat format : kAllFormats) {
        const std::string bytes =
            EncodePicture(Pattern(64, 48, format == PictureFileFormat::Gif ? 100 : 0), format);
        // Half a file must throw, not come back as a picture with its missing part filled in.
        EXPECT_THROW(DecodePicture(bytes.substr(0, bytes.size() / 2)), CPictureError) << Name(format);
    }
}

TEST(PictureCodec, HugeDeclaredSizesAreRefusedByTheSharedBound) {
    // 64u << 20 is 67,108,864, and every patched size, from 60000 × 60000 (3.6 billion) up, lies
    // far above it.
    const CScopedPixelLimit limit(64u << 20);
    for (PictureFileFormat format : kAllFormats) {
        const std::string bytes = WithHugeDeclaredSize(format);
        try {
            DecodePicture(bytes);
            ADD_FAILURE() << Name(format) << " decoded";
        } catch (const CPictureError& error) {
            // The message must name the bound, so the refusal comes from the size check and not
            // from some other parse failure.
            EXPECT_NE(std::string(error.what()).find("bound"), std::string::npos)
                << Name(format) << ": " << error.what();
        }
    }
    // The same bound refuses an honest picture that is too large for it.
    const std::string large = EncodePicture(Pattern(1024, 1024, 2), PictureFileFormat::Png);
    // Declared after the picture is encoded, so only the decode runs under the smaller limit.
    const CScopedPixelLimit smaller(1u << 20);
    EXPECT_THROW(DecodePicture(large), CPictureError);
}

TEST(PictureCodec, ReadingTakesRegularFilesOnly) {
    // A missing file, the folder itself and a FIFO must each be refused with CPictureError before
    // a regular PNG is read back equal.
    CTestFolder folder;
    EXPECT_THROW(ReadPictureFile(folder.WFile("missing.png")), CPictureError);
    EXPECT_THROW(ReadPictureFile(Utf8ToWide(folder.Path().string())), CPictureError);
    ASSERT_EQ(mkfifo(folder.File("pipe.png").c_str(), 0600), 0);
    EXPECT_THROW(ReadPictureFile(folder.WFile("pipe.png")), CPictureError); // never waits for a writer
    WriteBytes(folder.File("p.png"), EncodePicture(Pattern(5, 4), PictureFileFormat::Png));
    EXPECT_TRUE(ReadPictureFile(folder.WFile("p.png")) == Pattern(5, 4));
}

TEST(Picture, MirrorsAndTurnsMoveEveryPixel) {
    const CPicture picture = Pattern(3, 2);
    // Mirror(true) reverses the columns and Mirror(false) the rows; Rotate90 swaps width and
    // height, so 3 × 2 becomes 2 × 3.
    const CPicture mirrored = picture.Mirror(true);
    const CPicture flipped = picture.Mirror(false);
    const CPicture clockwise = picture.Rotate90(true);
    const CPicture anticlockwise = picture.Rotate90(false);
    ASSERT_EQ(clockwise.GetWidth(), 2);
    ASSERT_EQ(clockwise.GetHeight(), 3);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(mirrored.GetRed(2 - x, y), picture.GetRed(x, y));
            EXPECT_EQ(flipped.GetGreen(x, 1 - y), picture.GetGreen(x, y));
            // Clockwise, (x, y) goes to (1 - y, x), so the top-left pixel (0, 0) lands at (1, 0),
            // the new top-right; anticlockwise it goes to (y, 2 - x).
            EXPECT_EQ(clockwise.GetBlue(1 - y, x), picture.GetBlue(x, y));
            EXPECT_EQ(anticlockwise.GetRed(y, 2 - x), picture.GetRed(x, y));
        }
    // Turning back anticlockwise must give the original exactly.
    EXPECT_TRUE(clockwise.Rotate90(false) == picture);
    // A zero width makes a picture not OK, whatever its height.
    EXPECT_FALSE(CPicture(0, 5).IsOk());
}
