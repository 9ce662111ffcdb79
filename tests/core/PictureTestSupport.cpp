/*
 * Wraps the codec's wide-path file calls for tests that hold UTF-8 paths, turning a CPictureError
 * on reading into an empty picture.
 */
#include "PictureTestSupport.h"

#include "imaging/PictureWriter.h"
#include "picture/PictureCodec.h"
#include "util/Utf8.h"

CPicture LoadPicture(const std::string& path) {
    try {
        return ReadPictureFile(Utf8ToWide(path));
    } catch (const CPictureError&) {
        return CPicture();
    }
}

bool SavePicture(const CPicture& picture, const std::string& path) {
    return WritePictureFile(picture, Utf8ToWide(path));
}
