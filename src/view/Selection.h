#pragma once

#include <memory>

#include "annotation/AnnotationObject.h"
#include "document/CommandIds.h"
#include "model/Collection.h"

class CGraphics;
class ISelectionHost;

// The annotations the user has picked in a document, in the order of selection. It shares them
// with the image that holds them; the select tool drags the first one.
class CSelection {
public:
    // Low bits of Select's flags.
    static constexpr unsigned SELECT_ADD = 1;
    static constexpr unsigned SELECT_REPLACE = 4;
    static constexpr unsigned SELECT_REMOVE = 8;
    // Any of the top four bits: tell the document's observers (NOTIFY_CURRENT, the selection as
    // parameter).
    static constexpr unsigned SELECT_NOTIFY = 0xF0000000;

    // The host is not owned and may be null (then nothing is notified or deleted from an image).
    explicit CSelection(ISelectionHost* document = nullptr);
    virtual ~CSelection() = default;
    CSelection(const CSelection&) = delete;
    CSelection& operator=(const CSelection&) = delete;

    // The first item as a drag target, or null when nothing is selected.
    virtual ITrackObject* GetTrackObject() const;

    // Replace clears and then appends the annotation (an empty one only clears), add appends it
    // (again, when it is already there), remove drops it by identity.
    void Select(const std::shared_ptr<CAnnotationObject>& annotation, unsigned flags);
    void Clear(unsigned flags);
    // Every item's handles, first to last.
    void Draw(std::shared_ptr<CGraphics> graphics);

    // Command routing: false when the command is not the selection's. OnCommand executes it,
    // OnUpdateCommand reports whether it is enabled.
    bool OnCommand(unsigned id);
    bool OnUpdateCommand(unsigned id, bool& enabled) const;
    // The delete command: removes every item from the current image (when the current object is
    // an image), then empties the selection with notification.
    void DeleteSelected();
    bool CanDeleteSelected() const { return !items.empty(); }

    const TCollection<std::shared_ptr<CAnnotationObject>>& GetItems() const { return items; }
    bool IsEmpty() const { return items.empty(); }

private:
    void NotifyIfAsked(unsigned flags);

    ISelectionHost* document;
    TCollection<std::shared_ptr<CAnnotationObject>> items;
};
