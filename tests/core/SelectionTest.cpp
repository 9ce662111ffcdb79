/*
 * Tests CSelection against a fake host that supplies the current image and an observer list. Each
 * test selects annotations through Select with flag combinations, then checks the items in order,
 * the track object and the NOTIFY_CURRENT updates that reach the recording observer. Deletion is
 * run through the command handlers and through DeleteSelected, with and without a current image,
 * and drawing is checked through recorded handle calls.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "AnnotationTestSupport.h"
#include "annotation/MDistanceObject.h"
#include "annotation/MRectObject.h"
#include "imaging/CommonImageObject.h"
#include "model/Observer.h"
#include "view/Selection.h"
#include "view/SelectionHost.h"

namespace {

// The document's side: its current object and its observer list.
class CFakeDocument : public ISelectionHost {
public:
    // Read by the selection when deleting; while it is null, no annotation is removed from any
    // image.
    CBaseObject* GetCurrentObject() const override { return current; }
    ISObserver* GetSubject() override { return &subject; }

    CBaseObject* current = nullptr;
    CSObserver subject;
};

// Keeps every update in arrival order, so a test can check both how many notifications came and
// what they carried.
class CRecordingObserver : public CObserver {
public:
    void Update(IObserver*, unsigned code, void* param) override {
        codes.push_back(code);
        params.push_back(param);
    }
    std::vector<unsigned> codes;
    std::vector<void*> params;
};

// The rectangle spans x 0 to `right` and y 0 to 10, so Rect(10) and Rect(20) both cover (5, 5) but
// only Rect(20) covers (15, 5).
std::shared_ptr<CAnnotationObject> Rect(float right) {
    auto rect = std::make_shared<CMRectObject>();
    rect->SetBounds(0, 0, right, 10);
    return rect;
}

class Selection : public ::testing::Test {
protected:
    // Attached before any test body runs, so the observer sees every notification the selection
    // sends through the document's subject.
    void SetUp() override { document.subject.Attach(&observer); }

    CFakeDocument document;
    CRecordingObserver observer;
    // Declared after document, so the host it points to is built first and is destroyed after it.
    CSelection selection{&document};
};

} // namespace

TEST_F(Selection, SelectChangesItemsByFlag) {
    auto a = Rect(10), b = Rect(20);
    // One Select call and what must follow it: the items in order, and whether exactly one
    // notification came. The track object must be the first item, or null once the selection is
    // empty.
    struct Step {
        std::shared_ptr<CAnnotationObject> annotation;
        unsigned flags;
        std::vector<CAnnotationObject*> items;
        bool notified;
    } steps[] = {
        {a, CSelection::SELECT_REPLACE, {a.get()}, false},
        {b, CSelection::SELECT_ADD | CSelection::SELECT_NOTIFY, {a.get(), b.get()}, true},
        {a, CSelection::SELECT_ADD, {a.get(), b.get(), a.get()}, false},       // appended again
        {a, CSelection::SELECT_REMOVE | 0x10000000, {b.get(), a.get()}, true}, // first by identity
        {b, 0xF0000004, {b.get()}, true},
        {nullptr, CSelection::SELECT_ADD, {b.get()}, false}, // nothing empty is stored
        {nullptr, 0xF0000004, {}, true},                     // replace with nothing only clears
    };
    // All steps act on the same selection, so each starts from the items the previous step left;
    // the observer is emptied so only this step's notifications count.
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
        const auto& step = steps[i];
        observer.codes.clear();
        observer.params.clear();
        selection.Select(step.annotation, step.flags);
        ASSERT_EQ(selection.GetItems().size(), step.items.size()) << i;
        for (size_t k = 0; k < step.items.size(); ++k)
            EXPECT_EQ(selection.GetItems()[k].get(), step.items[k]) << i;
        if (step.notified) {
            ASSERT_EQ(observer.codes.size(), 1u) << i;
            EXPECT_EQ(observer.codes[0], static_cast<unsigned>(NOTIFY_CURRENT));
            EXPECT_EQ(observer.params[0], &selection);
        } else {
            EXPECT_TRUE(observer.codes.empty()) << i;
        }
        ITrackObject* expected = step.items.empty() ? nullptr : step.items[0];
        EXPECT_EQ(selection.GetTrackObject(), expected) << i;
    }
}

TEST_F(Selection, ClearNotifiesOnlyWhenAsked) {
    selection.Select(Rect(10), CSelection::SELECT_REPLACE);
    // Clear(0) empties the selection silently; only the SELECT_NOTIFY flag makes it send an
    // update.
    selection.Clear(0);
    EXPECT_TRUE(selection.IsEmpty());
    EXPECT_TRUE(observer.codes.empty());
    selection.Clear(CSelection::SELECT_NOTIFY);
    EXPECT_EQ(observer.codes.size(), 1u);
}

TEST_F(Selection, DeleteRemovesTheItemsFromTheCurrentImage) {
    CCommonImageObject image;
    auto kept = Rect(10), removed = Rect(20);
    image.AddAnnotation(kept);
    image.AddAnnotation(removed);
    document.current = &image;
    selection.Select(removed, 0xF0000004);

    bool enabled = false;
    // The update handler claims the command and enables it because an item is selected.
    ASSERT_TRUE(selection.OnUpdateCommand(ID_DELETE_SELECTED, enabled));
    EXPECT_TRUE(enabled);
    // Emptied so that only the deletion's own notification is counted.
    observer.codes.clear();
    ASSERT_TRUE(selection.OnCommand(ID_DELETE_SELECTED));
    ASSERT_EQ(image.GetAnnotations().size(), 1u);
    EXPECT_EQ(image.GetAnnotations()[0], kept);
    EXPECT_TRUE(selection.IsEmpty());
    EXPECT_EQ(observer.codes, std::vector<unsigned>{NOTIFY_CURRENT});
    // Deleting detaches the annotation from its image, while the kept one still points to it.
    EXPECT_EQ(removed->GetImage(), nullptr);
    EXPECT_EQ(kept->GetImage(), &image);
    // The removed one is no longer hit.
    EXPECT_EQ(image.FindAnnotationAt(15, 5), nullptr);
    EXPECT_EQ(image.FindAnnotationAt(5, 5), kept);

    // With the selection now empty, the command is still claimed but disabled.
    ASSERT_TRUE(selection.OnUpdateCommand(ID_DELETE_SELECTED, enabled));
    EXPECT_FALSE(enabled);
}

TEST_F(Selection, DeleteWithoutAnImageOnlyClears) {
    CCommonImageObject image;
    auto rect = Rect(10);
    image.AddAnnotation(rect);
    selection.Select(rect, CSelection::SELECT_REPLACE);
    document.current = nullptr;
    // With no current object, the image is left alone, yet the selection is still emptied and one
    // notification is sent.
    selection.DeleteSelected();
    EXPECT_TRUE(selection.IsEmpty());
    EXPECT_EQ(image.GetAnnotations().size(), 1u);
    EXPECT_EQ(observer.codes.size(), 1u);

    // An item that the image no longer holds is simply not found.
    document.current = &image;
    image.DeleteAllAnnotations();
    selection.Select(rect, CSelection::SELECT_REPLACE);
    selection.DeleteSelected();
    EXPECT_TRUE(selection.IsEmpty());
}

TEST_F(Selection, OtherCommandsAreNotTheSelections) {
    bool enabled = true;
    // The selection declines a command it does not handle in both handlers, and `enabled` keeps
    // its earlier value.
    EXPECT_FALSE(selection.OnCommand(40043));
    EXPECT_FALSE(selection.OnUpdateCommand(40043, enabled));
    EXPECT_TRUE(enabled);
}

TEST_F(Selection, DrawsTheHandlesOfEveryItem) {
    auto recording = MakeRecordingGraphics();
    auto line = std::make_shared<CMDistanceObject>();
    line->SetBounds(1, 2, 3, 4);
    selection.Select(Rect(10), CSelection::SELECT_REPLACE);
    selection.Select(line, CSelection::SELECT_ADD);
    selection.Draw(recording.graphics);
    // One recorded call per item, in selection order: eight handles for the rectangle, two for the
    // line. The line's second handle is expected at (4, 6), which is 1+3 and 2+4 of its SetBounds
    // arguments.
    ASSERT_EQ(recording.calls->size(), 2u);
    EXPECT_EQ((*recording.calls)[0].handles.size(), 8u);
    ASSERT_EQ((*recording.calls)[1].handles.size(), 2u);
    EXPECT_FLOAT_EQ((*recording.calls)[1].handles[1].x, 4);
    EXPECT_FLOAT_EQ((*recording.calls)[1].handles[1].y, 6);
}

TEST_F(Selection, WorksWithoutADocument) {
    // Built with no host: selecting and deleting still update the track object, with no document
    // to notify and no image to edit.
    CSelection alone;
    alone.Select(Rect(10), 0xF0000004);
    EXPECT_NE(alone.GetTrackObject(), nullptr);
    alone.DeleteSelected();
    EXPECT_EQ(alone.GetTrackObject(), nullptr);
}
