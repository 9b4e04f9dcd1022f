#pragma once
// The full-resolution tiles a union bitmap holds pinned for row access, in the order of their
// last use. The union releases the oldest ones so that at most capacity + 1 stay pinned.

#include <cstdint>
#include <list>
#include <vector>

class CVActiveList {
public:
    // Sizes the list for a grid of tiles: capacity columns x 4 + 4, every tile inactive. A list
    // already in use forgets its entries, so no entry outlives the state it stood for.
    void Init(int columns, int rows);

    // Indices outside the grid are never active.
    bool IsActive(int index) const;
    // True when the tile became active; an active tile only becomes the newest (false).
    bool Activate(int index);
    // While more than `keep` tiles are active (-1: the capacity), deactivates and returns the
    // oldest; otherwise -1.
    int TakeOldest(int keep);

    int Capacity() const { return capacity_; }
    int Count() const { return static_cast<int>(order_.size()); }

private:
    std::int32_t columns_ = 0;
    std::int32_t rows_ = 0;
    std::int32_t capacity_ = 0;
    std::vector<std::int32_t> states_;
    std::list<int> order_;                        // oldest first
    std::vector<std::list<int>::iterator> where_; // each active tile's entry in `order_`
};
