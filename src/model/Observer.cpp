/*
 * Implements the observer pair. The subject gives each attached observer a rising id and a pointer
 * to itself, keeps it in a map keyed by that id, and delivers notifications in id order, skipping
 * the sender.
 */
#include "model/Observer.h"

#include <vector>

void CObserver::DetachFromSubject() {
    if (subject)
        subject->Detach(this);
}

void CSObserver::Attach(IObserver* observer) {
    if (!observer)
        return;
    // Ids count up from 1 and are not reused, so the map's order is the attach order.
    ++lastId;
    observer->SetId(lastId);
    observer->SetSubject(this);
    observers[lastId] = observer;
}

void CSObserver::Detach(IObserver* observer) {
    if (!observer)
        return;
    observers.erase(observer->GetId());
}

void CSObserver::Notify(IObserver* sender, unsigned code, void* param) {
    // Walk a snapshot so that an observer detaching during delivery cannot invalidate the loop;
    // one detached meanwhile is not told.
    std::vector<unsigned> ids;
    ids.reserve(observers.size());
    for (const auto& entry : observers)
        ids.push_back(entry.first);
    for (unsigned id : ids) {
        auto found = observers.find(id);
        if (found == observers.end())
            continue;
        if (sender == nullptr || sender->GetId() != id)
            found->second->Update(sender, code, param);
    }
}

void CSObserver::DetachAll() {
    for (auto it = observers.begin(); it != observers.end();) {
        // Each observer forgets its subject, so a later DetachFromSubject on it does nothing.
        it->second->SetSubject(nullptr);
        it = observers.erase(it);
    }
}
