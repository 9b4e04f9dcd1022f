#pragma once
// The general drawing path shared by blits, shapes, lines and regions: every pixel through the
// ternary truth table. Fast paths are checked against it.

#include "platform/gdi/Brushes.h"
#include "platform/gdi/RasterOps.h"

namespace platform::gdi {

// Pixels x0 .. x1-1 of row y. `source` holds x1 - x0 values already in the destination's format
// (null when the code ignores the source); `pattern` is null when the code ignores it.
void applyRun(Surface& dst, int y, int x0, int x1, std::uint8_t code, const std::uint32_t* source,
              const Pattern* pattern);

// Fills the part of `area` (device coordinates) the context may draw on.
void fillArea(DeviceContext& dc, const Region& area, std::uint8_t code, const Pattern& pattern);

// A rectangle given with right < left covers right + 1 .. left, as a mirrored extent does.
RECT normalised(RECT r);

// A rectangle from wide coordinates, each clamped far outside any surface so that later
// arithmetic cannot overflow.
RECT clampedRect(long long left, long long top, long long right, long long bottom);

// A rectangle in logical coordinates, moved to device coordinates.
RECT toDevice(const DcState& state, RECT r);

} // namespace platform::gdi
