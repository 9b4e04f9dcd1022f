#pragma once
// The objects behind GDI handles, kept in the kernel's handle table so that stale and wrong-kind
// handles are refused, and the device context's state.

#include "platform/gdi/Region.h"
#include "platform/gdi/Surface.h"
#include "platform/kernel/Handles.h"

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace platform::gdi {

class DeviceContext;

class GdiObject : public kernel::Object {
public:
    virtual DWORD objectType() const = 0;
    bool stock = false;
};

class BitmapObject : public GdiObject {
public:
    DWORD objectType() const override { return OBJ_BITMAP; }
    std::shared_ptr<Surface> surface;
    bool dibSection = false;
    DeviceContext* selectedIn = nullptr;
};

class PenObject : public GdiObject {
public:
    DWORD objectType() const override { return OBJ_PEN; }
    int style = PS_SOLID;
    int width = 1;
    COLORREF colour = 0;
};

class BrushObject : public GdiObject {
public:
    DWORD objectType() const override { return OBJ_BRUSH; }
    UINT style = BS_SOLID;
    COLORREF colour = 0;
    int hatch = 0;
    // Pattern brushes keep their own copy of the pattern's pixels.
    std::shared_ptr<Surface> pattern;
};

class RegionObject : public GdiObject {
public:
    DWORD objectType() const override { return OBJ_REGION; }
    Region region;
};

class PaletteObject : public GdiObject {
public:
    DWORD objectType() const override { return OBJ_PAL; }
    std::vector<PALETTEENTRY> entries;
};

class FontObject : public GdiObject {
public:
    DWORD objectType() const override { return OBJ_FONT; }
    LOGFONTW font{};
};

struct DcState {
    std::shared_ptr<BitmapObject> bitmap;
    std::shared_ptr<PenObject> pen;
    std::shared_ptr<BrushObject> brush;
    std::shared_ptr<PaletteObject> palette;
    std::shared_ptr<FontObject> font;
    COLORREF textColour = 0;
    COLORREF bkColour = 0xFFFFFF;
    int bkMode = OPAQUE;
    int rop2 = R2_COPYPEN;
    int stretchMode = BLACKONWHITE;
    POINT position{0, 0};
    POINT brushOrigin{0, 0};
    POINT viewportOrigin{0, 0};
    std::optional<Region> clip;
};

class DeviceContext : public GdiObject {
public:
    DWORD objectType() const override { return OBJ_MEMDC; }
    Surface& surface() { return *state.bitmap->surface; }
    // Where drawing may land, in device coordinates: the surface, narrowed by the clip region.
    Region drawable() const;

    DcState state;
    std::vector<DcState> saved;
};

template <typename T> std::shared_ptr<T> find(const void* handle) {
    return kernel::lookup<T>(handle);
}

template <typename H, typename T> H enter(std::shared_ptr<T> object) {
    return reinterpret_cast<H>(kernel::addHandle(std::move(object)));
}

std::shared_ptr<GdiObject> stockObject(int which);
const std::array<PALETTEENTRY, 20>& defaultPalette();

} // namespace platform::gdi
