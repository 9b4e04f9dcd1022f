#pragma once
// Pictures of what a surface shows, for checking drawing by eye and for screenshots of controls.

#include "platform/gdi/Gdi.h"

#include <string>

namespace platform::gdi {

// Writes the bitmap (or the one selected into the context) as an 8-bit RGB PNG file.
bool writePng(HBITMAP bitmap, const std::string& path);
bool writePng(HDC dc, const std::string& path);

} // namespace platform::gdi
