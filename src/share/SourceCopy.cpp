/*
 * Loads the file through the viewer's image object and returns a new DcmFileFormat built from its
 * data set. On failure it returns null, with the loader's failure text or a generic reason.
 */
#include "share/SourceCopy.h"

#include <dcmtk/dcmdata/dcfilefo.h>

#include "imaging/DCMImageObject.h"

std::unique_ptr<DcmFileFormat> ReadSourceCopy(const std::wstring& path, std::wstring& reason) {
    CDCMImageObject object(path);
    if (!object.LoadDataset() || !object.GetDataset()) {
        reason = object.GetLoadFailure().empty() ? L"Not a readable DICOM file" : object.GetLoadFailure();
        return {};
    }
    return std::make_unique<DcmFileFormat>(object.GetDataset());
}
