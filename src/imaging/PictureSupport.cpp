/*
 * Registers every wxWidgets image handler unless the PNG handler already exists.
 */
#include "imaging/PictureSupport.h"

#include <wx/image.h>

void InitPictureSupport() {
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxInitAllImageHandlers();
}
