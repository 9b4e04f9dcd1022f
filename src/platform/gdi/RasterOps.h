#pragma once
// Raster operations on pixel values. A ternary code's index byte is a truth table: the result
// bit for pattern P, source S and destination D bits is bit ((P << 2) | (S << 1) | D).

#include <cstdint>

namespace platform::gdi {

inline std::uint8_t ropIndex(std::uint32_t rop) {
    return static_cast<std::uint8_t>(rop >> 16);
}

inline bool ropUsesSource(std::uint8_t code) {
    return ((code >> 2) ^ code) & 0x33;
}
inline bool ropUsesPattern(std::uint8_t code) {
    return ((code >> 4) ^ code) & 0x0F;
}
inline bool ropUsesDest(std::uint8_t code) {
    return ((code >> 1) ^ code) & 0x55;
}

inline std::uint32_t rop3(std::uint8_t code, std::uint32_t p, std::uint32_t s, std::uint32_t d) {
    std::uint32_t r = 0;
    for (int i = 0; i < 8; ++i) {
        if ((code >> i) & 1) {
            r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
        }
    }
    return r;
}

// A binary mix mode (R2_BLACK = 1 ... R2_WHITE = 16) as the ternary code that ignores the source.
inline std::uint8_t rop3FromRop2(int rop2) {
    const unsigned table = static_cast<unsigned>(rop2 - 1) & 0xF;
    std::uint8_t code = 0;
    for (int i = 0; i < 8; ++i) {
        const int p = (i >> 2) & 1, d = i & 1;
        code = static_cast<std::uint8_t>(code | (((table >> ((p << 1) | d)) & 1) << i));
    }
    return code;
}

} // namespace platform::gdi
