/*
 * Shows the codec dialog over the application's top window and writes the choice into `codec` only
 * when the dialog is confirmed with a non-empty choice; otherwise `codec` is left unchanged.
 */
#include "export/WxCodecChooser.h"

#include <wx/app.h>

#include "export/CodecChooserDlg.h"

bool CWxCodecChooser::ChooseCodec(const std::vector<std::wstring>& available, std::wstring& codec) {
    CCodecChooserDlg dialog(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, available, codec);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    const std::wstring chosen = dialog.GetCodec();
    if (chosen.empty())
        return false;
    codec = chosen;
    return true;
}
