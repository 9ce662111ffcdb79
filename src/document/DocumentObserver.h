#pragma once

#include "model/Observer.h"

class CVelmoraDoc;

// An observer of one document (a pane of its window). The document detaches its observers when it
// goes; the pane then forgets it, so nothing keeps pointing into its tree.
class CDocumentObserver : public CObserver {
public:
    // Listens to `document` from now on (null: to none).
    void AttachDocument(CVelmoraDoc* document);
    // The attached document; null when there is none or it has gone.
    CVelmoraDoc* GetDocument() const;
    void SetSubject(ISObserver* subject) override;

protected:
    // After the document has gone and been forgotten: drop whatever was built from its tree.
    virtual void OnDocumentGone() {}

    CVelmoraDoc* document = nullptr;
};
