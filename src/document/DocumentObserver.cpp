/*
 * Ties a pane to one document's subject and forgets the document whenever that subject goes.
 * Dropping the subject through SetSubject(nullptr) clears the pointer and runs OnDocumentGone, and
 * GetDocument reports null once no subject is set.
 */
#include "document/DocumentObserver.h"

#include "document/VelmoraDoc.h"

void CDocumentObserver::AttachDocument(CVelmoraDoc* value) {
    // Leaving the old document goes through the overriding SetSubject(nullptr), so OnDocumentGone
    // runs for it before the new pointer is stored.
    if (GetSubject()) {
        DetachFromSubject();
        SetSubject(nullptr);
    }
    document = value;
    if (document)
        document->GetSubject()->Attach(this);
}

CVelmoraDoc* CDocumentObserver::GetDocument() const {
    return GetSubject() ? document : nullptr;
}

void CDocumentObserver::SetSubject(ISObserver* subject) {
    CObserver::SetSubject(subject);
    if (subject)
        return;
    document = nullptr;
    OnDocumentGone();
}
