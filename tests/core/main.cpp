#include <gtest/gtest.h>
#include <wx/init.h>

#include "imaging/PictureSupport.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    wxInitializer wx;
    if (!wx.IsOk())
        return 2;
    InitPictureSupport();
    return RUN_ALL_TESTS();
}
