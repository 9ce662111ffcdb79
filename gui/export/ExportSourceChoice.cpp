/*
 * Offers the export sources that fit the document's current node and tracks the selected one.
 * CodesFor decides the codes, the constructor lists their names and selects the saved one, and
 * OnSelect keeps source in step with the list.
 */
#include "export/ExportSourceChoice.h"

#include "export/ExportImageManager.h"
#include "model/BaseObject.h"
#include "model/DicomContainer.h"

namespace {

const wchar_t* const kSourceNames[] = {L"Current image", L"Current series", L"Current study",
                                       L"Current patient", L"All patients"};

} // namespace

std::vector<int> CExportSourceChoice::CodesFor(CBaseObject* root) {
    CBaseObject* node = root;
    if (root && root->GetKind() == KIND_CONTAINER) {
        // A container without a current node is tested as itself.
        if (CBaseObject* current = static_cast<CDicomContainer*>(root)->GetCurrent())
            node = current;
    }
    std::vector<int> result;
    if (!node)
        return result;
    const int kind = node->GetKind();
    // Every test runs, so a node can get several codes, pushed in list order from image to all
    // patients.
    if (kind == KIND_DICOM_IMAGE || kind == KIND_PICTURE_IMAGE)
        result.push_back(EXPORT_CURRENT_IMAGE);
    if (kind <= KIND_SERIES)
        result.push_back(EXPORT_CURRENT_SERIES);
    if (kind <= KIND_STUDY)
        result.push_back(EXPORT_CURRENT_STUDY);
    if (kind <= KIND_PATIENT)
        result.push_back(EXPORT_CURRENT_PATIENT);
    if (kind <= KIND_CONTAINER)
        result.push_back(EXPORT_ALL_PATIENTS);
    return result;
}

CExportSourceChoice::CExportSourceChoice(wxWindow* parent, CBaseObject* root, int saved)
    : wxChoice(parent, wxID_ANY), codes(CodesFor(root)) {
    SetName("Source");
    for (int code : codes)
        Append(kSourceNames[code]);
    // The saved source is shown as what will be exported; when the current node does not offer it,
    // the first item is both shown and exported.
    int selection = 0;
    for (size_t i = 0; i < codes.size(); ++i)
        if (codes[i] == saved)
            selection = static_cast<int>(i);
    if (!codes.empty()) {
        SetSelection(selection);
        source = codes[selection];
    } else {
        // With nothing offered there is no selection, and GetSource returns the saved code
        // unchanged.
        source = saved;
    }
    Bind(wxEVT_CHOICE, &CExportSourceChoice::OnSelect, this);
}

void CExportSourceChoice::OnSelect(wxCommandEvent& event) {
    const int selection = GetSelection();
    if (selection >= 0 && selection < static_cast<int>(codes.size()))
        source = codes[selection];
    event.Skip();
}
