#include <gtest/gtest.h>

#include <wx/bitmap.h>
#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/window.h>

#include "GuiTestSupport.h"
#include "app/QuietAuiToolBar.h"

namespace {

// A window that counts its paints.
class CCountingWindow : public wxWindow {
public:
    explicit CCountingWindow(wxWindow* parent)
        : wxWindow(parent, wxID_ANY, wxPoint(0, 40), wxSize(300, 200)) {
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxPaintDC dc(this);
            ++paints;
        });
    }
    int paints = 0;
};

} // namespace

// A resized tool bar lays its tools out at once but leaves the paint of the window to the loop: the
// stock AUI tool bar paints everything waiting in the window (an image view, say) then and there.
TEST(QuietAuiToolBar, LaysOutWhenResizedWithoutPaintingTheWindowAtOnce) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "tool bar", wxDefaultPosition, wxSize(400, 300));
    auto* bar = new CQuietAuiToolBar(frame, wxID_ANY, wxPoint(0, 0), wxSize(100, 30), wxAUI_TB_HORIZONTAL);
    const wxBitmap picture(16, 16);
    bar->AddTool(1, "one", picture);
    bar->AddTool(2, "two", picture);
    bar->Realize();
    auto* other = new CCountingWindow(frame);
    frame->Show();
    ASSERT_TRUE(PumpUntil([&] { return other->paints > 0 && bar->IsShownOnScreen(); }));

    const int before = other->paints;
    other->Refresh();
    bar->SetSize(0, 0, 300, 30);
    EXPECT_EQ(other->paints, before) << "the waiting paint was forced by the resize";
    EXPECT_EQ(bar->GetClientSize().x, 300);
    EXPECT_TRUE(bar->GetToolRect(2).GetRight() > bar->GetToolRect(1).GetRight()) << "the tools were laid out";
    EXPECT_TRUE(PumpUntil([&] { return other->paints > before; })) << "the paint follows from the loop";
    EXPECT_TRUE(DestroyAndWait(frame));
}
