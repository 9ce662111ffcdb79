#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include "app/VelmoraApp.h"

// The tests bring their own entry point.
wxIMPLEMENT_APP_NO_MAIN(CVelmoraApp);

// Window tests share one application object; each test creates and destroys its own windows.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The viewer's application object, with its start-up left to the tests that need it.
    CVelmoraApp::SetTestMode(true);
    wxApp::SetInstance(new CVelmoraApp());
    if (!wxEntryStart(argc, argv))
        return 2;
    wxTheApp->CallOnInit();
    // A logged error must not open a modal dialog that nobody closes under a virtual X server.
    delete wxLog::SetActiveTarget(new wxLogStderr());
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxInitAllImageHandlers();
    const int result = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
