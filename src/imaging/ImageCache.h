#pragma once

#include <cstddef>
#include <list>
#include <vector>

class CDCMImageObject;

// Keeps the renderings of the images a document has shown within a memory budget: when the images
// it tracks hold more than the budget, those shown least recently are released first (they load
// again when next shown). Images on screen and images whose release would lose what the user did
// (edits, annotations) are never released. The images are the caller's; Clear before they go.
class CImageCache {
public:
    explicit CImageCache(size_t budgetBytes = DefaultBudget()) : budget(budgetBytes) {}

    // The lower of 1 GB and a quarter of the physical memory.
    static size_t DefaultBudget();

    void SetBudget(size_t bytes) { budget = bytes; }
    size_t GetBudget() const { return budget; }

    // `shown` are on screen now: they become the most recently shown, in the order given, and the
    // least recently shown of the others are released until the tracked images fit the budget.
    void Shown(const std::vector<CDCMImageObject*>& shown);
    // Forgets every image, releasing none.
    void Clear() { order.clear(); }
    // The tracked images, least recently shown first (released ones are no longer tracked).
    std::vector<CDCMImageObject*> GetImages() const { return {order.begin(), order.end()}; }
    // What the tracked images hold now, in bytes.
    size_t GetHeldBytes() const;

private:
    size_t budget;
    std::list<CDCMImageObject*> order; // least recently shown first
};
