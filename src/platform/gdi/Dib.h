#pragma once
// A DIB section from its plain description, for callers that build one from sizes and a table
// rather than from a header they already hold.

#include "platform/gdi/Gdi.h"

#include <vector>

namespace platform::gdi {

// Null when CreateDIBSection refuses the description. `bits` receives the pixels when given;
// `is565` asks for 16-bit pixels with a six-bit green.
HBITMAP createDib(int width, int height, int bpp, bool topDown,
                  const std::vector<RGBQUAD>& table = {}, void** bits = nullptr,
                  bool is565 = false);

} // namespace platform::gdi
