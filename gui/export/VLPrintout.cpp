/*
 * Adapts CMPrintManager to wxPrintout: page ranges and page existence come from the manager's page
 * count, and OnPrintPage hands the printout's dc, the page rectangle in printer pixels and the
 * printer's resolution to PrintPage.
 */
#include "export/VLPrintout.h"

#include "export/MPrintManager.h"

CVLPrintout::CVLPrintout(std::shared_ptr<CMPrintManager> manager, const wxString& title)
    : wxPrintout(title), manager(std::move(manager)) {}

void CVLPrintout::GetPageInfo(int* minPage, int* maxPage, int* pageFrom, int* pageTo) {
    // Without a manager the range is 1 to 0, so there are no pages.
    const int count = manager ? manager->GetPageCount() : 0;
    *minPage = 1;
    *maxPage = count;
    *pageFrom = 1;
    *pageTo = count;
}

bool CVLPrintout::HasPage(int page) {
    // Pages run from 1 to the manager's count, recomputed on every call.
    return manager && page >= 1 && page <= manager->GetPageCount();
}

bool CVLPrintout::OnPrintPage(int page) {
    wxDC* dc = GetDC();
    if (!dc || !manager)
        return false;
    // One logical unit is one printer pixel, in print and in preview alike.
    MapScreenSizeToDevice();
    int width = 0, height = 0;
    GetPageSizePixels(&width, &height);
    int pixelsPerInchX = 0, pixelsPerInchY = 0;
    GetPPIPrinter(&pixelsPerInchX, &pixelsPerInchY);
    // A dc without a usable size or resolution fails the page instead of drawing with zero values.
    if (width <= 0 || height <= 0 || pixelsPerInchX <= 0 || pixelsPerInchY <= 0)
        return false;
    manager->PrintPage(*dc, wxRect(0, 0, width, height), page, wxSize(pixelsPerInchX, pixelsPerInchY));
    return true;
}
