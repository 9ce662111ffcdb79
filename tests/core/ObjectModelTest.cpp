/*
 * Exercises the model layer through a minimal node: bounds on CBaseObject, the TCollection of
 * shared pointers with its forward and backward iterators and identity-based removal, and the
 * attach, notify and detach steps between CSObserver and its observers. WalkForward and
 * WalkBackward turn a collection into the id sequence its iterator yields, then release the
 * iterator, as each test that creates one by hand also does. CRecorder appends its letter to a
 * shared log on each Update, so the log shows which observers were notified and in what order.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "model/BaseObject.h"
#include "model/Collection.h"
#include "model/Observer.h"

namespace {

// Only adds an id so that order and identity can be read back; Draw does nothing.
class CNode : public CBaseObject {
public:
    explicit CNode(int id = 0) : CBaseObject(KIND_SERIES, 0, L""), id(id) {}
    void Draw(std::shared_ptr<CGraphics>) override {}
    int id;
};
using NodePtr = std::shared_ptr<CNode>;
using NodeList = TCollection<NodePtr>;

std::vector<int> WalkForward(NodeList& list) {
    std::vector<int> ids;
    // The collection hands out iterators as raw pointers, and they are given back with Release
    // rather than deleted.
    auto* it = list.CreateForwardIterator();
    for (; !it->IsDone(); it->Next())
        ids.push_back(it->CurrentItem()->id);
    it->Release();
    return ids;
}

std::vector<int> WalkBackward(NodeList& list) {
    std::vector<int> ids;
    auto* it = list.CreateBackwardIterator();
    for (; !it->IsDone(); it->Next())
        ids.push_back(it->CurrentItem()->id);
    it->Release();
    return ids;
}

class CRecorder : public CObserver {
public:
    CRecorder(char name, std::vector<char>* log) : name(name), log(log) {}
    // The sender argument is ignored; only the order of calls and the last code are kept.
    void Update(IObserver*, unsigned code, void*) override {
        log->push_back(name);
        lastCode = code;
    }
    char name;
    // The test owns the log, and several recorders share it so their interleaving is visible.
    std::vector<char>* log;
    unsigned lastCode = 0;
};

} // namespace

TEST(BaseObject, BoundsAreNotNormalised) {
    CNode node;
    EXPECT_EQ(node.GetBounds().right, 0.0f);
    // The last two arguments are added to left and top, so right = 10 + (-4) = 6 and bottom = 20 +
    // 5 = 25, and the negative width is kept as given.
    node.SetBounds(10, 20, -4, 5);
    EXPECT_FLOAT_EQ(node.GetBounds().left, 10);
    EXPECT_FLOAT_EQ(node.GetBounds().right, 6);
    EXPECT_FLOAT_EQ(node.GetBounds().bottom, 25);
    // A plain node supports no orientation change, so all three calls report false.
    EXPECT_FALSE(node.Flip(true));
    EXPECT_FALSE(node.Rotate90(false));
    EXPECT_FALSE(node.RestoreOrientation());
}

TEST(Collection, EmptyCollectionAndOutOfRange) {
    NodeList list;
    EXPECT_EQ(list.GetAt(0), nullptr);
    EXPECT_TRUE(WalkForward(list).empty());
    auto* back = list.CreateBackwardIterator();
    EXPECT_TRUE(back->IsDone());
    // The argument selects a different end test, which here disagrees with the plain one.
    EXPECT_FALSE(back->IsDone(true)); // position -1, count 0
    EXPECT_EQ(back->CurrentItem(), nullptr);
    back->Release();
    list.Add(std::make_shared<CNode>(1));
    // An index equal to the count is out of range and yields null instead of failing.
    EXPECT_EQ(list.GetAt(1), nullptr);
    EXPECT_EQ(list.GetAt(0)->id, 1);
}

TEST(Collection, IteratorsWalkBothWaysAndStopAtTheEnds) {
    NodeList list;
    for (int i = 1; i <= 3; ++i)
        list.Add(std::make_shared<CNode>(i));
    EXPECT_EQ(WalkForward(list), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(WalkBackward(list), (std::vector<int>{3, 2, 1}));

    auto* fwd = list.CreateForwardIterator();
    // Five steps over three items check that the forward iterator stops moving once it reaches the
    // end.
    for (int i = 0; i < 5; ++i)
        fwd->Next();
    EXPECT_TRUE(fwd->IsDone());
    fwd->Prev(); // the forward iterator stayed at the end, so one step back is the last element
    EXPECT_EQ(fwd->CurrentItem()->id, 3);
    fwd->Release();

    auto* bwd = list.CreateBackwardIterator();
    for (int i = 0; i < 5; ++i)
        bwd->Next();
    EXPECT_FALSE(bwd->IsDone()); // went below -1: callers must stop at IsDone
    EXPECT_EQ(bwd->CurrentItem(), nullptr);
    // First puts a backward iterator back on the last element, id 3.
    bwd->First();
    EXPECT_EQ(bwd->CurrentItem()->id, 3);
    bwd->Release();
}

TEST(Collection, RemoveTakesFirstOccurrenceByIdentity) {
    NodeList list;
    auto a = std::make_shared<CNode>(1);
    auto b = std::make_shared<CNode>(2);
    list.Add(a);
    list.Add(b);
    list.Add(a);
    EXPECT_FALSE(list.Remove(std::make_shared<CNode>(1))); // equal but distinct
    // Only the first of a's two entries goes, leaving b then a, hence {2, 1}.
    EXPECT_TRUE(list.Remove(a));
    EXPECT_EQ(WalkForward(list), (std::vector<int>{2, 1}));
    // The local a holds one reference and the entry left in the list holds the other.
    EXPECT_EQ(a.use_count(), 2); // one reference left in the list
    list.Clear();
    // Clear drops the list's last reference, leaving only the local one.
    EXPECT_EQ(a.use_count(), 1);
}

TEST(Observer, NotifiesInAttachOrderAndSkipsTheSender) {
    std::vector<char> log;
    CRecorder a('A', &log), b('B', &log), c('C', &log);
    CSObserver subject;
    subject.Attach(&a);
    subject.Attach(&b);
    subject.Attach(&c);
    // Attaching null is ignored, so the count stays at three.
    subject.Attach(nullptr);
    EXPECT_EQ(subject.GetObserverCount(), 3u);

    subject.Notify(nullptr, NOTIFY_IMAGE, nullptr);
    EXPECT_EQ(log, (std::vector<char>{'A', 'B', 'C'}));
    EXPECT_EQ(c.lastCode, NOTIFY_IMAGE);

    log.clear();
    // An attached sender is skipped, so b does not hear its own notification.
    subject.Notify(&b, NOTIFY_CURRENT, nullptr);
    EXPECT_EQ(log, (std::vector<char>{'A', 'C'}));

    log.clear();
    // Detaching and attaching again moves b to the end of the notification order.
    subject.Detach(&b);
    subject.Attach(&b);
    subject.Notify(nullptr, NOTIFY_LOADED, nullptr);
    EXPECT_EQ(log, (std::vector<char>{'A', 'C', 'B'}));
}

TEST(Observer, DetachRulesAndUnattachedSender) {
    std::vector<char> log;
    CRecorder a('A', &log), stranger('S', &log);
    CSObserver subject;
    subject.Detach(&stranger); // never attached: nothing happens
    subject.Attach(&a);
    // A sender that was never attached leaves nobody out.
    subject.Notify(&stranger, NOTIFY_WINDOWLEVEL, nullptr);
    EXPECT_EQ(log, (std::vector<char>{'A'}));

    // The observer reaches its subject through the pointer it recorded when attached.
    a.DetachFromSubject();
    EXPECT_EQ(subject.GetObserverCount(), 0u);
    EXPECT_EQ(a.GetSubject(), &subject); // Detach leaves the subject pointer
    a.DetachFromSubject();               // harmless a second time

    subject.Attach(&a);
    // DetachAll, unlike Detach, also clears each observer's subject pointer.
    subject.DetachAll();
    EXPECT_EQ(a.GetSubject(), nullptr);
    EXPECT_EQ(subject.GetObserverCount(), 0u);
}
