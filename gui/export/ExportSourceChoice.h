#pragma once

#include <vector>

#include <wx/choice.h>

class CBaseObject;

// The "Select source:" list of the export dialogs: the parts of the loaded hierarchy the current
// node belongs to ("Current image" up to "All patients"), each with its source code.
class CExportSourceChoice : public wxChoice {
public:
    // `root` is the document's root object (a loaded container, whose current node is used, or a
    // lone picture); `saved` the source code of the last export.
    CExportSourceChoice(wxWindow* parent, CBaseObject* root, int saved);

    // The source code of the selected item.
    int GetSource() const { return source; }
    // The codes of the items, in list order.
    const std::vector<int>& GetCodes() const { return codes; }

    // The source codes offered for `root`.
    static std::vector<int> CodesFor(CBaseObject* root);

private:
    void OnSelect(wxCommandEvent& event);

    std::vector<int> codes;
    int source = 0;
};
