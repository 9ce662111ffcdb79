#pragma once

#include <string>

#include "dialogs/OptionPage.h"

class wxListCtrl;

// "Window level presets": edits a copy of the preset list in a list control; the settings' list is
// replaced by the rows only on OK.
class CWindowLevelPage : public COptionPage {
public:
    explicit CWindowLevelPage(wxWindow* parent);

    void OnOK() override;

    // The button handlers ("&Add", "&Remove", "&Change").
    void OnAdd();
    void OnRemove();
    void OnChange();

protected:
    void OnInitDialog() override;

private:
    void SetRow(long row, const std::wstring& name, double center, double width);
    long SelectedRow() const;
    void SizeColumns();

    wxListCtrl* list = nullptr;
};
