/*
 * Ties the print dialog, the print manager and wx printing together. The print options come from
 * the settings and are shared by the dialog and the manager, so choices made in CVLPrintDialog are
 * seen by the manager built right after it. Printer data lives in function-local statics for the
 * session: PrintDocument starts from it and writes the printer's data back after a successful
 * print, and the page setup dialog updates it. A preview uses two printouts over one manager.
 */
#include "export/PrintCommands.h"

#include <memory>

#include <wx/cmndata.h>
#include <wx/print.h>
#include <wx/printdlg.h>

#include "app/VLSetting.h"
#include "document/VelmoraDoc.h"
#include "export/MPrintManager.h"
#include "export/VLPrintDialog.h"
#include "export/VLPrintout.h"
#include "util/MessageService.h"

namespace {

std::shared_ptr<CPrintOptions> SessionOptions() {
    const auto settings = GetSettings();
    // Null when there are no settings; the dialog and the manager then each fall back to their own
    // default options.
    return settings ? settings->GetPrintOptions() : nullptr;
}

wxString JobTitle(CVelmoraDoc* doc) {
    // Falls back to the application name when the document has no title.
    return doc && !doc->GetTitle().empty() ? wxString(doc->GetTitle()) : wxString("Velmora");
}

} // namespace

wxPrintData& GetPrintData() {
    // Created on first use and kept for the rest of the session, so later jobs start from the
    // printer and paper chosen earlier.
    static wxPrintData data;
    return data;
}

wxPageSetupDialogData& GetPageSetupData() {
    static wxPageSetupDialogData data;
    return data;
}

void PrintDocument(wxWindow* parent, CVelmoraDoc* doc, bool direct) {
    if (!doc)
        return;
    const std::shared_ptr<CPrintOptions> options = SessionOptions();
    if (!direct) {
        CVLPrintDialog choices(parent, options, false);
        if (choices.ShowModal() != wxID_OK)
            return;
    }
    // The page count follows the choices just made.
    auto manager = std::make_shared<CMPrintManager>(doc, options);
    const int pages = manager->GetPageCount();
    wxPrintDialogData data(GetPrintData());
    data.SetMinPage(1);
    // The range is fixed to every page; page numbers, selection and print-to-file are switched off
    // in the printer's dialog.
    data.SetMaxPage(pages);
    data.SetFromPage(1);
    data.SetToPage(pages);
    data.SetAllPages(true);
    data.EnableSelection(false);
    data.EnablePageNumbers(false);
    data.EnablePrintToFile(false);
    wxPrinter printer(&data);
    CVLPrintout printout(manager, JobTitle(doc));
    // The printer's dialog appears only when not direct; after a successful print its data
    // replaces the stored one so the next job starts from it.
    if (printer.Print(parent, &printout, !direct))
        GetPrintData() = printer.GetPrintDialogData().GetPrintData();
}

void PreviewDocument(wxWindow* parent, CVelmoraDoc* doc) {
    if (!doc)
        return;
    auto manager = std::make_shared<CMPrintManager>(doc, SessionOptions());
    wxPrintDialogData data(GetPrintData());
    // The first printout draws the preview pages and the second prints from the preview window;
    // both share one manager.
    auto* preview = new wxPrintPreview(new CVLPrintout(manager, JobTitle(doc)),
                                       new CVLPrintout(manager, JobTitle(doc)), &data);
    if (!preview->IsOk()) {
        // Deleting the preview also deletes both printouts it owns.
        delete preview;
        GetMessageService().ShowMessage(L"The print preview could not be made: no printer is set up.");
        return;
    }
    // The frame takes ownership of the preview.
    auto* frame = new wxPreviewFrame(preview, parent, "Print Preview", wxDefaultPosition, wxSize(800, 900));
    frame->SetName("PrintPreview");
    // The preview holds the document: the other windows wait until it is closed.
    frame->InitializeWithModality(wxPreviewFrame_AppModal);
    frame->Centre();
    frame->Show();
}

void RunPrintSetup(wxWindow* parent) {
    CVLPrintDialog dialog(parent, SessionOptions(), true);
    dialog.ShowModal();
}
