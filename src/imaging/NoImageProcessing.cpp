// The image processing of a program built without OpenCV: none (see ImageProcessing.h).
#include "imaging/ImageProcessing.h"

const CImageProcessing* GetImageProcessing() {
    return nullptr;
}
