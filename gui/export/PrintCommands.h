#pragma once

class wxWindow;
class wxPrintData;
class wxPageSetupDialogData;
class CVelmoraDoc;

// Printing the document's current image: with the print choices and the printer's dialog, or
// directly on the default printer (`direct`, the command line's print request).
void PrintDocument(wxWindow* parent, CVelmoraDoc* doc, bool direct);
// The same pages in a preview window; the rest of the application waits until it is closed.
void PreviewDocument(wxWindow* parent, CVelmoraDoc* doc);
// The "Print Setup" dialog alone.
void RunPrintSetup(wxWindow* parent);

// The printer, paper and orientation chosen during this session.
wxPrintData& GetPrintData();
wxPageSetupDialogData& GetPageSetupData();
