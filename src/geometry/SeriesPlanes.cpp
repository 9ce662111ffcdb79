/*
 * Reads the planes of a series' images, from an already loaded data set when there is one and
 * otherwise from the file's header, and gathers them into a slice stack.
 */
#include "geometry/SeriesPlanes.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include "model/DicomHeaderReader.h"
#include "model/DicomSeries.h"
#include "util/Utf8.h"

CImagePlane ReadImagePlane(CDCMImageObject& image) {
    if (DcmDataset* dataset = image.GetDataset())
        return CImagePlane::FromDataset(*dataset);
    // Reading stops at the pixel data, so only the header is parsed.
    CDicomHeader header = ReadDicomHeader(WideToUtf8(image.GetFilePath()), DCM_PixelData);
    if (header.kind != DicomFileKind::Image || !header.file || !header.file->getDataset())
        return {};
    return CImagePlane::FromDataset(*header.file->getDataset());
}

CImagePlane ReadSeriesPlane(CDicomSeries& series, size_t index) {
    CDCMImageObject* image = series.GetImage(index, false);
    return image ? ReadImagePlane(*image) : CImagePlane();
}

CSliceStack ReadSliceStack(CDicomSeries& series, const SeriesPlaneReader& reader) {
    std::vector<CImagePlane> planes;
    // One reader call per image in index order, so stack indices match series indices.
    for (size_t i = 0; i < series.GetImageCount(); ++i)
        planes.push_back(reader(series, i));
    return CSliceStack(std::move(planes));
}
