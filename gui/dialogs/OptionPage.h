#pragma once

#include <wx/panel.h>
#include <wx/string.h>

class wxSizer;

// One page of the options dialog: reads its values from the settings the first time it is shown
// and writes them when the dialog is confirmed. A page that was never shown writes nothing.
class COptionPage : public wxPanel {
public:
    // `caption` is the tree entry and the heading shown above the page's controls.
    COptionPage(wxWindow* parent, const wxString& caption);

    const wxString& GetCaption() const { return caption; }

    // Reads the settings into the controls once; later calls do nothing.
    void EnsureInitialized();
    bool IsInitialized() const { return initialized; }
    // Whether the user changed anything on the page (informative only: every shown page writes).
    bool IsModified() const { return modified; }
    void SetModified(bool value = true) { modified = value; }

    // Checks the entered values before anything is written; false after telling the user and
    // putting the focus on the offending control.
    virtual bool CheckValues() { return true; }
    // Writes the page's values to the settings.
    virtual void OnOK() = 0;

protected:
    // Reads the settings into the controls.
    virtual void OnInitDialog() = 0;
    // The sizer below the heading that the page fills with its controls.
    wxSizer* GetContentSizer() const { return content; }

private:
    wxString caption;
    wxSizer* content = nullptr;
    bool initialized = false;
    bool modified = false;
};
