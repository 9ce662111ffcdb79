/*
 * Tracks images in a list from least to most recently shown. Shown moves the images now on screen
 * to the back, then walks from the front releasing renderings until the summed estimates fit the
 * budget. It skips images on screen or kept in memory.
 */
#include "imaging/ImageCache.h"

#include <algorithm>
#include <unistd.h>

#include "imaging/DCMImageObject.h"

size_t CImageCache::DefaultBudget() {
    const size_t gigabyte = size_t(1) << 30;
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0)
        return gigabyte;
    // Dividing the page count first keeps the product small; 8 GB of memory gives a 2 GB quarter,
    // capped to 1 GB, while 2 GB gives 512 MB.
    return std::min(gigabyte, static_cast<size_t>(pages) / 4 * static_cast<size_t>(pageSize));
}

size_t CImageCache::GetHeldBytes() const {
    size_t total = 0;
    for (const CDCMImageObject* image : order)
        total += image->GetMemoryEstimate();
    return total;
}

void CImageCache::Shown(const std::vector<CDCMImageObject*>& shown) {
    for (CDCMImageObject* image : shown) {
        if (!image)
            continue;
        order.remove(image);
        order.push_back(image);
    }
    size_t held = GetHeldBytes();
    for (auto it = order.begin(); it != order.end() && held > budget;) {
        CDCMImageObject* image = *it;
        const bool onScreen = std::find(shown.begin(), shown.end(), image) != shown.end();
        if (onScreen || image->IsKeptInMemory()) {
            ++it;
            continue;
        }
        held -= std::min(held, image->GetMemoryEstimate());
        image->ReleaseRendering();
        it = order.erase(it);
    }
    // Images that hold nothing (never loaded, or released elsewhere) are not tracked.
    order.remove_if([](const CDCMImageObject* image) { return image->GetMemoryEstimate() == 0; });
}
