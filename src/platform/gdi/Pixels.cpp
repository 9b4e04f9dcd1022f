/*
 * Sets and reads single pixels, first moving the logical point by the viewport origin into device
 * coordinates.
 */
#include "platform/gdi/Colour.h"
#include "platform/gdi/Raster.h"

using namespace platform::gdi;

COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour) {
    auto context = find<DeviceContext>(dc);
    if (!context) {
        return CLR_INVALID;
    }
    x += context->state.viewportOrigin.x;
    y += context->state.viewportOrigin.y;
    Surface& s = context->surface();
    const Rgb wanted = resolveColour(context->state, colour);
    const std::uint32_t value = exactValue(s, wanted);
    // A point outside the drawable area is not drawn, and the colour that was asked for is
    // returned rather than the one the surface would have stored.
    if (!context->drawable().contains(x, y)) {
        return colorOf(wanted);
    }
    s.set(x, y, value);
    return colorOf(s.colour(value));
}

COLORREF GetPixel(HDC dc, int x, int y) {
    auto context = find<DeviceContext>(dc);
    if (!context) {
        return CLR_INVALID;
    }
    x += context->state.viewportOrigin.x;
    y += context->state.viewportOrigin.y;
    const Surface& s = context->surface();
    // Only the surface bounds are checked here; the clip region does not limit reading.
    if (x < 0 || y < 0 || x >= s.width() || y >= s.height()) {
        return CLR_INVALID;
    }
    return colorOf(s.colour(s.get(x, y)));
}
