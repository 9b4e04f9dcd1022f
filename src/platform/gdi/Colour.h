#pragma once
// How a GDI colour word becomes a pixel value on a surface.

#include "platform/gdi/Objects.h"

namespace platform::gdi {

// The RGB a colour word stands for in a device context: PALETTEINDEX names an entry of the
// selected logical palette (the default one unless another is selected).
Rgb resolveColour(const DcState& state, COLORREF colour);

// First entry of least squared distance.
std::uint32_t nearestIndex(const Surface& s, Rgb c);

// Pens, brushes: exact nearest entry, except on 1 bit where a colour that is neither a table
// colour nor the background colour takes the entry the background colour does not.
std::uint32_t penValue(const DcState& state, const Surface& s, COLORREF colour);
// SetPixel: plain nearest entry.
std::uint32_t exactValue(const Surface& s, Rgb c);
// Blits: each channel is first reduced to its 5-bit bucket on surfaces with a table.
std::uint32_t blitValue(const Surface& s, Rgb c);

} // namespace platform::gdi
