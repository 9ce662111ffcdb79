/*
 * Keeps the chosen layout shape as its name under one settings key and reads it back through
 * ShapeOfName.
 */
#include "layout/LayoutSetting.h"

#include "app/VLSetting.h"

namespace {
const wchar_t kViewLayout[] = L"view_layout";
}

LayoutShape GetDefaultLayoutShape() {
    auto settings = GetSettings();
    auto store = settings ? settings->GetStore() : nullptr;
    // A missing settings object, a missing store and an unknown stored name all give Single.
    return store ? ShapeOfName(store->ReadString(kViewLayout, NameOf(LayoutShape::Single)))
                 : LayoutShape::Single;
}

void RememberLayoutShape(LayoutShape shape) {
    auto settings = GetSettings();
    if (auto store = settings ? settings->GetStore() : nullptr)
        store->WriteString(kViewLayout, NameOf(shape));
}
