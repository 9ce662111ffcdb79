#pragma once

#include <memory>

#include <wx/frame.h>

class CImageObject;

// A frame that shows one image scaled to fit, with the file name in the title.
class CPreviewFrame : public wxFrame {
public:
    CPreviewFrame(std::shared_ptr<CImageObject> image, const wxString& title);

private:
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);

    std::shared_ptr<CImageObject> image;
    wxImage picture;
    wxBitmap scaled;
};
