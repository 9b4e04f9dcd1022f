#pragma once
// What one blit needs, gathered once: both contexts, the source (a copy when it is also the
// destination), the realised brush and the map from source to destination values.

#include "platform/gdi/Brushes.h"
#include "platform/gdi/Convert.h"

#include <memory>
#include <optional>

namespace platform::gdi {

struct BlitSetup {
    BlitSetup(std::shared_ptr<DeviceContext> dst, std::shared_ptr<DeviceContext> src,
              std::uint8_t code);

    // When the code needs the brush and it is null there is nothing to draw.
    bool nothingToDraw() const;
    // Logical coordinates of either context in wide device coordinates.
    long long dstX(int x) const { return static_cast<long long>(x) + dst->state.viewportOrigin.x; }
    long long dstY(int y) const { return static_cast<long long>(y) + dst->state.viewportOrigin.y; }
    long long srcX(int x) const { return static_cast<long long>(x) + src->state.viewportOrigin.x; }
    long long srcY(int y) const { return static_cast<long long>(y) + src->state.viewportOrigin.y; }

    std::shared_ptr<DeviceContext> dst;
    std::shared_ptr<DeviceContext> src;
    std::uint8_t code;
    Pattern pattern;
    std::shared_ptr<Surface> srcSurface;
    std::optional<SourceMap> map;
};

// Both contexts looked up and the blit gathered; null when either handle is bad.
std::optional<BlitSetup> openBlit(HDC dst, HDC src, std::uint8_t code);

} // namespace platform::gdi
