/*
 * Copies a core picture's pixel bytes in one block into a new wxImage of its size; a picture that
 * is not ok, or an image that cannot be created, gives an invalid image.
 */
#include "view/WxPicture.h"

#include <cstring>

#include "picture/Picture.h"

wxImage ToWxImage(const CPicture& picture) {
    if (!picture.IsOk())
        return wxImage();
    wxImage image(picture.GetWidth(), picture.GetHeight(), false);
    if (image.IsOk())
        std::memcpy(image.GetData(), picture.GetData(),
                    picture.GetRowBytes() * static_cast<size_t>(picture.GetHeight()));
    return image;
}
