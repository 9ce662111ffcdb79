/*
 * Renders the printed pages of a document's current image onto any wxDC. PrintPage builds a
 * CPrintLayout for the given resolution, has it split the page rectangle into header, footer and
 * image areas, and then draws each band and the images; GetPageCount builds the same layout at a
 * dummy resolution only to count pages. Each image is first drawn at its own size into a white
 * 24-bit memory bitmap through CGraphics, then stretched into the rectangle the layout fits inside
 * its cell. The options are shared, so choices made in the print dialog before printing change
 * what is drawn.
 */
#include "export/MPrintManager.h"

#include <algorithm>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/dcmemory.h>
#include <wx/font.h>

#include "document/VelmoraDoc.h"
#include "export/PrintOptions.h"
#include "imaging/DCMImageObject.h"
#include "imaging/DicomStaffDevice.h"
#include "imaging/Graphics.h"
#include "model/CharacterSet.h"
#include "util/VLDate.h"
#include "util/VLTime.h"
#include "view/WxGraphicsImpl.h"

namespace {

// Converts wx's position-plus-size rectangle to the layout's edge rectangle: wxRect(10, 20, 100,
// 50) becomes left 10, top 20, right 110, bottom 70.
CPrintLayout::Rect ToLayout(const wxRect& rect) {
    return {rect.x, rect.y, rect.x + rect.width, rect.y + rect.height};
}

// The reverse of ToLayout, taking the size from the layout rectangle's Width and Height.
wxRect ToWx(const CPrintLayout::Rect& rect) {
    return wxRect(rect.left, rect.top, rect.Width(), rect.Height());
}

} // namespace

CMPrintManager::CMPrintManager(CVelmoraDoc* document, std::shared_ptr<CPrintOptions> options)
    : document(document), options(options ? std::move(options) : std::make_shared<CPrintOptions>()) {}

int CMPrintManager::GetPageCount() const {
    CImageObject* image = document ? document->GetCurrentImage() : nullptr;
    CDCMImageObject* dicom = document ? document->GetCurrentDicomImage() : nullptr;
    // The resolution plays no part in counting pages.
    const CPrintLayout layout(*options, 1, 1);
    // The layout decides from whether there is any image, whether it is DICOM, and its frame count
    // (0 for a non-DICOM image).
    return layout.GetPageCount(image != nullptr, dicom != nullptr, dicom ? dicom->GetFrameCount() : 0);
}

void CMPrintManager::PrintPage(wxDC& dc, const wxRect& pageRect, int page, const wxSize& pixelsPerInch) {
    const CPrintLayout layout(*options, pixelsPerInch.x, pixelsPerInch.y);
    // The bands are drawn before the images, and each band only when the layout gives it room.
    const CPrintLayout::PageAreas areas = layout.LayoutPage(ToLayout(pageRect));
    if (areas.hasHeader)
        DrawHeader(dc, areas.header, page, pixelsPerInch.y);
    if (areas.hasFooter)
        DrawFooter(dc, areas.footer, page, pixelsPerInch.y);
    DrawImages(dc, layout, areas.images, page, pixelsPerInch);
}

void CMPrintManager::SelectBandFont(wxDC& dc, int pixelsPerInchY) const {
    // The band text is 8 points on the page; the dc turns points into its own pixels with its own
    // resolution, which differs from the page's in a preview or on a memory bitmap.
    const double pixels = 8.0 * pixelsPerInchY / 72.0;
    // A dc that reports no resolution is treated as 72 per inch. Example: on a 600-ppi page the
    // text is 8 × 600 / 72 ≈ 66.7 page pixels; on a 96-ppi dc that is requested as 66.7 × 72 / 96
    // = 50 points, which the dc draws 66.7 pixels high again.
    const int dcPixelsPerInch = dc.GetPPI().y > 0 ? dc.GetPPI().y : 72;
    wxFont font(wxFontInfo().FaceName("Arial Black").Family(wxFONTFAMILY_SWISS).Bold());
    // Clamped at 1 point so a very low resolution never gives a zero or negative font size.
    font.SetFractionalPointSize(std::max(1.0, pixels * 72.0 / dcPixelsPerInch));
    dc.SetFont(font);
}

void CMPrintManager::DrawHeader(wxDC& dc, const CPrintLayout::Rect& band, int page, int pixelsPerInchY) {
    // The header's rule runs along its bottom edge, separating it from the images below.
    dc.DrawLine(band.left, band.bottom, band.right, band.bottom);
    SelectBandFont(dc, pixelsPerInchY);
    // Place 1 means header only and 2 means both bands, the codes the print dialog stores for its
    // two page-number check boxes.
    if (options->pageNumberPlace == 1 || options->pageNumberPlace == 2) {
        const wxString number = wxString::Format("%d", page);
        const wxSize extent = dc.GetTextExtent(number);
        // Centred both ways: in a band 1000 wide, a number 40 wide starts at left + 480.
        dc.DrawText(number, band.left + (band.Width() - extent.x) / 2,
                    band.top + (band.Height() - extent.y) / 2);
    }
    CDCMImageObject* dicom = document ? document->GetCurrentDicomImage() : nullptr;
    // The patient and series lines are left-aligned and centred vertically as a block, measured
    // with the multi-line extent because the text has two lines.
    if (options->dicomInfo && dicom) {
        const wxString info(GetDicomInfoText(*dicom));
        const wxSize extent = dc.GetMultiLineTextExtent(info);
        dc.DrawText(info, band.left, band.top + (band.Height() - extent.y) / 2);
    }
}

void CMPrintManager::DrawFooter(wxDC& dc, const CPrintLayout::Rect& band, int page, int pixelsPerInchY) {
    // The footer's rule runs along its top edge, separating it from the images above.
    dc.DrawLine(band.left, band.top, band.right, band.top);
    SelectBandFont(dc, pixelsPerInchY);
    // Place 0 means footer only and 2 means both bands.
    if (options->pageNumberPlace == 0 || options->pageNumberPlace == 2) {
        const wxString number = wxString::Format("%d", page);
        const wxSize extent = dc.GetTextExtent(number);
        dc.DrawText(number, band.left + (band.Width() - extent.x) / 2,
                    band.top + (band.Height() - extent.y) / 2);
    }
    if (!options->footerText.empty()) {
        const wxString text(options->footerText);
        const wxSize extent = dc.GetMultiLineTextExtent(text);
        // The print text is right-aligned so that it ends at the band's right edge.
        dc.DrawText(text, band.right - extent.x, band.top + (band.Height() - extent.y) / 2);
    }
}

void CMPrintManager::DrawImages(wxDC& dc, const CPrintLayout& layout, const CPrintLayout::Rect& area,
                                int page, const wxSize& pixelsPerInch) {
    CImageObject* image = document ? document->GetCurrentImage() : nullptr;
    // Without a current image nothing is drawn and the area stays blank.
    if (!image)
        return;
    CDCMImageObject* dicom = document->GetCurrentDicomImage();
    const int frameCount = dicom ? dicom->GetFrameCount() : 1;
    // Non-DICOM images, and DICOM images the layout does not print frame by frame, are drawn once,
    // as the current image, across the whole area.
    if (!dicom || !layout.PrintsFramesPerPage(true, frameCount)) {
        PrintImage(dc, *image, ToWx(area), pixelsPerInch);
        return;
    }
    int first = 0, count = 0;
    // The layout gives the first frame index and the number of frames that belong to this page.
    layout.GetPageFrames(page, frameCount, first, count);
    // With one image per page the page's first frame fills the whole area, and a page without
    // frames is left blank.
    if (options->imagesPerPage == 1) {
        if (count > 0) {
            dicom->SetCurrentFrame(first);
            PrintImage(dc, *dicom, ToWx(area), pixelsPerInch);
        }
        return;
    }
    int columns = 0, rows = 0;
    // The grid shape comes from images per page and the area; LayoutCells gets the frame size and
    // this page's frame count, and one frame is drawn per returned cell.
    CPrintLayout::GetGrid(options->imagesPerPage, area, columns, rows);
    const std::vector<CPrintLayout::Rect> cells =
        layout.LayoutCells(area, columns, rows, dicom->GetWidth(), dicom->GetHeight(), count);
    for (size_t i = 0; i < cells.size(); ++i) {
        // Frames are taken in order from first, so cell i shows frame first + i.
        dicom->SetCurrentFrame(first + static_cast<int>(i));
        PrintImage(dc, *dicom, ToWx(cells[i]), pixelsPerInch);
    }
}

bool CMPrintManager::PrintImage(wxDC& dc, CImageObject& image, const wxRect& cell,
                                const wxSize& pixelsPerInch) {
    // The image is rasterised at its own bounds size, one bitmap pixel per unit, and only scaled
    // to the cell afterwards.
    const CBounds bounds = image.GetBounds();
    const int width = static_cast<int>(bounds.Width());
    const int height = static_cast<int>(bounds.Height());
    if (width <= 0 || height <= 0)
        return false;
    // A white 24-bit bitmap, so anything the image does not paint prints as white paper.
    wxBitmap bitmap(width, height, 24);
    if (!bitmap.IsOk())
        return false;
    wxMemoryDC memory(bitmap);
    memory.SetBackground(*wxWHITE_BRUSH);
    memory.Clear();
    // CGraphics draws through a wx implementation bound to the memory dc, so the image and its
    // annotations land in the bitmap.
    auto graphics = std::make_shared<CGraphics>(std::make_unique<CWxGraphicsImpl>(memory));
    image.Draw(graphics);

    const CPrintLayout layout(*options, pixelsPerInch.x, pixelsPerInch.y);
    // A layout at the dc's resolution chooses the target rectangle inside the cell; the stretch
    // then maps the whole bitmap onto it.
    const CPrintLayout::Rect fit = layout.FitImage(ToLayout(cell), bounds.Width(), bounds.Height());
    if (fit.Width() <= 0 || fit.Height() <= 0)
        return false;
    return dc.StretchBlit(fit.left, fit.top, fit.Width(), fit.Height(), &memory, 0, 0, width, height);
}

std::wstring CMPrintManager::GetDicomInfoText(CDCMImageObject& image) {
    DcmDataset* dataset = image.GetDataset();
    const std::wstring name = GetElementText(dataset, DCM_PatientName);
    const std::wstring sex = GetElementText(dataset, DCM_PatientSex);
    const std::wstring birth = GetElementText(dataset, DCM_PatientBirthDate);
    const std::wstring seriesDate = GetElementText(dataset, DCM_SeriesDate);
    const std::wstring seriesTime = GetElementText(dataset, DCM_SeriesTime);
    std::wstring modality;
    // The modality comes from the staff device and stays empty without one.
    if (const auto device = image.GetStaffDevice())
        modality = device->GetModality();
    // Dates are formatted with "-" and the time with ":" as separators.
    return name + L" [" + sex + L"] " + CVLDate(birth).Format(L"-") + L"\n" + modality + L" " +
           CVLDate(seriesDate).Format(L"-") + L" " + CVLTime(seriesTime).Format(L":");
}
