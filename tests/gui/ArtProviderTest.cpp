/*
 * Checks the embedded SVG pictures and the lookups built on them. The generated table of embedded
 * files is compared byte for byte with the icons and cursors folders, which are read at test time.
 * Each picture is then rendered with wxBitmapBundle::FromSVG, and its alpha is counted to prove it
 * draws something. Toolbar commands, browser-tree indexes and cursor ids are each looked up
 * through their accessor, and unlisted keys must give an invalid result. The splash bitmap and the
 * application icon bundle are checked for their fixed sizes and for how their colours are laid
 * out.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include <wx/icon.h>
#include <wx/image.h>

#include "resources/ArtProvider.h"
#include "resources/EmbeddedFiles.h"

namespace {

// Every button of the eight toolbars and of the three picture-only toolbars (the preset combo
// box 32844 is a control, not a picture).
// clang-format off
const unsigned kToolbarCommands[] = {
    57601, 57603, 57635, 57634, 57637, 57607, 57671,  // Standard
    32793, 40001, 32795, 32794,                       // View
    32798, 32783, 32780, 32785, 32784, 32786,         // Shape
    32789,                                            // Full Screen
    32774, 32775, 32776, 32777, 32778,                // Orientation
    32799, 32800, 32843,                              // Windowing
    40021, 40020, 40019, 40022, 32810,                // Animation
    32807, 32808,                                     // Frame
    57604, 57609, 57648, 57652, 57651, 57650, 32779,  // menu pictures
    40004, 40003, 32791, 57664, 32806, 32790, 40002,
    57606, 32792, 57665, 40018,
    40025, 40028, 40026, 40029,                       // languages
    40055, 40056,                                     // browser sorting
};
// clang-format on

struct CursorCase {
    // The id handed to both GetToolCursor and GetCursorHotSpot.
    CursorId id;
    // Base name of the picture: RenderCursorPicture turns "hand" into "cursors/hand.svg".
    const char* file;
};
// Each cursor id paired with the SVG it is drawn from; CURSOR_NONE is left out because it must
// yield no cursor.
const CursorCase kCursors[] = {
    {CURSOR_HAND, "hand"},
    {CURSOR_GRAB, "grab"},
    {CURSOR_WINDOW_LEVEL, "window-level"},
    {CURSOR_ZOOM, "zoom"},
    {CURSOR_FRAME, "frame"},
    {CURSOR_MOVE, "move"},
    {CURSOR_SIZE_VERTICAL, "size-vertical"},
    {CURSOR_SIZE_TOPLEFT_BOTTOMRIGHT, "size-topleft-bottomright"},
    {CURSOR_SIZE_HORIZONTAL, "size-horizontal"},
    {CURSOR_SIZE_TOPRIGHT_BOTTOMLEFT, "size-topright-bottomleft"},
    {CURSOR_ROTATE, "rotate"},
    {CURSOR_MOVE_POINT, "move-point"},
    {CURSOR_CROSS, "cross"},
};

// Partial alpha values from 1 to 254 fall in neither field, so opaque + transparent can be less
// than the pixel count.
struct PixelCounts {
    int opaque = 0;      // alpha 255
    int transparent = 0; // alpha 0
};

// An image without an alpha channel counts as wholly opaque: a 16×16 image gives opaque 256 and
// transparent 0. Otherwise each pixel's alpha is read.
PixelCounts CountPixels(const wxImage& image) {
    PixelCounts counts;
    if (!image.HasAlpha()) {
        counts.opaque = image.GetWidth() * image.GetHeight();
        return counts;
    }
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x) {
            const unsigned char a = image.GetAlpha(x, y);
            counts.opaque += a == 255;
            counts.transparent += a == 0;
        }
    return counts;
}

// A picture that draws something and leaves some of its square empty.
void ExpectDrawnPicture(const wxBitmapBundle& bundle, int side, const std::string& what) {
    // ASSERT_* in a void helper ends only this helper, not the calling test, so the caller's loop
    // goes on to its next picture.
    ASSERT_TRUE(bundle.IsOk()) << what;
    // Requesting side×side checks that the bundle can produce that exact size, not only its
    // default.
    const wxBitmap bitmap = bundle.GetBitmap(wxSize(side, side));
    ASSERT_TRUE(bitmap.IsOk()) << what;
    EXPECT_EQ(wxSize(side, side), bitmap.GetSize()) << what;
    const PixelCounts counts = CountPixels(bitmap.ConvertToImage());
    EXPECT_GT(counts.opaque, 0) << what << " draws nothing";
    EXPECT_GT(counts.transparent, 0) << what << " fills its whole square";
}

// Binary mode keeps line endings unchanged, so the comparison with the embedded bytes is exact. A
// missing file gives an empty string, which then fails that comparison.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Renders at 32×32, the size that the hot-spot bounds in the cursor test assume. A name that is
// not embedded gives an invalid image, which the caller's IsOk check catches.
wxImage RenderCursorPicture(const char* file) {
    const EmbeddedFile* svg = FindEmbeddedFile(std::string("cursors/") + file + ".svg");
    if (!svg)
        return wxImage();
    return wxBitmapBundle::FromSVG(svg->data, svg->size, wxSize(32, 32))
        .GetBitmap(wxSize(32, 32))
        .ConvertToImage();
}

} // namespace

// The embedded table against the folders themselves, read at test time: a picture added, removed
// or edited without the generated source following would show here.
TEST(EmbeddedFiles, TableHoldsEveryPictureOfTheFoldersWithItsBytes) {
    // The folders are read from disk at run time, independently of the generated table they are
    // checked against.
    const std::filesystem::path root(VELMORA_RESOURCES_DIR);
    std::set<std::string> onDisk;
    // Only regular .svg files directly inside each folder are collected, keyed as "folder/name",
    // which is the form the embedded names take.
    for (const char* folder : {"icons", "cursors"})
        for (const auto& entry : std::filesystem::directory_iterator(root / folder))
            if (entry.is_regular_file() && entry.path().extension() == ".svg")
                onDisk.insert(std::string(folder) + "/" + entry.path().filename().string());
    // Guards against a wrong resource path: two empty sets would otherwise compare equal and pass.
    ASSERT_FALSE(onDisk.empty());

    std::size_t count = 0;
    // The table comes back as a pointer, and its length is written into count.
    const EmbeddedFile* files = GetEmbeddedFiles(count);
    std::set<std::string> embedded;
    for (std::size_t i = 0; i < count; ++i) {
        embedded.insert(files[i].name);
        if (i > 0) { // FindEmbeddedFile relies on the order
            // Strict less-than also rejects duplicate names, not only misordered ones.
            EXPECT_LT(std::string(files[i - 1].name), std::string(files[i].name));
        }
        // Any edit to a file on disk that was not regenerated into the table fails this
        // comparison.
        EXPECT_EQ(ReadFile(root / files[i].name),
                  std::string(reinterpret_cast<const char*>(files[i].data), files[i].size))
            << files[i].name << " is stale";
        // Reads one byte past size, so the table must store a zero after each file's data; the
        // strstr call in the cursor test depends on that zero.
        EXPECT_EQ(0, files[i].data[files[i].size]) << files[i].name;
    }
    // Set equality catches both a picture on disk that is missing from the table and an embedded
    // name that has no file.
    EXPECT_EQ(onDisk, embedded);

    // Each real name must be found as that exact entry, not a neighbour.
    for (const std::string& name : onDisk) {
        const EmbeddedFile* found = FindEmbeddedFile(name);
        ASSERT_NE(nullptr, found) << name;
        EXPECT_EQ(name, found->name);
    }
    // The empty name, a bare folder, a name lacking folder or extension, and unknown names inside
    // each folder must all give null.
    for (const char* missing : {"", "icons", "icons/open", "open.svg", "icons/zzz.svg", "cursors/a.svg"})
        EXPECT_EQ(nullptr, FindEmbeddedFile(missing)) << missing;
}

// Unlike ExpectDrawnPicture, only some fully opaque pixel is required here; no transparent pixel
// is demanded.
TEST(ArtProvider, EveryEmbeddedPictureParsesAndDrawsSomething) {
    std::size_t count = 0;
    const EmbeddedFile* files = GetEmbeddedFiles(count);
    for (std::size_t i = 0; i < count; ++i) {
        // The 24×24 passed here becomes the bundle's default size, which GetDefaultSize reads back
        // for the render.
        const wxBitmapBundle bundle = wxBitmapBundle::FromSVG(files[i].data, files[i].size, wxSize(24, 24));
        ASSERT_TRUE(bundle.IsOk()) << files[i].name;
        const wxSize size = bundle.GetDefaultSize();
        EXPECT_GT(CountPixels(bundle.GetBitmap(size).ConvertToImage()).opaque, 0) << files[i].name;
    }
}

// Each listed command must give a bundle whose default size is 24×24 and which can also be drawn
// at 16×16.
TEST(ArtProvider, EveryToolbarCommandHasAPictureAt16And24Pixels) {
    for (unsigned id : kToolbarCommands) {
        const wxBitmapBundle bundle = GetCommandBitmap(id);
        ExpectDrawnPicture(bundle, 24, "command " + std::to_string(id));
        ExpectDrawnPicture(bundle, 16, "command " + std::to_string(id) + " at 16");
        EXPECT_EQ(wxSize(24, 24), bundle.GetDefaultSize()) << id;
    }
    // Ids with no picture (0, 1, 32844, 57600 and 99999) must give an invalid bundle rather than a
    // blank one.
    for (unsigned none : {0u, 1u, 32844u, 57600u, 99999u})
        EXPECT_FALSE(GetCommandBitmap(none).IsOk()) << none;
}

// Indexes 0 to 5 are valid, and each gives a 16×16 picture.
TEST(ArtProvider, BrowserTreeHasSixPicturesAndNoMore) {
    for (int index = 0; index < 6; ++index) {
        const wxBitmapBundle bundle = GetBrowserTreeBitmap(index);
        ExpectDrawnPicture(bundle, 16, "tree picture " + std::to_string(index));
        EXPECT_EQ(wxSize(16, 16), bundle.GetDefaultSize()) << index;
    }
    // The two patients must be told apart by more than their index.
    const wxImage female = GetBrowserTreeBitmap(0).GetBitmap(wxSize(16, 16)).ConvertToImage();
    const wxImage male = GetBrowserTreeBitmap(1).GetBitmap(wxSize(16, 16)).ConvertToImage();
    // Compares the RGB buffer only (16·16·3 = 768 bytes). wxImage keeps alpha in a separate
    // buffer, so pictures differing only in transparency would not pass.
    EXPECT_NE(0, memcmp(female.GetData(), male.GetData(), 16 * 16 * 3));
    // One below the range, one past its end and a far index all give an invalid bundle.
    for (int index : {-1, 6, 150})
        EXPECT_FALSE(GetBrowserTreeBitmap(index).IsOk()) << index;
}

TEST(ArtProvider, EveryCursorIsMadeAndItsHotSpotLiesOnTheDrawing) {
    for (const CursorCase& c : kCursors) {
        const CursorId id = c.id;
        EXPECT_TRUE(GetToolCursor(id).IsOk()) << id;
        // Asked twice, so that a repeated request still yields a valid cursor, not only the first
        // one.
        EXPECT_TRUE(GetToolCursor(id).IsOk()) << id << " from the cache";

        const EmbeddedFile* svg = FindEmbeddedFile(std::string("cursors/") + c.file + ".svg");
        ASSERT_NE(nullptr, svg) << c.file;
        // Each cursor SVG must contain data-hotspot=; strstr stops at the zero byte that the table
        // test proves follows the data.
        EXPECT_NE(nullptr, strstr(reinterpret_cast<const char*>(svg->data), "data-hotspot=")) << c.file;

        const wxImage image = RenderCursorPicture(c.file);
        ASSERT_TRUE(image.IsOk() && image.HasAlpha()) << c.file;
        const wxPoint hot = GetCursorHotSpot(id);
        // The hot spot must lie inside the 32×32 rendering before its neighbourhood is read.
        ASSERT_TRUE(hot.x >= 0 && hot.y >= 0 && hot.x < 32 && hot.y < 32) << c.file;
        // Takes the highest alpha in the 3×3 block around the hot spot, clamped to the image
        // edges. For a hot spot at (0, 5), rows 4 to 6 and columns 0 to 1 are read.
        int nearHot = 0;
        for (int y = std::max(0, hot.y - 1); y <= std::min(31, hot.y + 1); ++y)
            for (int x = std::max(0, hot.x - 1); x <= std::min(31, hot.x + 1); ++x)
                nearHot = std::max<int>(nearHot, image.GetAlpha(x, y));
        // An alpha of at least 128 of 255 anywhere in that block counts as lying on the drawing.
        EXPECT_GE(nearHot, 128) << c.file << ": the hot spot is off the drawing";

        // Black inside a white outline, so it shows on dark and bright images alike.
        int black = 0;
        int white = 0;
        // Only fully opaque pixels count. An RGB sum under 60 is near black, and a sum over 700 is
        // near white, out of a maximum of 765.
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                if (image.GetAlpha(x, y) < 255)
                    continue;
                const int sum = image.GetRed(x, y) + image.GetGreen(x, y) + image.GetBlue(x, y);
                black += sum < 60;
                white += sum > 700;
            }
        // More than 10 pixels of each shade out of 1024 shows that both the fill and the outline
        // are present.
        EXPECT_GT(black, 10) << c.file;
        EXPECT_GT(white, 10) << c.file;
    }
    // Both CURSOR_NONE and an id outside the listed ones give an invalid cursor.
    EXPECT_FALSE(GetToolCursor(CURSOR_NONE).IsOk());
    EXPECT_FALSE(GetToolCursor(static_cast<CursorId>(999)).IsOk());
}

TEST(ArtProvider, SplashKeepsAPlainDarkBandForItsTexts) {
    const wxBitmap splash = GetSplashBitmap();
    ASSERT_TRUE(splash.IsOk());
    ASSERT_EQ(wxSize(480, 300), splash.GetSize());
    const wxImage image = splash.ConvertToImage();
    // The band colour is sampled at (0, 240), the band's top-left corner; rows 240 to 299 are the
    // bottom 60 pixels.
    const wxColour band(image.GetRed(0, 240), image.GetGreen(0, 240), image.GetBlue(0, 240));
    // A sum below 192 means the channels average under 64.
    EXPECT_LT(band.Red() + band.Green() + band.Blue(), 3 * 64) << "white text needs a dark band";
    // Counts band pixels that differ from the sample in any channel, or that are not fully opaque
    // when there is alpha. Zero means the band is one flat colour.
    int differing = 0;
    for (int y = 240; y < 300; ++y)
        for (int x = 0; x < 480; ++x)
            differing += image.GetRed(x, y) != band.Red() || image.GetGreen(x, y) != band.Green() ||
                         image.GetBlue(x, y) != band.Blue() ||
                         (image.HasAlpha() && image.GetAlpha(x, y) != 255);
    EXPECT_EQ(0, differing);
    // The picture above the band is not one colour.
    std::set<unsigned long> colours;
    // Samples every fourth pixel both ways above the band, 120 × 60 = 7200 samples, with RGB
    // packed into one number. More than 20 distinct values shows a picture rather than a fill.
    for (int y = 0; y < 240; y += 4)
        for (int x = 0; x < 480; x += 4)
            colours.insert(image.GetRed(x, y) << 16 | image.GetGreen(x, y) << 8 | image.GetBlue(x, y));
    EXPECT_GT(colours.size(), 20u);
}

TEST(ArtProvider, ApplicationIconComesInItsFourSizes) {
    const wxIconBundle icons = GetApplicationIcons();
    // Exactly four icons are required, and each side below must be found by exact size rather than
    // by the nearest size.
    ASSERT_EQ(4u, icons.GetIconCount());
    for (int side : {16, 32, 48, 256}) {
        const wxIcon icon = icons.GetIconOfExactSize(wxSize(side, side));
        ASSERT_TRUE(icon.IsOk()) << side;
        wxBitmap bitmap;
        bitmap.CopyFromIcon(icon);
        const PixelCounts counts = CountPixels(bitmap.ConvertToImage());
        // More than half the square must be fully opaque: more than 128 of 256 pixels at side 16.
        EXPECT_GT(counts.opaque, side * side / 2) << side;
    }
}
