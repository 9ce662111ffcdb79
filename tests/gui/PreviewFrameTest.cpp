/*
 * Checks that the preview frame shows a loaded DICOM image scaled to fit its client area, with
 * black filling the rest. The test writes a wide synthetic image, loads it, opens the frame and
 * pumps the event loop so it paints. It then reads the screen back through a client DC and samples
 * the centre and points near the top and bottom edges.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/evtloop.h>

#include "TestFolder.h"
#include "app/PreviewFrame.h"
#include "app/SyntheticDicom.h"
#include "imaging/DCMImageObject.h"

namespace {

// Runs the event loop for about the given time, yielding every 10 ms so queued paint and idle
// events get handled.
void Pump(int milliseconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
        wxTheApp->Yield(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// What the window shows now, read back from the screen.
wxImage Capture(wxWindow* window) {
    wxClientDC client(window);
    const wxSize size = window->GetClientSize();
    // A 24-bit bitmap so ConvertToImage gives plain RGB; the blit copies what is on screen, so the
    // window must already be shown and painted.
    wxBitmap shot(size.x, size.y, 24);
    wxMemoryDC memory(shot);
    memory.Blit(0, 0, size.x, size.y, &client, 0, 0);
    memory.SelectObject(wxNullBitmap);
    return shot.ConvertToImage();
}

} // namespace

TEST(PreviewFrame, ShowsTheImageScaledToFitOnBlack) {
    CTestFolder folder;
    CSyntheticImage desc;
    desc.columns = 200;
    desc.rows = 100; // wide: bars above and below in a square window
    desc.bitsAllocated = 8;
    // Every pixel is 200, and the window of centre 100 and width 50 spans 75 to 125, so 200 lies
    // above it and must show as white.
    desc.pixel = [](unsigned, unsigned, unsigned, unsigned) { return 200; };
    desc.windowCenter = "100";
    desc.windowWidth = "50";
    ASSERT_TRUE(WriteSyntheticImage(desc, folder.File("wide.dcm")));
    auto image = std::make_shared<CDCMImageObject>(folder.WFile("wide.dcm"));
    ASSERT_TRUE(image->EnsureLoaded());

    auto* frame = new CPreviewFrame(image, "wide.dcm - Velmora");
    // A 2:1 image in a 400 × 400 area fills 400 × 200 with 100-pixel bands above and below; h / 10
    // = 40 falls in the upper band.
    frame->SetClientSize(400, 400);
    frame->Show();
    Pump(500);
    EXPECT_EQ(frame->GetTitle(), "wide.dcm - Velmora");
    wxImage shot = Capture(frame);
    ASSERT_TRUE(shot.IsOk());
    const int w = shot.GetWidth(), h = shot.GetHeight();
    EXPECT_GT(shot.GetRed(w / 2, h / 2), 240) << "the image is white under its window";
    EXPECT_LT(shot.GetRed(w / 2, h / 10), 16) << "black above a wide image";
    EXPECT_LT(shot.GetRed(w / 2, h - h / 10), 16) << "black below a wide image";
    // Destroy defers deletion to idle time, so the loop is pumped again before the test ends.
    frame->Destroy();
    Pump(100);
}
