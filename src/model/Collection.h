#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

template <class TColl> class TOIFIterator;
template <class TColl> class TOIBIterator;

// An ordered, owning array of shared pointers to model objects. It is a std::vector, so append,
// clear, size and indexed access are the vector's own.
template <class T> class TCollection : public std::vector<T> {
public:
    virtual ~TCollection() = default;

    // A new shared pointer to element `index`; empty when the index is out of range.
    virtual T GetAt(size_t index) const { return index < this->size() ? (*this)[index] : T(); }

    // Removes the first element pointing to the same object as `item` (pointer identity).
    virtual bool Remove(T item) {
        for (auto it = this->begin(); it != this->end(); ++it) {
            if (it->get() == item.get()) {
                this->erase(it);
                return true;
            }
        }
        return false;
    }

    // Heap iterators; the caller releases them with Release().
    virtual TOIFIterator<TCollection<T>>* CreateForwardIterator() {
        return new TOIFIterator<TCollection<T>>(this);
    }
    virtual TOIBIterator<TCollection<T>>* CreateBackwardIterator() {
        return new TOIBIterator<TCollection<T>>(this);
    }

    void Add(T item) { this->push_back(std::move(item)); }
    void Clear() { this->clear(); }
    size_t GetCount() const { return this->size(); }
};

// Abstract iterator over a TCollection. The collection must outlive the iterator and must not be
// changed while it walks: the position is a plain index.
template <class TColl> class TOIIterator {
public:
    using Item = typename TColl::value_type;

    explicit TOIIterator(TColl* collection) : collection(collection) {}
    virtual ~TOIIterator() = default;

    virtual void Release() { delete this; }
    virtual bool IsDone(bool atOppositeEnd = false) const = 0;
    virtual void Next() = 0;
    virtual void Prev() = 0;
    virtual void First() = 0;
    virtual Item CurrentItem() const {
        return position < 0 ? Item() : collection->GetAt(static_cast<size_t>(position));
    }

protected:
    int64_t Count() const { return static_cast<int64_t>(collection->GetCount()); }

    TColl* collection;
    int64_t position = 0;
};

template <class TColl> class TOIFIterator : public TOIIterator<TColl> {
public:
    explicit TOIFIterator(TColl* collection) : TOIIterator<TColl>(collection) { First(); }

    bool IsDone(bool atOppositeEnd = false) const override {
        return atOppositeEnd ? this->position == -1 : this->position == this->Count();
    }
    void Next() override {
        if (this->position != this->Count())
            ++this->position;
    }
    void Prev() override { --this->position; }
    void First() override { this->position = 0; }
};

template <class TColl> class TOIBIterator : public TOIIterator<TColl> {
public:
    explicit TOIBIterator(TColl* collection) : TOIIterator<TColl>(collection) { First(); }

    bool IsDone(bool atOppositeEnd = false) const override {
        return atOppositeEnd ? this->position == this->Count() : this->position == -1;
    }
    void Next() override { --this->position; }
    void Prev() override {
        if (this->position != this->Count())
            ++this->position;
    }
    void First() override { this->position = this->Count() - 1; }
};
