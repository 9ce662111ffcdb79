/*
 * Tests the splash window in two ways. It checks that creating it with a picture sizes the client
 * area to that picture and centres it on the first display's work area, and that the user cannot
 * close it. It also checks that a text change shows on screen at once, and that an overlong status
 * is cut short inside its band. The checks read real screen pixels: DarkPicture paints a uniform
 * dark background, Capture copies a window rectangle, and BrightPixels counts near-white pixels,
 * so any bright pixel found must be text.
 */
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/display.h>

#include "GuiTestSupport.h"
#include "dialogs/SimpleSplashWnd.h"

namespace {

// The pixels of `rect` as the window shows them now.
wxImage Capture(wxWindow* window, const wxRect& rect) {
    wxClientDC client(window);
    // A depth of 24 gives a plain RGB bitmap, so the image has no alpha to compare.
    wxBitmap shot(rect.width, rect.height, 24);
    wxMemoryDC memory(shot);
    memory.Blit(0, 0, rect.width, rect.height, &client, rect.x, rect.y);
    // The bitmap is released from the memory DC before it is converted.
    memory.SelectObject(wxNullBitmap);
    return shot.ConvertToImage();
}

int BrightPixels(const wxImage& image) {
    int count = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if (image.GetRed(x, y) > 128 && image.GetGreen(x, y) > 128 && image.GetBlue(x, y) > 128)
                ++count;
    return count;
}

wxBitmap DarkPicture(int width, int height) {
    wxImage image(width, height);
    // Every channel stays well under the 128 threshold, so the background never counts as bright.
    image.SetRGB(wxRect(0, 0, width, height), 20, 30, 60);
    return wxBitmap(image);
}

} // namespace

TEST(SimpleSplashWnd, SizedToThePictureAndCentredOnTheWorkArea) {
    auto* splash = new CSimpleSplashWnd();
    ASSERT_TRUE(splash->Create(nullptr, DarkPicture(400, 240)));
    EXPECT_EQ(splash->GetTitle(), "Velmora Splash");
    EXPECT_EQ(splash->GetClientSize(), wxSize(400, 240));
    EXPECT_EQ(splash->GetStatusText(), "Initializing ...");
    EXPECT_EQ(splash->GetVersionText(), "");
    EXPECT_TRUE(splash->IsShown());
    // IsShown is true as soon as Create returns, but being on screen needs the event loop pumped.
    EXPECT_TRUE(PumpUntil([splash] { return splash->IsShownOnScreen(); }));
    const wxRect area = wxDisplay(0u).GetClientArea();
    // The screen top-left plus half of 400 x 240 gives the centre; the tolerance of 2 absorbs odd
    // halves.
    const wxPoint centre = splash->GetScreenRect().GetPosition() + wxSize(200, 120);
    EXPECT_NEAR(centre.x, area.x + area.width / 2, 2);
    EXPECT_NEAR(centre.y, area.y + area.height / 2, 2);

    // The bands: status 54 to 6 pixels above the bottom, version the last 48, both 16 in from the sides.
    EXPECT_EQ(splash->GetStatusRect(), wxRect(16, 186, 368, 48));
    EXPECT_EQ(splash->GetVersionRect(), wxRect(16, 192, 368, 48));

    // The user cannot close it.
    EXPECT_FALSE(splash->Close());
    EXPECT_FALSE(wxTheApp->IsScheduledForDestruction(splash));
    EXPECT_TRUE(splash->IsShown());
    EXPECT_TRUE(DestroyAndWait(splash));
}

TEST(SimpleSplashWnd, TextChangesRepaintWithoutWaitingForTheEventLoop) {
    auto* splash = new CSimpleSplashWnd();
    ASSERT_TRUE(splash->Create(nullptr, DarkPicture(480, 300)));
    ASSERT_TRUE(PumpUntil([splash] { return splash->IsShownOnScreen(); }));
    splash->SetStatusText(wxString());
    // These rectangles are the left end of the status band at y 246 and the right end of the
    // version band, x 264 to 464 at y 252.
    const wxRect left(16, 300 - 54, 200, 48);
    const wxRect right(480 - 16 - 200, 300 - 48, 200, 48);
    EXPECT_EQ(BrightPixels(Capture(splash, left)), 0) << "no status text";

    // No event processing between the change and the look.
    splash->SetStatusText("Load Language...");
    EXPECT_EQ(splash->GetStatusText(), "Load Language...");
    EXPECT_GT(BrightPixels(Capture(splash, left)), 20) << "white status text at the left";
    EXPECT_EQ(BrightPixels(Capture(splash, right)), 0);

    splash->SetVersionText("0.7.7 (Build 5231)");
    EXPECT_EQ(splash->GetVersionText(), "0.7.7 (Build 5231)");
    EXPECT_GT(BrightPixels(Capture(splash, right)), 20) << "white version text at the right";

    // A status too long for its band ends with an ellipsis inside the band.
    splash->SetStatusText(wxString('W', 400));
    const wxImage band = Capture(splash, wxRect(0, 300 - 54, 480, 48));
    int rightmostBright = -1;
    for (int y = 0; y < band.GetHeight(); ++y)
        for (int x = 0; x < band.GetWidth(); ++x)
            if (band.GetRed(x, y) > 128 && band.GetBlue(x, y) > 128 && x > rightmostBright)
                rightmostBright = x;
    EXPECT_GT(rightmostBright, 0);
    // The limit is column 464 at most, the band's right end at 480 − 16.
    EXPECT_LT(rightmostBright, 480 - 16 + 1) << "the text stays inside the band";
    EXPECT_TRUE(DestroyAndWait(splash));
}
