#pragma once
// What one blit needs, gathered once: both contexts, the source (a copy when it is also the
// destination), the realised brush and the map from source to destination values.

#include "platform/gdi/Brushes.h"
#include "platform/gdi/Convert.h"

#include <optional>

namespace platform::gdi {

struct BlitSetup {
    BlitSetup(std::shared_ptr<DeviceContext> dst, std::shared_ptr<DeviceContext> src,
              std::uint8_t code);

    std::shared_ptr<DeviceContext> dst;
    std::shared_ptr<DeviceContext> src;
    std::uint8_t code;
    Pattern pattern;
    std::shared_ptr<Surface> srcSurface;
    std::optional<SourceMap> map;
};

} // namespace platform::gdi
