#pragma once

class CBaseObject;
class ISObserver;

// What a selection needs of its document: the object on show, and the observer list through which
// selection changes are announced.
class ISelectionHost {
public:
    virtual ~ISelectionHost() = default;
    // The document's current object (any kind), or null.
    virtual CBaseObject* GetCurrentObject() const = 0;
    // The document's subject; null when nobody is to be told.
    virtual ISObserver* GetSubject() = 0;
};
