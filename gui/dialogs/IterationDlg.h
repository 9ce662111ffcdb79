#pragma once

#include <string>

#include <wx/dialog.h>

class wxTextCtrl;

// Asks how many times a morphological filter runs: an integer from 1 to 100, 1 when it opens. The
// caption names the filter.
class CIterationDlg : public wxDialog {
public:
    static constexpr int kMinIterations = 1;
    static constexpr int kMaxIterations = 100;

    CIterationDlg(wxWindow* parent, const wxString& title, int iterations = 1);

    // On OK `iterations` holds the entered count.
    static bool Run(wxWindow* parent, const std::wstring& title, int& iterations);

    // Refuses anything but an integer from 1 to 100 with the standard range message.
    bool TransferDataFromWindow() override;

    int GetIterations() const { return iterations; }

private:
    int iterations;
    wxTextCtrl* iterationEdit = nullptr;
};
