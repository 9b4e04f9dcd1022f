#include "platform/gdi/FastPaths.h"

namespace platform::gdi {

FastBlit findFastBlit(const BlitSetup&, const Surface&, const Surface&) {
    return nullptr;
}

} // namespace platform::gdi
