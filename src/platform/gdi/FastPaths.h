#pragma once
// Fast paths for blits between surfaces, chosen by operation and formats. The general path in
// applyRun is the reference every one of them is tested against.

#include "platform/gdi/Blit.h"

namespace platform::gdi {

// Blits the destination rectangle `r` from the source at (sx, sy) onward.
using FastBlit = void (*)(const BlitSetup& setup, Surface& dst, const RECT& r, const Surface& src,
                          int sx, int sy);

// Null when no fast path covers this blit. FABRISK_GDI_GENERAL=1 turns them all off.
FastBlit findFastBlit(const BlitSetup& setup, const Surface& dst, const Surface& src);

} // namespace platform::gdi
