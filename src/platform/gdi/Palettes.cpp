/*
 * Reads and writes the colour table of the DIB section selected into a memory context, and
 * creates, selects and realizes logical palettes. Each entry point looks up its handles first and
 * returns 0, null or GDI_ERROR when a lookup fails.
 */
#include "platform/gdi/Objects.h"

#include <algorithm>
#include <utility>

using namespace platform::gdi;

UINT SetDIBColorTable(HDC dc, UINT start, UINT count, const RGBQUAD* colours) {
    auto context = find<DeviceContext>(dc);
    if (!context || !colours) {
        return 0;
    }
    Surface& s = context->surface();
    if (!context->state.bitmap->dibSection || start >= s.table().size()) {
        return 0;
    }
    // Copies at most the entries left after start: with a 256-entry table, start 250 and count 10
    // give n = 6, so 6 entries are written and 6 is returned.
    const UINT n = std::min<UINT>(count, static_cast<UINT>(s.table().size()) - start);
    for (UINT i = 0; i < n; ++i) {
        s.table()[start + i] = colours[i];
        // The reserved byte of every written entry is set to zero, whatever the caller passed.
        s.table()[start + i].rgbReserved = 0;
    }
    s.tableChanged();
    return n;
}

UINT GetDIBColorTable(HDC dc, UINT start, UINT count, RGBQUAD* colours) {
    auto context = find<DeviceContext>(dc);
    if (!context || !colours) {
        return 0;
    }
    const Surface& s = context->surface();
    if (!context->state.bitmap->dibSection || start >= s.table().size()) {
        return 0;
    }
    // Clamped the same way as in SetDIBColorTable, so a count past the end reads only the entries
    // that exist.
    const UINT n = std::min<UINT>(count, static_cast<UINT>(s.table().size()) - start);
    std::copy_n(s.table().begin() + start, n, colours);
    return n;
}

HPALETTE CreatePalette(const LOGPALETTE* palette) {
    // A palette needs at least one entry and version 0x300; its entries are copied into the
    // object, so the caller's LOGPALETTE is not kept.
    if (!palette || palette->palNumEntries == 0 || palette->palVersion != 0x300) {
        return nullptr;
    }
    auto object = std::make_shared<PaletteObject>();
    object->entries.assign(palette->palPalEntry, palette->palPalEntry + palette->palNumEntries);
    return enter<HPALETTE>(object);
}

HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL) {
    auto context = find<DeviceContext>(dc);
    auto object = find<PaletteObject>(palette);
    if (!context || !object) {
        return nullptr;
    }
    auto old = std::exchange(context->state.palette, object);
    return reinterpret_cast<HPALETTE>(static_cast<platform::kernel::Object*>(old.get()));
}

// Memory contexts on DIB sections have no hardware palette to load.
UINT RealizePalette(HDC dc) {
    auto context = find<DeviceContext>(dc);
    return context ? 0 : GDI_ERROR;
}
