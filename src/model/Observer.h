#pragma once

#include <cstddef>
#include <map>

// What changed, sent by a subject to its observers.
enum NotifyCode : unsigned {
    NOTIFY_WINDOWLEVEL = 256,
    NOTIFY_IMAGE = 257,
    NOTIFY_CURRENT = 258,
    NOTIFY_ANNOTATIONS = 259,
    NOTIFY_ANNOTATION_EDIT = 260,
    NOTIFY_LAYOUT = 261, // the grid of viewports, the active one or maximizing changed
    NOTIFY_LOADED = 512,
};

class ISObserver;

// The listening side of the observer pair.
class IObserver {
public:
    virtual ~IObserver() = default;
    virtual void Update(IObserver* sender, unsigned code, void* param) = 0;
    virtual void SetSubject(ISObserver* subject) = 0;
    virtual unsigned GetId() const = 0;
    virtual void SetId(unsigned id) = 0;
    virtual void DetachFromSubject() = 0;
};

// Everything of IObserver but Update; used as an extra base class of views and panes.
class CObserver : public IObserver {
public:
    void SetSubject(ISObserver* value) override { subject = value; }
    unsigned GetId() const override { return id; }
    void SetId(unsigned value) override { id = value; }
    void DetachFromSubject() override;
    ISObserver* GetSubject() const { return subject; }

private:
    unsigned id = static_cast<unsigned>(-1);
    ISObserver* subject = nullptr;
};

// The notifying side of the observer pair.
class ISObserver {
public:
    virtual ~ISObserver() = default;
    virtual void Attach(IObserver* observer) = 0;
    virtual void Detach(IObserver* observer) = 0;
    virtual void Notify(IObserver* sender, unsigned code, void* param) = 0;
    virtual void DetachAll() = 0;
};

// Keeps its observers by id, so they are told in the order they were attached; never owns them.
class CSObserver : public ISObserver {
public:
    void Attach(IObserver* observer) override;
    void Detach(IObserver* observer) override;
    // Tells every observer but the sender itself.
    void Notify(IObserver* sender, unsigned code, void* param) override;
    void DetachAll() override;
    size_t GetObserverCount() const { return observers.size(); }

private:
    unsigned lastId = 0;
    std::map<unsigned, IObserver*> observers;
};
