/*
 * Tracks which tiles are active in least-recently-used order: `states_` flags each tile, `order_`
 * lists active indices oldest first, and `where_` keeps each active tile's list position, so
 * Activate can move a tile to the back and TakeOldest can drop the front without searching.
 */
#include "imaging/Cvactivelist.h"

void CVActiveList::Init(int columns, int rows) {
    columns_ = columns > 0 ? columns : 0;
    rows_ = rows > 0 ? rows : 0;
    // For 10 columns the capacity is 10 × 4 + 4 = 44.
    capacity_ = columns_ * 4 + 4;
    const auto tiles = static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_);
    states_.assign(tiles, 0);
    order_.clear();
    where_.assign(tiles, order_.end());
}

bool CVActiveList::IsActive(int index) const {
    return index >= 0 && static_cast<std::size_t>(index) < states_.size() && states_[index] == 1;
}

bool CVActiveList::Activate(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= states_.size()) {
        return false;
    }
    if (states_[index] == 1) {
        order_.splice(order_.end(), order_, where_[index]);
        return false;
    }
    states_[index] = 1;
    where_[index] = order_.insert(order_.end(), index);
    return true;
}

int CVActiveList::TakeOldest(int keep) {
    if (keep == -1) {
        keep = capacity_;
    }
    if (order_.empty() || static_cast<long long>(order_.size()) <= keep) {
        return -1;
    }
    const int index = order_.front();
    order_.pop_front();
    states_[index] = 0;
    where_[index] = order_.end();
    return index;
}
