#include "geometry/SeriesPlanes.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include "model/DicomHeaderReader.h"
#include "model/DicomSeries.h"
#include "util/Utf8.h"

CImagePlane ReadImagePlane(CDCMImageObject& image) {
    if (DcmDataset* dataset = image.GetDataset())
        return CImagePlane::FromDataset(*dataset);
    CDicomHeader header = ReadDicomHeader(WideToUtf8(image.GetFilePath()), DCM_PixelData);
    if (header.kind != DicomFileKind::Image || !header.file || !header.file->getDataset())
        return {};
    return CImagePlane::FromDataset(*header.file->getDataset());
}

CSliceStack ReadSliceStack(CDicomSeries& series) {
    std::vector<CImagePlane> planes;
    for (size_t i = 0; i < series.GetImageCount(); ++i) {
        CDCMImageObject* image = series.GetImage(i, false);
        planes.push_back(image ? ReadImagePlane(*image) : CImagePlane());
    }
    return CSliceStack(std::move(planes));
}
