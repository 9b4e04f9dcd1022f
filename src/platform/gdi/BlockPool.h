#pragma once
// Pixel blocks of surfaces, with the large ones freed lately kept for the next surfaces of the
// same size. An image that swaps tiles frees one block and asks for another of the same size at
// once; a fresh block would cost a page fault for every page it holds.

#include <cstddef>
#include <cstdint>

namespace platform::gdi {

// A block of `bytes` (at least one), zeroed when `cleared`; null when memory runs out.
std::uint8_t* allocateBlock(std::size_t bytes, bool cleared);
// Gives back a block from allocateBlock of the same size.
void releaseBlock(std::uint8_t* block, std::size_t bytes);

} // namespace platform::gdi
