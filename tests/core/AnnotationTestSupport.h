#pragma once

#include <memory>
#include <string>
#include <vector>

#include "annotation/AnnotationObject.h"
#include "imaging/Graphics.h"
#include "picture/Picture.h"

class CDCMImageObject;
class CTestFolder;

// A drawing back-end that records which operation was called with which object.
class CRecordingGraphicsImpl : public CGraphicsImpl {
public:
    struct Call {
        std::string operation;
        const void* object = nullptr;
        std::vector<Point> handles;
    };

    bool DrawDicomImage(const std::shared_ptr<DicomImage>&, unsigned, const RectF&) override {
        return Record("image", nullptr);
    }
    bool DrawBitmap(const std::shared_ptr<CPicture>&, const RectF&) override {
        return Record("bitmap", nullptr);
    }
    bool DrawRectObject(const CMRectObject& object) override { return Record("rect", &object); }
    bool DrawEllipseObject(const CMEllipseObject& object) override { return Record("ellipse", &object); }
    bool DrawDistanceObject(const CMDistanceObject& object) override { return Record("distance", &object); }
    bool DrawCalibrationObject(const CMCalibrateObject& object) override {
        return Record("calibration", &object);
    }
    bool DrawAngleObject(const CMAngleObject& object) override { return Record("angle", &object); }
    bool DrawHandles(std::vector<Point> points) override {
        calls->push_back(Call{"handles", nullptr, std::move(points)});
        return true;
    }

    // Shared with the test, which keeps it after the facade took the back-end.
    std::shared_ptr<std::vector<Call>> calls = std::make_shared<std::vector<Call>>();

private:
    bool Record(const char* operation, const void* object) {
        calls->push_back(Call{operation, object, {}});
        return true;
    }
};

// A facade over a recording back-end, and the back-end's call list.
struct CRecordingGraphics {
    std::shared_ptr<CGraphics> graphics;
    std::shared_ptr<std::vector<CRecordingGraphicsImpl::Call>> calls;
};
CRecordingGraphics MakeRecordingGraphics();

// A loaded DICOM image of 64 x 64 pixels with the given Pixel Spacing text (empty: none).
std::shared_ptr<CDCMImageObject> MakeSpacedImage(const CTestFolder& folder, const std::string& spacing);

// The creating tool's mouse sequence: press at `from`, then the bounds' right and bottom follow
// every movement and the measurement is updated.
void DrawByMouse(CAnnotationObject& annotation, Point from, const std::vector<Point>& moves);
