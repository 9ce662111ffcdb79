/*
 * Test helpers that build a graphics facade over a recording back-end, write and load a synthetic
 * DICOM image with a chosen pixel spacing, and replay a mouse drag on an annotation.
 */
#include "AnnotationTestSupport.h"

#include "TestFolder.h"
#include "app/SyntheticDicom.h"
#include "imaging/DCMImageObject.h"
#include "util/Utf8.h"

CRecordingGraphics MakeRecordingGraphics() {
    auto impl = std::make_unique<CRecordingGraphicsImpl>();
    // Taken before impl is moved into the facade, so the test keeps its own reference to the call
    // list.
    auto calls = impl->calls;
    return CRecordingGraphics{std::make_shared<CGraphics>(std::move(impl)), calls};
}

std::shared_ptr<CDCMImageObject> MakeSpacedImage(const CTestFolder& folder, const std::string& spacing) {
    CSyntheticImage desc;
    desc.pixelSpacing = spacing;
    const std::string path = folder.File("spaced.dcm");
    if (!WriteSyntheticImage(desc, path))
        return nullptr;
    auto image = std::make_shared<CDCMImageObject>(Utf8ToWide(path));
    return image->Load(image->GetFilePath()) ? image : nullptr;
}

void DrawByMouse(CAnnotationObject& annotation, Point from, const std::vector<Point>& moves) {
    annotation.SetBounds(from.x, from.y, 0, 0);
    for (const Point& p : moves) {
        // Width and height are offsets from the press point, so a move left of or above it gives
        // negative sizes.
        annotation.SetBounds(from.x, from.y, p.x - from.x, p.y - from.y);
        annotation.UpdateMeasurement();
    }
}
