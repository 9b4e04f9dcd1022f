#pragma once
// Fast paths for blits between surfaces, chosen from a table keyed by operation and formats. The
// general path (applyRun) is the reference every one of them is tested against.

#include "platform/gdi/Blit.h"
#include "platform/gdi/Stretch.h"

namespace platform::gdi {

// Blits the destination rectangle `r` from the source at (sx, sy) onward.
using FastBlit = void (*)(const BlitSetup& setup, Surface& dst, const RECT& r, const Surface& src,
                          int sx, int sy);

// Null when no fast path covers this blit.
FastBlit findFastBlit(const BlitSetup& setup, const Surface& dst, const Surface& src);

// Stretching by sampling (no span merging) of equal formats: one column table, rows that repeat
// copied. False when it does not apply and the general path must run.
bool fastStretch(const BlitSetup& setup, Surface& dst, const RECT& r, const Surface& src,
                 const AxisMap& cols, const AxisMap& rows, long long x0, long long y0, bool mirrorX,
                 bool mirrorY);

// Tests turn the fast paths off to compare them with the general path.
void enableFastPaths(bool on);
bool fastPathsEnabled();

} // namespace platform::gdi
