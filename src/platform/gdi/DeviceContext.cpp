/*
 * Keeps device contexts and the GDI objects selected into them. A new memory context starts with
 * shared stock objects and a shared 1 x 1 bitmap. SelectObject swaps objects into the context's
 * current DcState, and SaveDC/RestoreDC push and pop whole copies of that state. Bitmaps are the
 * only objects with an owner: selectedIn records the context holding a non-stock bitmap, and
 * SelectObject, RestoreDC and DeleteDC keep that mark current, so selecting the bitmap elsewhere
 * or deleting it is refused while it is held. The remaining entry points read or swap single
 * DcState fields through withDc, which returns a fixed failure value for unknown handles.
 */
#include "platform/gdi/Objects.h"

#include <cstring>
#include <string>
#include <utility>

namespace platform::gdi {

namespace {

// Builds a fresh object for one stock index. Indices without a stock object here give null, which
// stockObject does not cache, so such an index is tried again on each request.
std::shared_ptr<GdiObject> makeStock(int which) {
    auto pen = [](int style, COLORREF c) {
        auto p = std::make_shared<PenObject>();
        p->style = style;
        p->colour = c;
        return p;
    };
    auto brush = [](UINT style, COLORREF c) {
        auto b = std::make_shared<BrushObject>();
        b->style = style;
        b->colour = c;
        return b;
    };
    switch (which) {
    case WHITE_BRUSH:
        return brush(BS_SOLID, RGB(255, 255, 255));
    case LTGRAY_BRUSH:
        return brush(BS_SOLID, RGB(192, 192, 192));
    case GRAY_BRUSH:
        return brush(BS_SOLID, RGB(128, 128, 128));
    case DKGRAY_BRUSH:
        return brush(BS_SOLID, RGB(64, 64, 64));
    case BLACK_BRUSH:
        return brush(BS_SOLID, 0);
    case NULL_BRUSH:
        return brush(BS_NULL, 0);
    case WHITE_PEN:
        return pen(PS_SOLID, RGB(255, 255, 255));
    case BLACK_PEN:
        return pen(PS_SOLID, 0);
    case NULL_PEN:
        return pen(PS_NULL, 0);
    case SYSTEM_FONT:
    case DEFAULT_GUI_FONT: {
        // The dialog face at its usual size; fontconfig finds the installed equivalent.
        auto f = std::make_shared<FontObject>();
        // A negative height asks for a character height of 11 rather than a cell height.
        f->font.lfHeight = -11;
        f->font.lfWeight = FW_NORMAL;
        // Copies 14 units: the 13 characters of the name plus the terminator.
        std::char_traits<char16_t>::copy(f->font.lfFaceName, u"MS Sans Serif", 14);
        return f;
    }
    case DEFAULT_PALETTE: {
        auto p = std::make_shared<PaletteObject>();
        // A copy of the shared default table, so its entries match what resolveColour reads for
        // stock palettes.
        p->entries.assign(defaultPalette().begin(), defaultPalette().end());
        return p;
    }
    default:
        return nullptr;
    }
}

// A memory device context starts with a 1 x 1 monochrome bitmap selected.
std::shared_ptr<BitmapObject> defaultBitmap() {
    // Made once and shared by every memory context. Because it is stock, SelectObject never marks
    // it as held and DeleteObject leaves it in place.
    static auto bitmap = [] {
        auto b = std::make_shared<BitmapObject>();
        b->surface = Surface::create(1, 1, 1, true, false, true);
        b->stock = true;
        return b;
    }();
    return bitmap;
}

std::shared_ptr<GdiObject> findObject(HGDIOBJ handle) {
    return find<GdiObject>(handle);
}

} // namespace

std::shared_ptr<GdiObject> stockObject(int which) {
    // One slot for each index from 0 to DEFAULT_GUI_FONT, filled on first request. Each object is
    // marked stock and passed to kernel::addHandle once, and this array keeps it alive.
    static std::shared_ptr<GdiObject> objects[DEFAULT_GUI_FONT + 1];
    if (which < 0 || which > DEFAULT_GUI_FONT) {
        return nullptr;
    }
    if (!objects[which]) {
        objects[which] = makeStock(which);
        if (objects[which]) {
            objects[which]->stock = true;
            kernel::addHandle(objects[which]);
        }
    }
    return objects[which];
}

Region DeviceContext::drawable() const {
    // Drawing is limited to the selected bitmap's full extent, cut down by the clip region when
    // one is set.
    const Surface& s = *state.bitmap->surface;
    const RECT bounds{0, 0, s.width(), s.height()};
    return state.clip ? state.clip->intersect(bounds) : Region(bounds);
}

} // namespace platform::gdi

using namespace platform::gdi;

HDC CreateCompatibleDC(HDC dc) {
    // A null dc is accepted; any other handle must name an existing context.
    if (dc && !find<DeviceContext>(dc)) {
        return nullptr;
    }
    auto context = std::make_shared<DeviceContext>();
    context->state.bitmap = defaultBitmap();
    // Every new context takes these from the stock cache, so all contexts share the same pen,
    // brush, palette and font objects.
    context->state.pen = std::static_pointer_cast<PenObject>(stockObject(BLACK_PEN));
    context->state.brush = std::static_pointer_cast<BrushObject>(stockObject(WHITE_BRUSH));
    context->state.palette = std::static_pointer_cast<PaletteObject>(stockObject(DEFAULT_PALETTE));
    context->state.font = std::static_pointer_cast<FontObject>(stockObject(SYSTEM_FONT));
    return enter<HDC>(context);
}

BOOL DeleteDC(HDC dc) {
    auto context = find<DeviceContext>(dc);
    if (!context) {
        return FALSE;
    }
    // Bitmaps this context holds become free; one saved here but since taken by another
    // context stays with that one.
    context->state.bitmap->selectedIn = nullptr;
    // A saved state can hold a bitmap that another context has since taken. Only bitmaps still
    // marked as held here are released.
    for (DcState& s : context->saved) {
        if (s.bitmap->selectedIn == context.get()) {
            s.bitmap->selectedIn = nullptr;
        }
    }
    platform::kernel::removeHandle(dc);
    return TRUE;
}

int SaveDC(HDC dc) {
    auto context = find<DeviceContext>(dc);
    if (!context) {
        return 0;
    }
    // Stores a full copy of the state, bitmap pointer included. The return value is the new depth,
    // 1 for the first save.
    context->saved.push_back(context->state);
    return static_cast<int>(context->saved.size());
}

BOOL RestoreDC(HDC dc, int saved) {
    auto context = find<DeviceContext>(dc);
    if (!context) {
        return FALSE;
    }
    const int count = static_cast<int>(context->saved.size());
    // Negative values count back from the newest save: with 3 saves, -1 gives level 3 and -3 gives
    // level 1. Zero, and any level past the count, fail.
    const int level = saved < 0 ? count + 1 + saved : saved;
    if (level < 1 || level > count) {
        return FALSE;
    }
    // Taken by value because the saved stack is cut down below.
    auto restored = context->saved[static_cast<std::size_t>(level - 1)];
    if (restored.bitmap != context->state.bitmap) {
        // Fails when another context now holds the saved bitmap, leaving the state and the saves
        // untouched.
        if (restored.bitmap->selectedIn && restored.bitmap->selectedIn != context.get()) {
            return FALSE;
        }
        context->state.bitmap->selectedIn = nullptr;
        if (!restored.bitmap->stock) {
            restored.bitmap->selectedIn = context.get();
        }
    }
    context->state = std::move(restored);
    // Discards the restored level and every save made after it, so restoring level 1 empties the
    // stack.
    context->saved.resize(static_cast<std::size_t>(level - 1));
    return TRUE;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    auto context = find<DeviceContext>(dc);
    auto target = findObject(object);
    if (!context || !target) {
        return nullptr;
    }
    DcState& s = context->state;
    if (auto bitmap = std::dynamic_pointer_cast<BitmapObject>(target)) {
        // A bitmap held by another context cannot be selected; selecting again one already held
        // here is allowed.
        if (bitmap->selectedIn && bitmap->selectedIn != context.get()) {
            return nullptr;
        }
        auto old = s.bitmap;
        // The old bitmap is released before the new one is marked, so selecting the same bitmap
        // again leaves it marked.
        old->selectedIn = nullptr;
        if (!bitmap->stock) {
            bitmap->selectedIn = context.get();
        }
        s.bitmap = bitmap;
        // The returned handle is the old object's address viewed as a kernel Object, the same form
        // GetStockObject and GetCurrentObject return.
        return reinterpret_cast<HGDIOBJ>(static_cast<platform::kernel::Object*>(old.get()));
    }
    // Pens, brushes and fonts have no owner, so the slot is simply replaced and the previous
    // object's handle is returned.
    auto swap = [&](auto& slot, auto next) {
        auto old = slot;
        slot = next;
        return reinterpret_cast<HGDIOBJ>(static_cast<platform::kernel::Object*>(old.get()));
    };
    if (auto pen = std::dynamic_pointer_cast<PenObject>(target)) {
        return swap(s.pen, pen);
    }
    if (auto brush = std::dynamic_pointer_cast<BrushObject>(target)) {
        return swap(s.brush, brush);
    }
    if (auto font = std::dynamic_pointer_cast<FontObject>(target)) {
        return swap(s.font, font);
    }
    if (auto region = std::dynamic_pointer_cast<RegionObject>(target)) {
        s.clip = region->region;
        // The region is stored as the clip, and the return value is the region's type value rather
        // than a previous handle.
        return reinterpret_cast<HGDIOBJ>(static_cast<std::intptr_t>(region->region.type()));
    }
    return nullptr;
}

BOOL DeleteObject(HGDIOBJ object) {
    auto target = findObject(object);
    if (!target) {
        return FALSE;
    }
    // Deleting a stock object reports success but leaves the object registered.
    if (target->stock) {
        return TRUE;
    }
    // A bitmap that a context still marks as held cannot be deleted.
    if (auto bitmap = std::dynamic_pointer_cast<BitmapObject>(target);
        bitmap && bitmap->selectedIn) {
        return FALSE;
    }
    platform::kernel::removeHandle(object);
    return TRUE;
}

DWORD GetObjectType(HGDIOBJ object) {
    auto target = findObject(object);
    return target ? target->objectType() : 0;
}

HGDIOBJ GetStockObject(int which) {
    auto object = stockObject(which);
    return object ? reinterpret_cast<HGDIOBJ>(static_cast<platform::kernel::Object*>(object.get()))
                  : nullptr;
}

HGDIOBJ GetCurrentObject(HDC dc, UINT type) {
    auto context = find<DeviceContext>(dc);
    if (!context) {
        return nullptr;
    }
    platform::kernel::Object* current = nullptr;
    // Unknown types give a null handle, as does an unknown dc.
    switch (type) {
    case OBJ_PEN:
        current = context->state.pen.get();
        break;
    case OBJ_BRUSH:
        current = context->state.brush.get();
        break;
    case OBJ_PAL:
        current = context->state.palette.get();
        break;
    case OBJ_FONT:
        current = context->state.font.get();
        break;
    case OBJ_BITMAP:
        current = context->state.bitmap.get();
        break;
    default:
        break;
    }
    return reinterpret_cast<HGDIOBJ>(current);
}

int GetObjectW(HGDIOBJ object, int size, void* buffer) {
    auto target = findObject(object);
    if (!target || size < 0) {
        return 0;
    }
    // With a null buffer, returns the full record size. Otherwise copies at most `size` bytes and
    // returns the count copied, so a short buffer gets a truncated record.
    auto put = [&](const auto& record) {
        const int needed = static_cast<int>(sizeof(record));
        if (!buffer) {
            return needed;
        }
        const int n = size < needed ? size : needed;
        std::memcpy(buffer, &record, static_cast<std::size_t>(n));
        return n;
    };
    if (auto bitmap = std::dynamic_pointer_cast<BitmapObject>(target)) {
        const Surface& s = *bitmap->surface;
        DIBSECTION ds{};
        ds.dsBm.bmWidth = s.width();
        ds.dsBm.bmHeight = s.height();
        ds.dsBm.bmWidthBytes = static_cast<LONG>(
            bitmap->dibSection ? s.stride() : ((s.width() * s.bpp() + 15) / 16) * 2);
        ds.dsBm.bmPlanes = 1;
        ds.dsBm.bmBitsPixel = static_cast<WORD>(s.bpp());
        if (!bitmap->dibSection) {
            BITMAP bm = ds.dsBm;
            return put(bm);
        }
        ds.dsBm.bmBits = bitmap->surface->bits();
        ds.dsBmih.biSize = sizeof(BITMAPINFOHEADER);
        ds.dsBmih.biWidth = s.width();
        // A negative height marks rows stored top-down, as in DIB headers.
        ds.dsBmih.biHeight = s.topDown() ? -s.height() : s.height();
        ds.dsBmih.biPlanes = 1;
        ds.dsBmih.biBitCount = static_cast<WORD>(s.bpp());
        ds.dsBmih.biCompression = s.is565() ? BI_BITFIELDS : BI_RGB;
        ds.dsBmih.biSizeImage = static_cast<DWORD>(s.byteSize());
        ds.dsBmih.biClrUsed = static_cast<DWORD>(s.table().size());
        if (s.is565()) {
            ds.dsBitfields[0] = 0xF800;
            ds.dsBitfields[1] = 0x07E0;
            ds.dsBitfields[2] = 0x001F;
        }
        // The full DIBSECTION is written only when the buffer can hold it. Smaller buffers get the
        // BITMAP prefix, with bmBits filled in.
        if (size >= static_cast<int>(sizeof(DIBSECTION))) {
            return put(ds);
        }
        BITMAP bm = ds.dsBm;
        return put(bm);
    }
    if (auto pen = std::dynamic_pointer_cast<PenObject>(target)) {
        return put(LOGPEN{static_cast<UINT>(pen->style), POINT{pen->width, 0}, pen->colour});
    }
    if (auto brush = std::dynamic_pointer_cast<BrushObject>(target)) {
        return put(
            LOGBRUSH{brush->style, brush->colour, static_cast<std::uintptr_t>(brush->hatch)});
    }
    if (auto palette = std::dynamic_pointer_cast<PaletteObject>(target)) {
        const WORD count = static_cast<WORD>(palette->entries.size());
        // A palette reports only its entry count, as a WORD.
        return put(count);
    }
    if (auto font = std::dynamic_pointer_cast<FontObject>(target)) {
        return put(font->font);
    }
    return 0;
}

namespace {
// Runs f on the context's current state, or returns `failed` for an unknown handle. `failed` has
// f's result type, so each caller supplies a matching failure value.
template <typename F> auto withDc(HDC dc, F f, decltype(f(std::declval<DcState&>())) failed) {
    auto context = find<DeviceContext>(dc);
    return context ? f(context->state) : failed;
}
} // namespace

COLORREF SetTextColor(HDC dc, COLORREF colour) {
    return withDc(
        dc, [&](DcState& s) { return std::exchange(s.textColour, colour); }, CLR_INVALID);
}
COLORREF GetTextColor(HDC dc) {
    return withDc(
        dc, [](DcState& s) { return s.textColour; }, CLR_INVALID);
}
COLORREF SetBkColor(HDC dc, COLORREF colour) {
    return withDc(
        dc, [&](DcState& s) { return std::exchange(s.bkColour, colour); }, CLR_INVALID);
}
COLORREF GetBkColor(HDC dc) {
    return withDc(
        dc, [](DcState& s) { return s.bkColour; }, CLR_INVALID);
}
int SetBkMode(HDC dc, int mode) {
    // The mode is checked before the handle, so an out-of-range mode returns 0 even for a valid dc
    // and leaves the state unchanged.
    if (mode != TRANSPARENT && mode != OPAQUE) {
        return 0;
    }
    return withDc(
        dc, [&](DcState& s) { return std::exchange(s.bkMode, mode); }, 0);
}
int GetBkMode(HDC dc) {
    return withDc(
        dc, [](DcState& s) { return s.bkMode; }, 0);
}
int SetROP2(HDC dc, int mode) {
    if (mode < R2_BLACK || mode > R2_WHITE) {
        return 0;
    }
    return withDc(
        dc, [&](DcState& s) { return std::exchange(s.rop2, mode); }, 0);
}
int GetROP2(HDC dc) {
    return withDc(
        dc, [](DcState& s) { return s.rop2; }, 0);
}
int SetStretchBltMode(HDC dc, int mode) {
    if (mode < BLACKONWHITE || mode > HALFTONE) {
        return 0;
    }
    return withDc(
        dc, [&](DcState& s) { return std::exchange(s.stretchMode, mode); }, 0);
}
int GetStretchBltMode(HDC dc) {
    return withDc(
        dc, [](DcState& s) { return s.stretchMode; }, 0);
}

namespace {
// Shared body of the origin and position setters. It picks the DcState field through a member
// pointer, writes the old value out when asked, and returns TRUE for any known dc.
BOOL setPoint(HDC dc, POINT DcState::*member, int x, int y, POINT* previous) {
    return withDc(
        dc,
        [&](DcState& s) {
            if (previous) {
                *previous = s.*member;
            }
            s.*member = POINT{x, y};
            return TRUE;
        },
        FALSE);
}
} // namespace

BOOL SetBrushOrgEx(HDC dc, int x, int y, POINT* previous) {
    return setPoint(dc, &DcState::brushOrigin, x, y, previous);
}
BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* previous) {
    return setPoint(dc, &DcState::viewportOrigin, x, y, previous);
}
BOOL MoveToEx(HDC dc, int x, int y, POINT* previous) {
    return setPoint(dc, &DcState::position, x, y, previous);
}
BOOL GetViewportOrgEx(HDC dc, POINT* origin) {
    return withDc(
        dc,
        [&](DcState& s) {
            // Unlike the setters, a null output pointer makes the call fail.
            if (!origin) {
                return FALSE;
            }
            *origin = s.viewportOrigin;
            return TRUE;
        },
        FALSE);
}
