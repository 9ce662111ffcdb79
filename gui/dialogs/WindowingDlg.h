#pragma once

#include <string>

#include <wx/dialog.h>

class wxSpinButton;
class wxTextCtrl;

// The window-level dialogs: "Edit Windowing" (level and width) and "Save custom preset" (a name,
// level and width). Level and width are decimal numbers; their spins step whole numbers, the level
// from -10000 to 10000 and the width from 0 to 10000. Values outside the spin ranges can be typed.
class CWindowingDlg : public wxDialog {
public:
    static constexpr int kMinLevel = -10000;
    static constexpr int kMaxLevel = 10000;
    static constexpr int kMinWidth = 0;
    static constexpr int kMaxWidth = 10000;

    // `withName` makes it the "Save custom preset" dialog.
    CWindowingDlg(wxWindow* parent, bool withName, double center, double width,
                  const wxString& name = wxString());

    // "Edit Windowing" filled with the image's window; on OK the entered one.
    static bool RunEditWindowing(wxWindow* parent, double& center, double& width);
    // "Save custom preset" filled with the current window; on OK the name, centre and width.
    static bool RunSavePreset(wxWindow* parent, std::wstring& name, double& center, double& width);

    // Reads the numbers; a field that holds no number shows "Please enter a number." and keeps the
    // dialog open.
    bool TransferDataFromWindow() override;

    double GetCenter() const { return center; }
    double GetWidth() const { return width; }
    std::wstring GetPresetName() const { return name; }

private:
    double center;
    double width;
    std::wstring name;
    wxTextCtrl* nameEdit = nullptr;
    wxTextCtrl* levelEdit = nullptr;
    wxTextCtrl* widthEdit = nullptr;
    wxSpinButton* levelSpin = nullptr;
    wxSpinButton* widthSpin = nullptr;
};
