#pragma once

#include "app/FileAssociations.h"
#include "dialogs/OptionPage.h"

class wxCheckBox;

// "General": splash and maximised start, and whether Velmora opens ".dcm" and ".dcm30" files.
class CGeneralOptionPage : public COptionPage {
public:
    explicit CGeneralOptionPage(wxWindow* parent);

    void OnOK() override;

    // The associations the page reads and changes (tests point it at their own folders and tools).
    CFileAssociations& GetAssociations() { return associations; }
    // Whether the user clicked either association box.
    bool AreAssociationsTouched() const { return associationsTouched; }

protected:
    void OnInitDialog() override;

private:
    void OnAssociationClicked(wxCheckBox* clicked, wxCheckBox* other);

    wxCheckBox* showSplash = nullptr;
    wxCheckBox* showMaximized = nullptr;
    wxCheckBox* dcm = nullptr;
    wxCheckBox* dcm30 = nullptr;
    bool associationsTouched = false;
    CFileAssociations associations;
};
