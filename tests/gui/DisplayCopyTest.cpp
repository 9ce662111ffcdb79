#include <gtest/gtest.h>

#include <wx/bitmap.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>

#include "GuiTestSupport.h"
#include "view/DisplayCopy.h"

namespace {

void Fill(wxMemoryDC& dc, const wxColour& colour) {
    dc.SetBackground(wxBrush(colour));
    dc.Clear();
}

wxColour ColourAt(wxMemoryDC& dc, int x, int y) {
    const wxBitmap bitmap = dc.GetSelectedBitmap();
    dc.SelectObject(wxNullBitmap);
    const wxImage image = bitmap.ConvertToImage();
    dc.SelectObject(const_cast<wxBitmap&>(bitmap));
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

} // namespace

// Between two changes of the back buffer the paints show the copy made at the first; a change, or a
// window grown past the copy, sends the buffer again.
TEST(DisplayCopy, PaintsTheBufferAsOfItsLastChange) {
    wxBitmap back(120, 90);
    wxMemoryDC source(back);
    wxBitmap shown(120, 90);
    wxMemoryDC target(shown);
    Fill(target, *wxBLUE);
    CDisplayCopy copy;
    struct Step {
        wxColour buffer;
        int width, height;
        bool changed;
        wxColour inside; // at (10, 10)
        wxColour corner; // at (110, 80), outside the first size
    };
    const Step steps[] = {
        {*wxRED, 80, 60, true, *wxRED, *wxBLUE},
        {*wxGREEN, 80, 60, false, *wxRED, *wxBLUE},     // unchanged: the copy
        {*wxGREEN, 80, 60, true, *wxGREEN, *wxBLUE},    // changed: sent again
        {*wxWHITE, 120, 90, false, *wxWHITE, *wxWHITE}, // grown: made again from the buffer
        {*wxBLACK, 100, 70, false, *wxWHITE, *wxWHITE}, // smaller: the copy still serves
    };
    int index = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(index++);
        Fill(source, step.buffer);
        copy.Paint(target, source, step.width, step.height, step.changed);
        EXPECT_TRUE(copy.WasLastPaintFromCopy());
        EXPECT_EQ(ColourAt(target, 10, 10), step.inside);
        EXPECT_EQ(ColourAt(target, 110, 80), step.corner);
    }
}

// On the screen the copy lives in the display's memory and the window's paints draw from it.
TEST(DisplayCopy, AWindowIsPaintedFromTheCopy) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, wxS("copy"), wxPoint(20, 20), wxSize(300, 200));
    auto* window = new wxWindow(frame, wxID_ANY);
    wxBitmap back(400, 300);
    wxMemoryDC source(back);
    Fill(source, *wxRED);
    CDisplayCopy copy;
    int paints = 0;
    bool fromCopy = false;
    window->Bind(wxEVT_PAINT, [&](wxPaintEvent&) {
        wxPaintDC dc(window);
        const wxSize size = window->GetClientSize();
        copy.Paint(dc, source, size.GetWidth(), size.GetHeight(), paints == 0);
        fromCopy = copy.WasLastPaintFromCopy();
        ++paints;
    });
    frame->Show();
    EXPECT_TRUE(PumpUntil([&] { return paints > 0; }, 3000)) << "no paint";
    EXPECT_TRUE(fromCopy);
    EXPECT_TRUE(DestroyAndWait(frame));
}
