#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

#include "imaging/PictureSupport.h"

// Window tests share one application object; each test creates and destroys its own windows.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(argc, argv))
        return 2;
    wxTheApp->CallOnInit();
    // A logged error must not open a modal dialog that nobody closes under a virtual X server.
    delete wxLog::SetActiveTarget(new wxLogStderr());
    InitPictureSupport();
    const int result = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
