/*
 * Keeps the document's selected annotations as shared pointers and changes them through
 * flag-driven select, clear and delete operations. It tells the document's observers only when a
 * notify bit is set. The delete command removes the items from the current image before emptying
 * the selection.
 */
#include "view/Selection.h"

#include "imaging/ImageObject.h"
#include "model/Observer.h"
#include "view/SelectionHost.h"

CSelection::CSelection(ISelectionHost* document) : document(document) {}

ITrackObject* CSelection::GetTrackObject() const {
    // The front item is the first one selected, the one the select tool drags.
    return items.empty() ? nullptr : items.front().get();
}

void CSelection::Select(const std::shared_ptr<CAnnotationObject>& annotation, unsigned flags) {
    // Empty pointers are never stored: every item must be drawable and draggable.
    if (flags & SELECT_REPLACE) {
        items.Clear();
        if (annotation)
            items.Add(annotation);
    }
    if ((flags & SELECT_ADD) && annotation)
        items.Add(annotation);
    if ((flags & SELECT_REMOVE) && annotation)
        items.Remove(annotation);
    NotifyIfAsked(flags);
}

void CSelection::Clear(unsigned flags) {
    items.Clear();
    NotifyIfAsked(flags);
}

void CSelection::Draw(std::shared_ptr<CGraphics> graphics) {
    for (auto& item : items)
        item->DrawHandles(graphics);
}

bool CSelection::OnCommand(unsigned id) {
    if (id != ID_DELETE_SELECTED)
        return false;
    DeleteSelected();
    return true;
}

bool CSelection::OnUpdateCommand(unsigned id, bool& enabled) const {
    if (id != ID_DELETE_SELECTED)
        return false;
    enabled = CanDeleteSelected();
    return true;
}

void CSelection::DeleteSelected() {
    CBaseObject* current = document ? document->GetCurrentObject() : nullptr;
    if (current && current->IsImage()) {
        auto* image = static_cast<CImageObject*>(current);
        // An item the image did not hold, or one that points at another image, keeps its image
        // link.
        for (const auto& item : items) {
            // A removed annotation must not measure through an image it no longer belongs to.
            if (image->RemoveAnnotation(item) && item->GetImage() == image)
                item->SetImage(nullptr);
        }
    }
    // The selection is emptied and announced even without a host, or when the current object is
    // not an image.
    Clear(SELECT_NOTIFY);
}

void CSelection::NotifyIfAsked(unsigned flags) {
    // Any of the top four bits makes flags exceed 0x0FFFFFFF; SELECT_REPLACE alone (4) returns
    // here without telling anyone.
    if (flags <= 0x0FFFFFFF || !document)
        return;
    if (ISObserver* subject = document->GetSubject())
        subject->Notify(nullptr, NOTIFY_CURRENT, this);
}
