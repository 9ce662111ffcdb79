/*
 * Supplies the base object's constructor, its bounds setter and orientation defaults that change
 * nothing and return false.
 */
#include "model/BaseObject.h"

CBaseObject::CBaseObject(int kind, int tag, std::wstring name)
    : tag(tag), name(std::move(name)), kind(kind) {}

bool CBaseObject::Flip(bool) {
    return false;
}

bool CBaseObject::Rotate90(bool) {
    return false;
}

bool CBaseObject::RestoreOrientation() {
    return false;
}

void CBaseObject::SetBounds(float x, float y, float width, float height) {
    bounds.left = x;
    bounds.top = y;
    // For example, x 5 with width 10 gives right 15.
    bounds.right = x + width;
    bounds.bottom = y + height;
}
