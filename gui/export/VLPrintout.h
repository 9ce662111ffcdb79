#pragma once

#include <memory>

#include <wx/print.h>

class CMPrintManager;

// The wx printout over a print manager: one printout prints, another draws the preview pages.
// Pages are drawn in printer pixels; in a preview the dc is scaled to the preview's size.
class CVLPrintout : public wxPrintout {
public:
    CVLPrintout(std::shared_ptr<CMPrintManager> manager, const wxString& title);

    void GetPageInfo(int* minPage, int* maxPage, int* pageFrom, int* pageTo) override;
    bool HasPage(int page) override;
    bool OnPrintPage(int page) override;

private:
    std::shared_ptr<CMPrintManager> manager;
};
