#pragma once

#include <wx/app.h>

// The viewer application: opens the path named on the command line, or the demo study.
class CVelmoraApp : public wxApp {
public:
    bool OnInit() override;
};
