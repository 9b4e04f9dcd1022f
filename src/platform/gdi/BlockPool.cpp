#include "platform/gdi/BlockPool.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace platform::gdi {

namespace {

// Blocks below this size the allocator keeps close at hand itself; blocks above it are left to
// come as untouched pages, so that a big surface costs memory only where it is drawn.
constexpr std::size_t smallestKept = std::size_t{64} << 10;
constexpr std::size_t largestKept = std::size_t{4} << 20;
// The most that kept blocks hold together.
constexpr std::size_t capacity = std::size_t{4} << 20;

struct Kept {
    std::uint8_t* block;
    std::size_t bytes;
};

struct Pool {
    std::mutex lock;
    std::vector<Kept> blocks; // oldest first
    std::size_t held = 0;
};

// Never destroyed: surfaces in static objects may be freed after any destructor has run.
Pool& pool() {
    static Pool* const kept = new Pool;
    return *kept;
}

bool keptSize(std::size_t bytes) {
    return bytes >= smallestKept && bytes <= largestKept;
}

} // namespace

std::uint8_t* allocateBlock(std::size_t bytes, bool cleared) {
    bytes = std::max<std::size_t>(bytes, 1);
    if (keptSize(bytes)) {
        Pool& p = pool();
        std::unique_lock hold(p.lock);
        const auto found = std::find_if(p.blocks.rbegin(), p.blocks.rend(),
                                        [&](const Kept& k) { return k.bytes == bytes; });
        if (found != p.blocks.rend()) {
            std::uint8_t* block = found->block;
            p.held -= bytes;
            p.blocks.erase(std::next(found).base());
            hold.unlock();
            if (cleared) {
                std::memset(block, 0, bytes);
            }
            return block;
        }
    }
    return static_cast<std::uint8_t*>(cleared ? std::calloc(bytes, 1) : std::malloc(bytes));
}

void releaseBlock(std::uint8_t* block, std::size_t bytes) {
    bytes = std::max<std::size_t>(bytes, 1);
    if (!block || !keptSize(bytes)) {
        std::free(block);
        return;
    }
    Pool& p = pool();
    std::vector<std::uint8_t*> dropped;
    {
        std::lock_guard hold(p.lock);
        while (p.held + bytes > capacity && !p.blocks.empty()) {
            dropped.push_back(p.blocks.front().block);
            p.held -= p.blocks.front().bytes;
            p.blocks.erase(p.blocks.begin());
        }
        p.blocks.push_back({block, bytes});
        p.held += bytes;
    }
    for (std::uint8_t* old : dropped) {
        std::free(old);
    }
}

} // namespace platform::gdi
