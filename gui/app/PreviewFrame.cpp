/*
 * Shows what an image object's first bitmap gives, scaled to fit the client area and centred on
 * black. The scaled bitmap is cached and rebuilt only when the fitted size changes.
 */
#include "app/PreviewFrame.h"

#include <algorithm>

#include <wx/dcbuffer.h>
#include <wx/image.h>

#include "imaging/ImageObject.h"

CPreviewFrame::CPreviewFrame(std::shared_ptr<CImageObject> shown, const wxString& title)
    : wxFrame(nullptr, wxID_ANY, title, wxDefaultPosition, wxSize(900, 800)), image(std::move(shown)) {
    SetName("PreviewFrame");
    // This paint background style is what wxAutoBufferedPaintDC in OnPaint needs.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // A null image or a missing first bitmap leaves the picture invalid, so painting shows black
    // only.
    if (auto bitmap = image ? image->GetBitmap(0) : nullptr)
        picture = bitmap->Copy();
    Bind(wxEVT_PAINT, &CPreviewFrame::OnPaint, this);
    Bind(wxEVT_SIZE, &CPreviewFrame::OnSize, this);
}

void CPreviewFrame::OnSize(wxSizeEvent& event) {
    // Clearing the cache makes the next paint scale again.
    scaled = wxBitmap();
    Refresh(false);
    event.Skip();
}

void CPreviewFrame::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    if (!picture.IsOk())
        return;
    const wxSize client = GetClientSize();
    // For example, a 512x512 picture in a 900x700 client gives zoom 700/512, so it is drawn at
    // 700x700 with x = (900 - 700) / 2 = 100 and y = 0.
    const double zoom =
        std::min(double(client.x) / picture.GetWidth(), double(client.y) / picture.GetHeight());
    // The floor of 1 pixel keeps Scale from getting a zero size in a tiny window.
    const int width = std::max(1, int(picture.GetWidth() * zoom));
    const int height = std::max(1, int(picture.GetHeight() * zoom));
    if (!scaled.IsOk() || scaled.GetWidth() != width || scaled.GetHeight() != height)
        scaled = wxBitmap(picture.Scale(width, height, wxIMAGE_QUALITY_HIGH));
    dc.DrawBitmap(scaled, (client.x - width) / 2, (client.y - height) / 2);
}
