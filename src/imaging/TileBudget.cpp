/*
 * Keeps one process-wide budget in a function-local State: a doubly linked list of tile nodes from
 * least to most recently used, and a running byte total. Admit and Touch put a node at the newest
 * end, and Release takes it out and subtracts its bytes. MakeRoom asks owners from the oldest end
 * to evict. The total falls only through Release, so an owner that evicts must release its node
 * for MakeRoom to stop. The limit is read once, lazily, unless SetLimit has set it first.
 */
#include "imaging/TileBudget.h"

#include <cstdlib>
#include <unistd.h>

namespace {

struct State {
    bool limitKnown = false;
    std::size_t limit = 0;
    std::size_t used = 0;
    TileBudget::Node* oldest = nullptr;
    TileBudget::Node* newest = nullptr;
};

State& state() {
    static State s;
    return s;
}

std::size_t defaultLimit() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) {
        // When the system reports no memory size the limit is 1 GiB. Otherwise it is a quarter of
        // physical memory: 16 GiB gives 4 GiB.
        return std::size_t{1} << 30;
    }
    return static_cast<std::size_t>(pages) * static_cast<std::size_t>(pageSize) / 4;
}

// A node with no neighbour on one side is an end of the list, so that end pointer moves instead.
// Unlinking the oldest node makes its next the new oldest.
void unlink(State& s, TileBudget::Node& node) {
    (node.prev ? node.prev->next : s.oldest) = node.next;
    (node.next ? node.next->prev : s.newest) = node.prev;
    node.prev = nullptr;
    node.next = nullptr;
}

void linkNewest(State& s, TileBudget::Node& node) {
    node.prev = s.newest;
    node.next = nullptr;
    (s.newest ? s.newest->next : s.oldest) = &node;
    s.newest = &node;
}

} // namespace

std::optional<std::size_t> TileBudget::ParseSize(std::string_view text) {
    std::size_t value = 0;
    std::size_t i = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const std::size_t digit = static_cast<std::size_t>(text[i] - '0');
        // A digit that would carry the value past SIZE_MAX is refused. "64M" parses as 64, then is
        // shifted by 20 to 67108864.
        if (value > (SIZE_MAX - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    if (i == 0) {
        return std::nullopt;
    }
    int shift = 0;
    if (i < text.size()) {
        // OR-ing 0x20 makes the suffix letter case-insensitive. Anything after the one suffix
        // letter, or a shift that would overflow, is refused.
        switch (text[i] | 0x20) {
        case 'k':
            shift = 10;
            break;
        case 'm':
            shift = 20;
            break;
        case 'g':
            shift = 30;
            break;
        default:
            return std::nullopt;
        }
        if (++i != text.size() || value > (SIZE_MAX >> shift)) {
            return std::nullopt;
        }
    }
    return value << shift;
}

std::size_t TileBudget::Limit() {
    State& s = state();
    if (!s.limitKnown) {
        const char* text = std::getenv("FABRISK_TILE_BUDGET");
        const auto parsed = text ? ParseSize(text) : std::nullopt;
        s.limit = parsed ? *parsed : defaultLimit();
        s.limitKnown = true;
    }
    return s.limit;
}

void TileBudget::SetLimit(std::size_t bytes) {
    state().limit = bytes;
    state().limitKnown = true;
}

std::size_t TileBudget::Used() {
    return state().used;
}

void TileBudget::MakeRoom(std::size_t incoming) {
    State& s = state();
    const std::size_t limit = Limit();
    Node* node = s.oldest;
    while (node && s.used + incoming > limit) {
        // The next node is saved first because eviction may release this node and clear its links.
        // A refusing owner keeps its node, and the walk goes on past it.
        Node* next = node->next;
        node->owner->EvictForBudget(*node);
        node = next;
    }
}

void TileBudget::Admit(Node& node, std::size_t bytes) {
    State& s = state();
    // Re-admitting a linked node first subtracts its old bytes. A tile admitted at 1 MiB and then
    // again at 2 MiB adds 2 MiB in all, not 3.
    if (node.linked) {
        Release(node);
    }
    node.bytes = bytes;
    node.linked = true;
    s.used += bytes;
    linkNewest(s, node);
}

void TileBudget::Touch(Node& node) {
    State& s = state();
    if (node.linked && s.newest != &node) {
        unlink(s, node);
        linkNewest(s, node);
    }
}

void TileBudget::Release(Node& node) {
    // Releasing an unlinked node changes nothing, so Release may be called twice.
    if (!node.linked) {
        return;
    }
    State& s = state();
    unlink(s, node);
    s.used -= node.bytes;
    node.bytes = 0;
    node.linked = false;
}
