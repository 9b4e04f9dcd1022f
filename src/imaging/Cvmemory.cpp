/*
 * TCorvaneBitmap copies Width, Height and BitsPerPixel from the toolkit record after each
 * allocation or load. Loads pass through normalise, which turns the view top-left, applies Flip,
 * and brings the depth to 8 bits with white protected or to 24 bits; depths below 8 are left as
 * they are. Row access is counted: BeginRowAccess allocates a one-row buffer and locks the bitmap,
 * GetRow copies rows into it, and the last EndRowAccess releases both. Blits and fills take the
 * region off around their work. CVBitmap is a separate pixel plane in movable, zeroed global
 * memory.
 */
#include "imaging/Cvmemory.h"

#include "imaging/Compress.h"
#include "platform/kernel/Memory.h"

#include <cstring>
#include <memory>

namespace {

// Region transform for every region call here: top-left view, unit scaling and no offset, so
// region coordinates are the bitmap's pixel coordinates.
constexpr RGNXFORM identity{TOP_LEFT, 1, 1, 1, 1, 0, 0};

// Pure white is parked on this colour while the palette is rebuilt, so that it is not merged.
constexpr RGBQUAD parkedWhite{253, 252, 253, 0};

bool isWhite(const RGBQUAD& q) {
    return q.rgbRed == 255 && q.rgbGreen == 255 && q.rgbBlue == 255;
}

bool isParked(const RGBQUAD& q) {
    return q.rgbRed == parkedWhite.rgbRed && q.rgbGreen == parkedWhite.rgbGreen &&
           q.rgbBlue == parkedWhite.rgbBlue;
}

struct HeapDeleter {
    void operator()(void* p) const { HeapFree(GetProcessHeap(), 0, p); }
};

} // namespace

TCorvaneBitmap::~TCorvaneBitmap() {
    FreeImage();
    // Unbalanced row access must not leak its buffer.
    RowAccessCount = 0;
    // FreeImage ends only one level of row access, and none when nothing is allocated, so a buffer
    // still held is released here.
    if (RowBuffer) {
        GlobalUnlock(RowBuffer);
        GlobalFree(RowBuffer);
    }
}

void TCorvaneBitmap::changed() {
    if (OnChange) {
        OnChange();
    }
}

void TCorvaneBitmap::takeSizes() {
    Width = Handle.Width;
    Height = Handle.Height;
    BitsPerPixel = static_cast<WORD>(Handle.BitsPerPixel);
}

void TCorvaneBitmap::SetFlip(bool flip) {
    // Pixels flip only when the flag changes and pixels exist; the flag is stored either way, so a
    // later load applies it in normalise.
    if (static_cast<BYTE>(flip) != Flip && allocated()) {
        FlipBitmap(&Handle);
    }
    Flip = flip ? 1 : 0;
    changed();
}

void TCorvaneBitmap::SetBitsPerPixel(int bitsPerPixel) {
    if (bitsPerPixel == BitsPerPixel) {
        return;
    }
    // Allocated pixels are converted through a palette at 8 bits or less and to RGB above. With no
    // pixels but known sizes, a blank bitmap is allocated. BitsPerPixel takes the new value
    // whatever the toolkit returns.
    if (allocated()) {
        ChangeBitmapDepth(&Handle, &Handle, BITMAPHANDLE_SIZE, bitsPerPixel,
                          bitsPerPixel <= 8 ? CRF_TO_PALETTE : CRF_TO_RGB, nullptr, nullptr, 0, 0,
                          0);
    } else if (Width > 0 && Height > 0) {
        AllocateBitmap(&Handle, BITMAPHANDLE_SIZE, TYPE_CONV, Width, Height, bitsPerPixel,
                       ORDER_BGR, nullptr, TOP_LEFT, nullptr, 0);
    }
    BitsPerPixel = static_cast<WORD>(bitsPerPixel);
    changed();
}

bool TCorvaneBitmap::Create(int width, int height, int bitsPerPixel, const RGBQUAD* palette) {
    FreeImage();
    if (AllocateBitmap(&Handle, BITMAPHANDLE_SIZE, TYPE_CONV, width, height, bitsPerPixel,
                       ORDER_BGR, nullptr, TOP_LEFT, nullptr, 0) != SUCCESS) {
        return false;
    }
    if (bitsPerPixel == 8 && palette) {
        PutBitmapColors(&Handle, 0, 256, palette);
    }
    takeSizes();
    changed();
    return true;
}

bool TCorvaneBitmap::Allocate(int width, int height, int bitsPerPixel, int allocationKind,
                              const RGBQUAD* palette, int resolution) {
    FreeImage();
    if (AllocateBitmap(&Handle, BITMAPHANDLE_SIZE, allocationKind, width, height, bitsPerPixel,
                       ORDER_BGR, nullptr, TOP_LEFT, nullptr, 0) != SUCCESS) {
        return false;
    }
    if (bitsPerPixel == 8 && palette) {
        PutBitmapColors(&Handle, 0, 256, palette);
    }
    Handle.XResolution = resolution;
    Handle.YResolution = resolution;
    takeSizes();
    changed();
    return true;
}

void TCorvaneBitmap::GetColors(int first, int count, RGBQUAD* table) {
    if (allocated() && table) {
        // Colours land at table + first, so `table` is a whole 256-entry table; SetColors instead
        // reads `entries` from its start.
        GetBitmapColors(&Handle, first, count, table + first);
    }
}

void TCorvaneBitmap::SetColors(int first, int count, const RGBQUAD* entries) {
    if (allocated()) {
        PutBitmapColors(&Handle, first, count, entries);
    }
}

bool TCorvaneBitmap::LoadFromFile(const String& fileName) {
    return LoadFile(fileName, false);
}

HDC TCorvaneBitmap::GetDC() {
    // Only one GetDC context exists at a time: a second call returns null until ReleaseDC clears
    // InUse.
    if (InUse) {
        return nullptr;
    }
    HDC dc = CreateDCOnBitmap(&Handle);
    if (dc) {
        InUse = 1;
    }
    return dc;
}

void TCorvaneBitmap::ReleaseDC(HDC dc) {
    if (!dc) {
        return;
    }
    DeleteDCOnBitmap(dc);
    InUse = 0;
}

_BITMAPHANDLE* TCorvaneBitmap::GetBitmapHandle() {
    return allocated() ? &Handle : nullptr;
}

void TCorvaneBitmap::FreeImage() {
    if (!allocated()) {
        return;
    }
    EndRowAccess();
    if (BitmapHasRgn(&Handle)) {
        FreeBitmapRgn(&Handle);
    }
    FreeBitmap(&Handle);
    Width = 0;
    Height = 0;
    BitsPerPixel = 0;
}

bool TCorvaneBitmap::Resize(int width, int height, bool smooth) {
    if (width < 1 || height < 1) {
        return false;
    }
    bool ok;
    if (allocated()) {
        // An unchanged size succeeds without touching the pixels; otherwise the toolkit size call
        // must return a positive value.
        ok = (width == Handle.Width && height == Handle.Height) ||
             SizeBitmap(&Handle, width, height, smooth ? SIZE_RESAMPLE : SIZE_NORMAL) > 0;
    } else {
        ok = AllocateBitmap(&Handle, BITMAPHANDLE_SIZE, TYPE_CONV, width, height, BitsPerPixel,
                            ORDER_BGR, nullptr, TOP_LEFT, nullptr, 0) == SUCCESS;
    }
    if (ok) {
        takeSizes();
        changed();
    }
    return ok;
}

// Copies the region out as a new handle and removes it, so the following blit or fill reaches
// every pixel; restoreRegion sets it back and deletes the handle.
HRGN TCorvaneBitmap::saveRegion() {
    HRGN saved = nullptr;
    if (BitmapHasRgn(&Handle)) {
        GetBitmapRgnHandle(&Handle, &identity, &saved);
        FreeBitmapRgn(&Handle);
    }
    return saved;
}

void TCorvaneBitmap::restoreRegion(HRGN saved) {
    if (saved) {
        SetBitmapRgnHandle(&Handle, &identity, saved, RGN_SET);
        DeleteObject(saved);
    }
}

bool TCorvaneBitmap::CopyFrom(MorvexBitmap& source, DWORD rasterOp) {
    HRGN saved = nullptr;
    // An allocated target keeps its own size and depth; an empty one is first created with the
    // source's size, depth and, at 8 bits, palette.
    if (allocated()) {
        saved = saveRegion();
    } else {
        RGBQUAD palette[256] = {};
        const bool indexed = source.BitsPerPixel == 8;
        if (indexed) {
            source.GetColors(0, 256, palette);
        }
        if (!Create(source.Width, source.Height, source.BitsPerPixel,
                    indexed ? palette : nullptr)) {
            return false;
        }
    }
    // A source whose GetDC context is already out yields null and the copy fails; the target's
    // context ignores InUse.
    HDC from = source.GetDC();
    HDC to = CreateDCOnBitmap(&Handle);
    bool ok = false;
    if (from && to) {
        ok = BitBlt(to, 0, 0, Width, Height, from, 0, 0, rasterOp) != FALSE;
    }
    if (to) {
        DeleteDCOnBitmap(to);
    }
    if (from) {
        source.ReleaseDC(from);
    }
    restoreRegion(saved);
    return ok;
}

void TCorvaneBitmap::PutRows(const void* data, int bytesPerRow, bool bottomUp) {
    if (!allocated() || !data) {
        return;
    }
    LockBitmap(&Handle);
    const auto* bytes = static_cast<const BYTE*>(data);
    // Each row copies BytesPerLine bytes whatever `bytesPerRow` is, so the caller's stride must be
    // at least that. With bottomUp and Height 3, bitmap row 0 takes source row 2.
    for (LONG row = 0; row < Height; ++row) {
        const LONG from = bottomUp ? Height - 1 - row : row;
        PutBitmapRow(&Handle, bytes + static_cast<std::ptrdiff_t>(from) * bytesPerRow, row,
                     static_cast<DWORD>(Handle.BytesPerLine));
    }
    UnlockBitmap(&Handle);
}

void TCorvaneBitmap::GetRows(void* data, int bytesPerRow, bool bottomUp) {
    if (!allocated() || !data) {
        return;
    }
    LockBitmap(&Handle);
    auto* bytes = static_cast<BYTE*>(data);
    for (LONG row = 0; row < Height; ++row) {
        const LONG to = bottomUp ? Height - 1 - row : row;
        GetBitmapRow(&Handle, bytes + static_cast<std::ptrdiff_t>(to) * bytesPerRow, row,
                     static_cast<DWORD>(Handle.BytesPerLine));
    }
    UnlockBitmap(&Handle);
}

// Called only for 8-bit images; if no entry was white, the palette stays as the conversion made
// it.
void TCorvaneBitmap::whiteGuard(bool tile) {
    RGBQUAD palette[256] = {};
    GetBitmapColors(&Handle, 0, 256, palette);
    bool parked = false;
    for (RGBQUAD& entry : palette) {
        if (isWhite(entry)) {
            entry = RGBQUAD{parkedWhite.rgbBlue, parkedWhite.rgbGreen, parkedWhite.rgbRed,
                            entry.rgbReserved};
            parked = true;
        }
    }
    if (parked) {
        PutBitmapColors(&Handle, 0, 256, palette);
    }
    // A tile lets the conversion choose its palette and reads it back. A whole image passes its
    // current palette with every reserved byte set to 2, and that passed palette is what is
    // restored below.
    if (tile) {
        ChangeBitmapDepth(&Handle, &Handle, BITMAPHANDLE_SIZE, 8, CRF_TO_PALETTE, nullptr, nullptr,
                          0, 0, 0);
        GetBitmapColors(&Handle, 0, 256, palette);
    } else {
        for (RGBQUAD& entry : palette) {
            entry.rgbReserved = 2;
        }
        ChangeBitmapDepth(&Handle, &Handle, BITMAPHANDLE_SIZE, 8, CRF_TO_PALETTE, palette, nullptr,
                          250, 0, 0);
    }
    if (!parked) {
        return;
    }
    // Any entry with the parked colour turns white, including one that had it before parking; only
    // ColorsUsed entries are written back.
    for (RGBQUAD& entry : palette) {
        if (isParked(entry)) {
            entry = RGBQUAD{255, 255, 255, entry.rgbReserved};
        }
    }
    PutBitmapColors(&Handle, 0, Handle.ColorsUsed, palette);
}

void TCorvaneBitmap::normalise(bool tile) {
    if (Handle.ViewPerspective != TOP_LEFT) {
        ChangeBitmapViewPerspective(nullptr, &Handle, BITMAPHANDLE_SIZE, TOP_LEFT);
    }
    if (Flip == 1) {
        FlipBitmap(&Handle);
    }
    const int depth = Handle.BitsPerPixel;
    if (depth == 8) {
        whiteGuard(tile);
    } else if (depth > 8 && depth != 24) {
        ChangeBitmapDepth(&Handle, &Handle, BITMAPHANDLE_SIZE, 24, CRF_TO_RGB, nullptr, nullptr, 0,
                          0, 0);
    }
}

bool TCorvaneBitmap::LoadFile(const String& fileName, bool keepRecord) {
    LOADFILEOPTION options;
    GetDefaultLoadFileOption(&options, LOADFILEOPTION_SIZE);
    options.Flags = ELO_TOP_LEFT;
    FILEINFO info{};
    bool haveInfo = false;
    // Without keepRecord, the record is rebuilt from the file's header sizes and depth, and a
    // failed info read or a negative size fails before loading. With keepRecord, the existing
    // record is loaded into without info.
    if (!keepRecord) {
        FreeBitmap(&Handle);
        if (::FileInfo(fileName.c_str(), &info, FILEINFO_SIZE, 0, nullptr) < 0 || info.Width < 0 ||
            info.Height < 0) {
            return false;
        }
        haveInfo = true;
        InitBitmap(&Handle, BITMAPHANDLE_SIZE, info.Width, info.Height, info.BitsPerPixel);
    }
    if (::LoadFile(fileName.c_str(), &Handle, BITMAPHANDLE_SIZE, 0, ORDER_BGR,
                   LOADFILE_ALLOCATE | LOADFILE_STORE, nullptr, nullptr, &options,
                   haveInfo ? &info : nullptr) != SUCCESS) {
        return false;
    }
    normalise(false);
    takeSizes();
    // With keepRecord, only the record's resolution is used. LoadFile does not call changed().
    Resolution = haveInfo && info.XResolution >= 1 ? info.XResolution : Handle.XResolution;
    return true;
}

bool TCorvaneBitmap::LoadTile(const String& fileName, int left, FILEINFO fileInfo, int top,
                              int width, int height) {
    // Loads the width × height rectangle at (left, top) and uses only fileInfo's depth and
    // horizontal resolution; a toolkit result below 1 is failure.
    FreeBitmap(&Handle);
    InitBitmap(&Handle, BITMAPHANDLE_SIZE, width, height, fileInfo.BitsPerPixel);
    if (LoadFileTile(fileName.c_str(), &Handle, BITMAPHANDLE_SIZE, left, top, width, height, 0,
                     ORDER_BGR, LOADFILE_ALLOCATE | LOADFILE_STORE, nullptr, nullptr, nullptr,
                     nullptr) < 1) {
        return false;
    }
    normalise(true);
    Resolution = fileInfo.XResolution;
    takeSizes();
    return true;
}

std::size_t TCorvaneBitmap::blockBytes() const {
    return static_cast<std::size_t>(Handle.BytesPerLine) * static_cast<std::size_t>(Height);
}

bool TCorvaneBitmap::ReadFromHandle(HANDLE file, int mode) {
    const std::size_t bytes = blockBytes();
    if (!allocated() || bytes > UINT32_MAX) {
        return false;
    }
    // Raw blocks go straight into the pixels when the rows lie in one block; a short read then
    // leaves what it got.
    if (BYTE* block = platform::toolkit::rowBlock(&Handle); block && mode != 1 && mode != 2) {
        return ReadBlock(file, block, static_cast<DWORD>(bytes), mode);
    }
    std::unique_ptr<BYTE, HeapDeleter> buffer(
        static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes ? bytes : 1)));
    if (!buffer || !ReadBlock(file, buffer.get(), static_cast<DWORD>(bytes), mode)) {
        return false;
    }
    PutRows(buffer.get(), Handle.BytesPerLine, false);
    return true;
}

bool TCorvaneBitmap::WriteToHandle(HANDLE file, int mode) {
    const std::size_t bytes = blockBytes();
    if (!allocated() || bytes > UINT32_MAX) {
        return false;
    }
    // Raw blocks go straight from the pixels when the rows lie in one block.
    if (const BYTE* block = platform::toolkit::rowBlock(&Handle); block && mode != 1 && mode != 2) {
        return WriteBlock(file, block, static_cast<DWORD>(bytes), mode);
    }
    std::unique_ptr<BYTE, HeapDeleter> buffer(
        static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes ? bytes : 1)));
    if (!buffer) {
        return false;
    }
    GetRows(buffer.get(), Handle.BytesPerLine, false);
    return WriteBlock(file, buffer.get(), static_cast<DWORD>(bytes), mode);
}

bool TCorvaneBitmap::BeginRowAccess() {
    if (!allocated()) {
        return false;
    }
    // The count rises before the buffer exists, so nested calls share one buffer and lock, and the
    // failure path's EndRowAccess takes the rise back.
    ++RowAccessCount;
    if (RowBuffer) {
        return true;
    }
    RowBuffer = GlobalAlloc(GHND, static_cast<SIZE_T>(Handle.BytesPerLine));
    RowBits = RowBuffer ? static_cast<BYTE*>(GlobalLock(RowBuffer)) : nullptr;
    if (!RowBits || LockBitmap(&Handle) != SUCCESS) {
        if (RowBits) {
            GlobalUnlock(RowBuffer);
        }
        if (RowBuffer) {
            GlobalFree(RowBuffer);
        }
        RowBuffer = nullptr;
        RowBits = nullptr;
        EndRowAccess();
        return false;
    }
    return true;
}

void TCorvaneBitmap::EndRowAccess() {
    // Calls past zero are clamped to 0; the bitmap is unlocked only when a buffer exists, matching
    // the lock taken in BeginRowAccess.
    --RowAccessCount;
    if (RowAccessCount > 0) {
        return;
    }
    RowAccessCount = 0;
    if (RowBuffer) {
        UnlockBitmap(&Handle);
        GlobalUnlock(RowBuffer);
        GlobalFree(RowBuffer);
        RowBuffer = nullptr;
        RowBits = nullptr;
    }
}

BYTE* TCorvaneBitmap::GetRow(int row) {
    // Every call overwrites the same buffer, and the bytes are a copy that does not write back.
    // Null outside row access or on a failed read.
    if (!RowBits ||
        GetBitmapRow(&Handle, RowBits, row, static_cast<DWORD>(Handle.BytesPerLine)) < 0) {
        return nullptr;
    }
    return RowBits;
}

void TCorvaneBitmap::FillRect(COLORREF colour, RECT rect) {
    if (!allocated()) {
        return;
    }
    // The rectangle becomes the region, so FillBitmap paints only inside it; afterwards the old
    // region returns, or the temporary one is removed.
    HRGN saved = saveRegion();
    SetBitmapRgnRect(&Handle, &identity, &rect, RGN_SET);
    FillBitmap(&Handle, colour);
    if (saved) {
        restoreRegion(saved);
    } else {
        FreeBitmapRgn(&Handle);
    }
}

HRGN TCorvaneBitmap::GetRegion(bool removeRegion) {
    // The returned handle belongs to the caller to delete; removeRegion also takes the region off
    // the bitmap.
    if (!BitmapHasRgn(&Handle)) {
        return nullptr;
    }
    HRGN region = nullptr;
    GetBitmapRgnHandle(&Handle, &identity, &region);
    if (removeRegion) {
        FreeBitmapRgn(&Handle);
    }
    return region;
}

void TCorvaneBitmap::SetRegion(HRGN region, int combineMode) {
    SetBitmapRgnHandle(&Handle, &identity, region, static_cast<UINT>(combineMode));
}

HDC TCorvaneBitmap::CreateDC() {
    return CreateDCOnBitmap(&Handle);
}

CVBitmap::~CVBitmap() {
    Free();
}

bool CVBitmap::Create(int width, int height, int bitsPerPixel) {
    Free();
    // Bits round up to a 32-bit multiple: width 10 at 24 bits gives (240 + 31) / 32 × 4 = 32
    // bytes; a negative width counts as 0 and is refused below.
    const long long stride =
        (static_cast<long long>(std::max(width, 0)) * bitsPerPixel + 31) / 32 * 4;
    if (width < 1 || height < 1 || bitsPerPixel < 1 || stride > INT32_MAX) {
        return false;
    }
    BytesPerLine = static_cast<LONG>(stride);
    Width = width;
    Height = height;
    BitsPerPixel = static_cast<WORD>(bitsPerPixel);
    Memory = GlobalAlloc(GHND, static_cast<SIZE_T>(stride) * static_cast<SIZE_T>(height));
    return Memory != nullptr;
}

BYTE* CVBitmap::Lock() {
    Bits = static_cast<BYTE*>(GlobalLock(Memory));
    return Bits;
}

void CVBitmap::Unlock() {
    if (Bits) {
        GlobalUnlock(Memory);
    }
    Bits = nullptr;
}

void CVBitmap::Fill(BYTE value) {
    // Uses the caller's lock if held, else locks only for the fill; row padding is filled too.
    const bool locked = Bits != nullptr;
    BYTE* bits = locked ? Bits : static_cast<BYTE*>(GlobalLock(Memory));
    if (bits) {
        std::memset(bits, value,
                    static_cast<std::size_t>(BytesPerLine) * static_cast<std::size_t>(Height));
    }
    if (bits && !locked) {
        GlobalUnlock(Memory);
    }
}

void CVBitmap::Free() {
    Unlock();
    if (Memory) {
        GlobalFree(Memory);
    }
    Memory = nullptr;
}
