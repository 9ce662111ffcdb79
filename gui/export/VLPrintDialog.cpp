/*
 * Edits a shared CPrintOptions and the session's printer data. The constructor lays out the
 * controls and then loads them from the options; OnOK writes them back into the same shared
 * object, so callers holding the options see the change without copying. The paper box shows the
 * process-wide print data, which OnPageSetup replaces through the standard page setup dialog.
 * Images per page comes from the fixed kImagesPerPage list, whose positions map one-to-one to the
 * choice's entries, and the two page-number check boxes are folded into one pageNumberPlace code.
 */
#include "export/VLPrintDialog.h"

#include <algorithm>
#include <iterator>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/cmndata.h>
#include <wx/paper.h>
#include <wx/printdlg.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "export/PrintCommands.h"
#include "export/PrintOptions.h"

// Entry i of this table is entry i of the images-per-page choice.
const int CVLPrintDialog::kImagesPerPage[10] = {1, 2, 4, 6, 8, 9, 10, 12, 15, 16};

CVLPrintDialog::CVLPrintDialog(wxWindow* parent, std::shared_ptr<CPrintOptions> printOptions, bool setupOnly)
    : wxDialog(parent, wxID_ANY, setupOnly ? "Print Setup" : "Print"),
      options(printOptions ? std::move(printOptions) : std::make_shared<CPrintOptions>()) {
    SetName("VLPrintDialog");
    auto* top = new wxBoxSizer(wxVERTICAL);

    auto* printer = new wxStaticBoxSizer(wxHORIZONTAL, this, "Paper");
    // The label starts empty and is filled by ShowPaper once all controls exist.
    paper = new wxStaticText(printer->GetStaticBox(), wxID_ANY, "");
    paper->SetName("Paper");
    auto* setup = new wxButton(printer->GetStaticBox(), wxID_ANY, "Page Set&up...");
    setup->SetName("PageSetup");
    setup->Bind(wxEVT_BUTTON, &CVLPrintDialog::OnPageSetup, this);
    printer->Add(paper, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    printer->Add(setup, 0, wxALL, 5);
    top->Add(printer, 0, wxEXPAND | wxALL, 8);

    auto* images = new wxStaticBoxSizer(wxHORIZONTAL, this, "Images");
    allFrames = new wxCheckBox(images->GetStaticBox(), wxID_ANY, "All DICOM Frames");
    allFrames->SetName("AllFrames");
    imagesPerPage = new wxChoice(images->GetStaticBox(), wxID_ANY);
    imagesPerPage->SetName("ImagesPerPage");
    for (int count : kImagesPerPage)
        imagesPerPage->Append(wxString::Format("%d", count));
    images->Add(allFrames, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    images->AddStretchSpacer();
    images->Add(imagesPerPage, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    images->Add(new wxStaticText(images->GetStaticBox(), wxID_ANY, "images per page"), 0,
                wxALIGN_CENTER_VERTICAL | wxALL, 5);
    top->Add(images, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);

    auto* header = new wxStaticBoxSizer(wxHORIZONTAL, this, "Header");
    dicomInfo = new wxCheckBox(header->GetStaticBox(), wxID_ANY, "DICOM information");
    dicomInfo->SetName("DicomInfo");
    headerPageNumber = new wxCheckBox(header->GetStaticBox(), wxID_ANY, "Page Number");
    headerPageNumber->SetName("HeaderPageNumber");
    header->Add(dicomInfo, 0, wxALL, 5);
    header->Add(headerPageNumber, 0, wxALL, 5);
    top->Add(header, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);

    auto* footer = new wxStaticBoxSizer(wxVERTICAL, this, "Footer");
    footerPageNumber = new wxCheckBox(footer->GetStaticBox(), wxID_ANY, "Page Number");
    footerPageNumber->SetName("FooterPageNumber");
    auto* textRow = new wxBoxSizer(wxHORIZONTAL);
    textRow->Add(new wxStaticText(footer->GetStaticBox(), wxID_ANY, "Print text"), 0,
                 wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    footerText = new wxTextCtrl(footer->GetStaticBox(), wxID_ANY, "");
    footerText->SetName("PrintText");
    textRow->Add(footerText, 1, wxEXPAND);
    footer->Add(footerPageNumber, 0, wxALL, 5);
    footer->Add(textRow, 0, wxEXPAND | wxALL, 5);
    top->Add(footer, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);

    top->Add(CreateSeparatedButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
    SetSizerAndFit(top);
    // At least 420 pixels wide with the fitted height; Fit then applies the new minimum.
    SetMinSize(wxSize(std::max(GetSize().x, 420), GetSize().y));
    Fit();
    // OnOK consumes the OK event without Skip, so it alone closes the dialog.
    Bind(wxEVT_BUTTON, &CVLPrintDialog::OnOK, this, wxID_OK);

    allFrames->SetValue(options->allFrames);
    dicomInfo->SetValue(options->dicomInfo);
    // Code 2 ticks both boxes, 1 only the header's, 0 only the footer's; any other code leaves
    // both clear.
    headerPageNumber->SetValue(options->pageNumberPlace == 1 || options->pageNumberPlace == 2);
    footerPageNumber->SetValue(options->pageNumberPlace == 0 || options->pageNumberPlace == 2);
    // ChangeValue sets the text without sending a text-change event.
    if (!options->footerText.empty())
        footerText->ChangeValue(options->footerText);
    // A count outside the list (never set by this dialog) shows the default.
    int selection = 3;
    for (int i = 0; i < static_cast<int>(std::size(kImagesPerPage)); ++i)
        if (kImagesPerPage[i] == options->imagesPerPage)
            selection = i;
    imagesPerPage->SetSelection(selection);
    ShowPaper();
    CentreOnParent();
}

void CVLPrintDialog::ShowPaper() {
    const wxPrintData& data = GetPrintData();
    wxString name;
    // Paper ids the paper database does not know are shown as "Custom".
    if (const wxPrintPaperType* type = wxThePrintPaperDatabase->FindPaperType(data.GetPaperId()))
        name = wxGetTranslation(type->GetName());
    else
        name = "Custom";
    // The label is the paper name, a comma, then the orientation.
    paper->SetLabel(name + ", " + (data.GetOrientation() == wxLANDSCAPE ? "landscape" : "portrait"));
}

void CVLPrintDialog::OnPageSetup(wxCommandEvent&) {
    wxPageSetupDialogData& setup = GetPageSetupData();
    // Starts from the current print data so the page setup opens on the printer and paper already
    // chosen.
    setup.SetPrintData(GetPrintData());
    // The page margins are the program's own.
    setup.EnableMargins(false);
    wxPageSetupDialog dialog(this, &setup);
    if (dialog.ShowModal() != wxID_OK)
        return;
    // Cancel keeps everything; OK copies the setup back and updates the session's print data, so
    // later prints use it.
    setup = dialog.GetPageSetupDialogData();
    GetPrintData() = setup.GetPrintData();
    ShowPaper();
    // Laid out again because the paper label can change width.
    Layout();
}

void CVLPrintDialog::OnOK(wxCommandEvent&) {
    const int selection = imagesPerPage->GetSelection();
    // With no selection the stored count stays as it was.
    if (selection >= 0 && selection < static_cast<int>(std::size(kImagesPerPage)))
        options->imagesPerPage = kImagesPerPage[selection];
    options->allFrames = allFrames->GetValue();
    options->dicomInfo = dicomInfo->GetValue();
    const bool inHeader = headerPageNumber->GetValue();
    const bool inFooter = footerPageNumber->GetValue();
    // Both boxes give 2, header only 1, footer only 0, neither 3; the print manager's header and
    // footer read the same codes.
    options->pageNumberPlace = inHeader && inFooter ? 2 : inHeader ? 1 : inFooter ? 0 : 3;
    // An empty field stores an empty text, which the footer then skips.
    options->footerText = footerText->GetValue().ToStdWstring();
    SetReturnCode(wxID_OK);
    EndDialog(wxID_OK);
}
