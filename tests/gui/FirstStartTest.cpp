// The first start on a fresh account, under a real window manager (tests/gui/RunUnderWindowManager.sh
// starts openbox in the test's X server): the default-viewer question is on top and active, and
// once answered the main window takes the keys. Without a window manager nothing stacks or focuses
// windows, so the test is skipped, unless VELMORA_REQUIRE_WINDOW_MANAGER is set.
#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <wx/button.h>
#include <wx/uiaction.h>

#include "DialogTestSupport.h"
#include "DocumentTestSupport.h"
#include "GuiTestSupport.h"
#include "ScopedEnvironment.h"
#include "ScopedServices.h"
#include "TestFolder.h"
#include "ToolkitDiagnostics.h"
#include "app/ChildFrame.h"
#include "app/MainFrame.h"
#include "app/SyntheticDicom.h"
#include "app/VelmoraApp.h"
#include "document/VelmoraDoc.h"
#include "imaging/DCMImageObject.h"
#include "util/Utf8.h"

namespace {

// The window manager's view of the display, read from the root window's properties.
class CWindowManagerView {
public:
    CWindowManagerView() : display(XOpenDisplay(nullptr)) {}
    ~CWindowManagerView() {
        if (display)
            XCloseDisplay(display);
    }
    CWindowManagerView(const CWindowManagerView&) = delete;
    CWindowManagerView& operator=(const CWindowManagerView&) = delete;

    // Whether a window manager that follows the freedesktop hints runs.
    bool IsRunning() const { return !Windows("_NET_SUPPORTING_WM_CHECK").empty(); }
    unsigned long ActiveWindow() const {
        const auto windows = Windows("_NET_ACTIVE_WINDOW");
        return windows.empty() ? 0 : windows.front();
    }
    // Managed windows from the bottom of the stack to the top.
    std::vector<unsigned long> Stacking() const { return Windows("_NET_CLIENT_LIST_STACKING"); }

    // The X window of a top-level wx window, through the toolkit the process already loaded.
    static unsigned long WindowOf(wxWindow* window) {
        using WidgetWindow = void* (*)(void*);
        using WindowXid = unsigned long (*)(void*);
        static auto widgetWindow =
            reinterpret_cast<WidgetWindow>(dlsym(RTLD_DEFAULT, "gtk_widget_get_window"));
        static auto windowXid = reinterpret_cast<WindowXid>(dlsym(RTLD_DEFAULT, "gdk_x11_window_get_xid"));
        if (!window || !widgetWindow || !windowXid)
            return 0;
        void* gdkWindow = widgetWindow(window->GetHandle());
        return gdkWindow ? windowXid(gdkWindow) : 0;
    }

private:
    std::vector<unsigned long> Windows(const char* property) const {
        std::vector<unsigned long> windows;
        if (!display)
            return windows;
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const Atom atom = XInternAtom(display, property, False);
        if (XGetWindowProperty(display, DefaultRootWindow(display), atom, 0, 4096, False, XA_WINDOW, &type,
                               &format, &count, &after, &data) == Success &&
            data && format == 32) {
            const auto* values = reinterpret_cast<const unsigned long*>(data);
            windows.assign(values, values + count);
        }
        if (data)
            XFree(data);
        return windows;
    }

    Display* display;
};

size_t StackIndex(const std::vector<unsigned long>& stack, unsigned long window) {
    for (size_t i = 0; i < stack.size(); ++i)
        if (stack[i] == window)
            return i;
    return stack.size();
}

} // namespace

TEST(FirstStartUnderWindowManager, QuestionIsOnTopAndActiveAndTheMainWindowTakesKeysAfterwards) {
    CWindowManagerView manager;
    if (!manager.IsRunning()) {
        if (std::getenv("VELMORA_REQUIRE_WINDOW_MANAGER"))
            FAIL() << "no window manager runs on this display";
        GTEST_SKIP() << "needs a window manager (tests/gui/RunUnderWindowManager.sh)";
    }
    CToolkitDiagnostics diagnostics;

    // A fresh account: an empty home with nothing configured, and a study to open as a user would.
    CTestFolder home;
    CTestFolder study;
    CScopedEnvironment environment;
    environment.Set("HOME", home.Path().string());
    environment.SetUserFoldersBelow(home.Path().string());
    for (int i = 0; i < 3; ++i) {
        CSyntheticImage slice;
        slice.patientName = "First^Start";
        slice.seriesInstanceUid = "1.2.3.7.1";
        slice.studyInstanceUid = "1.2.3.7";
        slice.instanceNumber = i + 1;
        slice.rows = slice.columns = 64;
        ASSERT_TRUE(WriteSyntheticImage(slice, study.File("slice" + std::to_string(i + 1) + ".dcm")));
    }

    CVelmoraApp& app = wxGetApp();
    CVelmoraApp::SetSplashInTestMode(true);
    ASSERT_TRUE(app.InitInstance({Utf8ToWide(study.Path().string()) + L"/"}));
    CVelmoraApp::SetSplashInTestMode(false);
    CMessageRecorder messages;
    SetMessageService(&messages);
    CMainFrame* frame = app.GetMainFrame();
    ASSERT_NE(frame, nullptr);

    // The question comes once the main window is up, and the window manager makes it the active
    // window, above the main window.
    wxDialog* question = nullptr;
    EXPECT_TRUE(PumpUntil(
        [&] {
            question = FindNamed<wxDialog>(nullptr, "default_viewer_dialog");
            return question && question->IsActive() &&
                   manager.ActiveWindow() == CWindowManagerView::WindowOf(question);
        },
        20000));
    ASSERT_NE(question, nullptr);
    EXPECT_TRUE(question->IsActive());
    EXPECT_EQ(manager.ActiveWindow(), CWindowManagerView::WindowOf(question));
    EXPECT_EQ(question->GetParent(), frame);
    EXPECT_TRUE(frame->IsShownOnScreen());
    const auto stack = manager.Stacking();
    EXPECT_LT(StackIndex(stack, CWindowManagerView::WindowOf(frame)),
              StackIndex(stack, CWindowManagerView::WindowOf(question)));
    for (wxWindow* window : wxTopLevelWindows)
        EXPECT_FALSE(window->GetName() == "SimpleSplashWnd" && window->IsShown()) << "the splash is still up";
    // Nothing is swallowed: the main window stays enabled while the question is open.
    EXPECT_TRUE(frame->IsEnabled());
    // And nothing is written into the home before the answer.
    EXPECT_FALSE(std::filesystem::exists(home.Path() / "data" / "applications"));
    EXPECT_FALSE(std::filesystem::exists(home.Path() / "config" / "mimeapps.list"));

    // "No", clicked with the pointer as a user would.
    auto* no = FindNamed<wxButton>(question, "default_viewer_no");
    ASSERT_NE(no, nullptr);
    wxUIActionSimulator simulator;
    simulator.MouseMove(no->GetScreenRect().GetPosition() + no->GetSize() / 2);
    simulator.MouseClick();
    EXPECT_TRUE(PumpUntil([] { return !FindNamed<wxDialog>(nullptr, "default_viewer_dialog"); }));
    EXPECT_FALSE(std::filesystem::exists(home.Path() / "data" / "applications"));
    EXPECT_FALSE(std::filesystem::exists(home.Path() / "config" / "mimeapps.list"));

    // The main window is active again and takes keys: Down moves to the next image.
    EXPECT_TRUE(PumpUntil(
        [&] { return frame->IsActive() && manager.ActiveWindow() == CWindowManagerView::WindowOf(frame); },
        10000));
    CChildFrame* child = frame->GetActiveChild();
    ASSERT_NE(child, nullptr);
    CVelmoraDoc* document = child->GetDocument();
    ASSERT_NE(document->GetCurrentDicomImage(), nullptr);
    EXPECT_EQ(document->GetCurrentDicomImage()->GetName(), L"slice1.dcm");
    std::vector<int> keys;
    frame->Bind(wxEVT_CHAR_HOOK, [&keys](wxKeyEvent& event) {
        keys.push_back(event.GetKeyCode());
        event.Skip();
    });
    simulator.Char(WXK_DOWN);
    EXPECT_TRUE(PumpUntil([&] { return !keys.empty(); }));
    EXPECT_EQ(keys, std::vector<int>{WXK_DOWN});
    EXPECT_TRUE(PumpUntil([&] {
        return document->GetCurrentDicomImage() &&
               document->GetCurrentDicomImage()->GetName() == L"slice2.dcm";
    }));

    frame->CloseAllDocuments();
    app.ExitInstance();
    EXPECT_TRUE(DestroyAndWait(frame));
    SetMessageService(nullptr);

    // No complaint of the toolkit or the libraries below it, from start to end.
    const std::string printed = diagnostics.Stop();
    for (const char* complaint : {"-CRITICAL", "-WARNING", "Gtk-", "GLib", "Gdk-", "cairo", "pixman"})
        EXPECT_EQ(printed.find(complaint), std::string::npos) << complaint << " in:\n" << printed;
}
