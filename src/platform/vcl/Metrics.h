#pragma once
// System metrics that come from the display: the screen's size in pixels.

#include "platform/kernel/WinTypes.h"

inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;

// The size the display backend reports; 0 for metrics it does not know.
int GetSystemMetrics(int index);
