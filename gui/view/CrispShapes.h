#pragma once

#include <wx/dc.h>
#include <wx/graphics.h>

// Lines and outlines are drawn without antialiasing for the time the object lives, so a one-pixel
// line covers exactly one pixel across and its pixels carry its colour.
class CCrispShapes {
public:
    explicit CCrispShapes(wxDC& dc) : context(dc.GetGraphicsContext()) {
        if (context) {
            previous = context->GetAntialiasMode();
            context->SetAntialiasMode(wxANTIALIAS_NONE);
        }
    }
    ~CCrispShapes() {
        if (context)
            context->SetAntialiasMode(previous);
    }
    CCrispShapes(const CCrispShapes&) = delete;
    CCrispShapes& operator=(const CCrispShapes&) = delete;

private:
    wxGraphicsContext* context;
    wxAntialiasMode previous = wxANTIALIAS_DEFAULT;
};
