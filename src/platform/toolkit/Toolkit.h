#pragma once
// The imaging toolkit: a bitmap record whose pixel block, colour table and region the toolkit
// owns, the kernel, display and file operations the library calls on it, and the image codecs.
// Operations report failure by result (false, 0, null or a negative code) and never throw.

#include "platform/gdi/Gdi.h"
#include "platform/kernel/WinTypes.h"

#include <memory>

namespace platform::toolkit {
struct BitmapData;
}

// The bitmap record. Callers zero it before first use and pass its size with every call that
// takes one; the toolkit refuses any other size.
struct _BITMAPHANDLE {
    DWORD Allocated;
    LONG Width;
    LONG Height;
    LONG BitsPerPixel;
    LONG BytesPerLine;
    LONG ColorsUsed;
    LONG ViewPerspective;
    LONG XResolution;
    LONG YResolution;
    LONG Order;
    LONG AllocationKind;
    LONG LockCount;
    platform::toolkit::BitmapData* Data;
    BYTE Reserved[112];
};
using pBITMAPHANDLE = _BITMAPHANDLE*;
inline constexpr UINT BITMAPHANDLE_SIZE = 168;
static_assert(sizeof(_BITMAPHANDLE) == BITMAPHANDLE_SIZE);

// What the information call reports about a file without decoding its pixels.
struct FILEINFO {
    DWORD StructSize;
    DWORD Format;
    LONG Width;
    LONG Height;
    LONG BitsPerPixel;
    LONG XResolution;
    LONG YResolution;
    LONG ViewPerspective;
    DWORD SizeDisk;
    LONG Compression;
    LONG Tiled;
    BYTE Reserved[2128];
};
inline constexpr UINT FILEINFO_SIZE = 2172;
static_assert(sizeof(FILEINFO) == FILEINFO_SIZE);

struct LOADFILEOPTION {
    DWORD StructSize;
    DWORD PageNumber;
    DWORD Passes;
    DWORD Flags;
    DWORD Reserved[7];
};
inline constexpr UINT LOADFILEOPTION_SIZE = 44;
static_assert(sizeof(LOADFILEOPTION) == LOADFILEOPTION_SIZE);

// The seven values that map region coordinates to device coordinates:
// x' = x * XScalarNum / XScalarDen + XOffset, likewise for y.
struct RGNXFORM {
    LONG ViewPerspective;
    LONG XScalarNum;
    LONG XScalarDen;
    LONG YScalarNum;
    LONG YScalarDen;
    LONG XOffset;
    LONG YOffset;
};

// File formats, as the information call reports them.
inline constexpr DWORD FILE_UNKNOWN = 0;
inline constexpr DWORD FILE_BMP = 1;
inline constexpr DWORD FILE_BMP_OS2 = 2;
inline constexpr DWORD FILE_PNG = 3;
inline constexpr DWORD FILE_JPEG = 4;
inline constexpr DWORD FILE_GIF = 5;
inline constexpr DWORD FILE_TIFF = 6;

// View perspectives: where the first stored row lies.
inline constexpr LONG TOP_LEFT = 1;
inline constexpr LONG BOTTOM_LEFT = 4;

// Allocation kinds: ordinary images, and the loader's temporary records. Both live in memory.
inline constexpr LONG TYPE_CONV = 1;
inline constexpr LONG TYPE_LOADER = 128;
// Added to a kind: the pixels start undefined instead of zeroed, for a caller that fills or reads
// every byte at once. The record keeps the kind without it.
inline constexpr LONG TYPE_UNCLEARED = 0x1000;

// Row order of a record's pixels: rows are stored top-down, pixels blue, green, red.
inline constexpr LONG ORDER_BGR = 1;

// Depth changes: to a palette (8 bits or fewer, nearest colours or a quantised palette), or to
// direct colour.
inline constexpr UINT CRF_TO_PALETTE = 2;
inline constexpr UINT CRF_TO_RGB = 4;

// Resizing: nearest neighbour, or area average when shrinking and bilinear when growing.
inline constexpr UINT SIZE_NORMAL = 0;
inline constexpr UINT SIZE_RESAMPLE = 2;

// Region combine modes.
inline constexpr UINT RGN_SET = 1;
inline constexpr UINT RGN_AND_REGION = 2;
inline constexpr UINT RGN_OR_REGION = 3;
inline constexpr UINT RGN_XOR_REGION = 4;
inline constexpr UINT RGN_ANDNOT_REGION = 5;

// Load flags: allocate the record, and store the pixels in it.
inline constexpr UINT LOADFILE_ALLOCATE = 1;
inline constexpr UINT LOADFILE_STORE = 2;

// Load option: deliver rows top-left first whatever order the file stores them in. Without it a
// bottom-up file keeps its order and reports BOTTOM_LEFT as its view perspective.
inline constexpr DWORD ELO_TOP_LEFT = 4;

// Results. SUCCESS is 1; failures are negative.
inline constexpr int SUCCESS = 1;
inline constexpr int FAILURE = -1;
inline constexpr int ERROR_NO_MEMORY = -2;
inline constexpr int ERROR_INVALID_ARGUMENT = -3;
inline constexpr int ERROR_FILE_OPEN = -4;
inline constexpr int ERROR_FILE_FORMAT = -5;
inline constexpr int ERROR_FILE_READ = -6;
inline constexpr int ERROR_TOO_LARGE = -7;

using LOADCALLBACK = int (*)(void* userData);

// Kernel.
int LockBitmap(pBITMAPHANDLE bitmap);
int UnlockBitmap(pBITMAPHANDLE bitmap);
int ChangeBitmapViewPerspective(pBITMAPHANDLE dst, pBITMAPHANDLE src, UINT structSize,
                                LONG viewPerspective);
int ChangeBitmapDepth(pBITMAPHANDLE dst, pBITMAPHANDLE src, UINT structSize, int bitsPerPixel,
                      UINT flags, const RGBQUAD* palette, void* reserved, UINT colours,
                      UINT reserved2, UINT reserved3);
int AllocateBitmap(pBITMAPHANDLE bitmap, UINT structSize, LONG kind, LONG width, LONG height,
                   int bitsPerPixel, LONG order, const RGBQUAD* palette, LONG viewPerspective,
                   void* data, std::size_t dataSize);
HDC CreateDCOnBitmap(pBITMAPHANDLE bitmap);
BOOL DeleteDCOnBitmap(HDC dc);
int FillBitmap(pBITMAPHANDLE bitmap, COLORREF colour);
int FlipBitmap(pBITMAPHANDLE bitmap);
void FreeBitmap(pBITMAPHANDLE bitmap);
int GetBitmapColors(pBITMAPHANDLE bitmap, int first, int count, RGBQUAD* colours);
int PutBitmapColors(pBITMAPHANDLE bitmap, int first, int count, const RGBQUAD* colours);
// Row transfers return the bytes copied, or a negative code.
LONG GetBitmapRow(pBITMAPHANDLE bitmap, void* buffer, LONG row, DWORD bytes);
LONG PutBitmapRow(pBITMAPHANDLE bitmap, const void* buffer, LONG row, DWORD bytes);
int InitBitmap(pBITMAPHANDLE bitmap, UINT structSize, LONG width, LONG height, int bitsPerPixel);
int SizeBitmap(pBITMAPHANDLE bitmap, LONG width, LONG height, UINT flags);

// Display: regions, palettes and outlines.
BOOL BitmapHasRgn(pBITMAPHANDLE bitmap);
int FreeBitmapRgn(pBITMAPHANDLE bitmap);
int GetBitmapRgnHandle(pBITMAPHANDLE bitmap, const RGNXFORM* xform, HRGN* region);
int SetBitmapRgnHandle(pBITMAPHANDLE bitmap, const RGNXFORM* xform, HRGN region, UINT mode);
int SetBitmapRgnRect(pBITMAPHANDLE bitmap, const RGNXFORM* xform, const RECT* rect, UINT mode);
HPALETTE CreatePaintPalette(HDC dc, pBITMAPHANDLE bitmap);
int FrameBitmapRgn(HDC dc, pBITMAPHANDLE bitmap, const RGNXFORM* xform, UINT pattern);

// Files. Names are wide Windows or native paths.
int FileInfo(LPCWSTR fileName, FILEINFO* info, UINT structSize, UINT flags, void* options);
int GetDefaultLoadFileOption(LOADFILEOPTION* options, UINT structSize);
int LoadFile(LPCWSTR fileName, pBITMAPHANDLE bitmap, UINT structSize, int bitsPerPixel, LONG order,
             UINT flags, LOADCALLBACK callback, void* userData, const LOADFILEOPTION* options,
             FILEINFO* info);
int LoadFileTile(LPCWSTR fileName, pBITMAPHANDLE bitmap, UINT structSize, LONG left, LONG top,
                 LONG width, LONG height, int bitsPerPixel, LONG order, UINT flags,
                 LOADCALLBACK callback, void* userData, const LOADFILEOPTION* options,
                 FILEINFO* info);

namespace platform::toolkit {

// The record's pixel rows as one block, top row first, Height x BytesPerLine bytes, when the
// record keeps them that way; else null.
BYTE* rowBlock(const _BITMAPHANDLE* bitmap);

// The row block, read-only and held: its pixels stay while the pointer lives, even once the record
// has let them go; null where rowBlock is.
std::shared_ptr<const BYTE> heldRowBlock(const _BITMAPHANDLE* bitmap);

// A count that grows with every call that changes the record's pixels or hands out a way to change
// them (device contexts, the row block); 0 for a record without pixels. Equal counts mean equal
// pixels.
std::uint64_t changeCount(const _BITMAPHANDLE* bitmap);

// Largest image (in pixels) a load will allocate; damaged files that claim more fail. Fuzzing
// lowers it.
void setPixelLimit(long long pixels);

// The same information and loads on a file image in memory, for tests and fuzzing.
int memoryFileInfo(const void* data, std::size_t size, FILEINFO* info);
int memoryLoad(const void* data, std::size_t size, pBITMAPHANDLE bitmap, const FILEINFO* info);
int memoryLoadRect(const void* data, std::size_t size, pBITMAPHANDLE bitmap, LONG left, LONG top,
                   LONG width, LONG height);

} // namespace platform::toolkit
