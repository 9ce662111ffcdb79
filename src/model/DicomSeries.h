#pragma once

#include <memory>

#include "imaging/DCMImageObject.h"
#include "model/BaseObject.h"
#include "model/Collection.h"

using DCMImagePtr = std::shared_ptr<CDCMImageObject>;

// A series of images, and the window last chosen on any of them.
class CDicomSeries : public CBaseObject {
public:
    CDicomSeries();

    void Draw(std::shared_ptr<CGraphics>) override {}

    // Appends the image and makes this series its owner.
    void AddImage(const DCMImagePtr& image);
    size_t GetImageCount() const { return images.GetCount(); }
    TCollection<DCMImagePtr>& GetImages() { return images; }

    bool HasWindow() const { return hasWindow; }
    void GetWindow(double& center, double& width) const {
        center = windowCenter;
        width = windowWidth;
    }
    void SetWindow(double center, double width);

private:
    TCollection<DCMImagePtr> images;
    bool hasWindow = false;
    double windowCenter = 0;
    double windowWidth = 0;
};
