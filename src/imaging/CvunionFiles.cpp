// The union bitmap's files: loading image files (a TIFF tile by tile, other files whole or in
// pieces), and the tiled and single-block stream forms in open files.

#include "imaging/Cvunion.h"

#include "document/Statusprogress.h"
#include "imaging/Compress.h"

#include <climits>
#include <cstdint>
#include <vector>

namespace {

constexpr int rawMode = 0;
// Files report resolutions below this as unknown.
constexpr int defaultResolution = 150;
// A piece smaller than this that still fails to load is not split further.
constexpr long long smallestPiece = 30000;

int resolutionOf(const FILEINFO& info) {
    return info.XResolution < 2 ? defaultResolution : info.XResolution;
}

// The union's depth for a file's: palette depths the tiles keep, anything else as 24 bits.
int unionDepth(int fileDepth) {
    return fileDepth == 1 || fileDepth == 4 || fileDepth == 8 ? fileDepth : 24;
}

// The depth a temporary for a file's pixels is allocated at: the file's where the toolkit holds
// it; the load itself brings the record to the depth it decodes.
int temporaryDepth(int fileDepth) {
    switch (fileDepth) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
        return fileDepth;
    default:
        return fileDepth < 8 ? 8 : 32;
    }
}

bool readInfo(const String& fileName, FILEINFO& info) {
    info = {};
    return FileInfo(fileName.c_str(), &info, FILEINFO_SIZE, 0, nullptr) >= 0 && info.Width >= 0 &&
           info.Height >= 0;
}

// Makes `image` at the size and depth of a loaded temporary, with its colours at 8 bits.
bool createLike(TUnionBitmap& image, TCorvaneBitmap& loaded) {
    if (!image.Create(loaded.Width, loaded.Height, loaded.BitsPerPixel, nullptr)) {
        return false;
    }
    if (loaded.BitsPerPixel == 8) {
        RGBQUAD palette[256] = {};
        loaded.GetColors(0, 256, palette);
        image.SetColors(0, 256, palette);
    }
    return true;
}

} // namespace

bool TUnionBitmap::LoadFromFile(const String& fileName) {
    FILEINFO info;
    if (!readInfo(fileName, info)) {
        return false;
    }
    Resolution = resolutionOf(info);
    if (info.BitsPerPixel == 8) {
        TCorvaneBitmap whole;
        if (!whole.Allocate(info.Width, info.Height, 8, TYPE_LOADER, nullptr, Resolution)) {
            return false;
        }
        const bool loaded = whole.LoadFile(fileName, true);
        return createLike(*this, whole) && loaded && CopyFromBitmap(whole, SRCCOPY);
    }
    if (info.Format == FILE_TIFF) {
        return loadTiles(fileName, info);
    }
    if (loadWhole(fileName, info)) {
        return true;
    }
    if (!Create(info.Width, info.Height, unionDepth(info.BitsPerPixel), nullptr)) {
        return false;
    }
    int pieces = 1;
    while (pieces > 0) {
        pieces = LoadPiecewise(fileName, pieces);
    }
    return pieces == 0;
}

bool TUnionBitmap::loadWhole(const String& fileName, const FILEINFO& info) {
    TCorvaneBitmap whole;
    return whole.Allocate(info.Width, info.Height, temporaryDepth(info.BitsPerPixel), TYPE_LOADER,
                          nullptr, Resolution) &&
           whole.LoadFile(fileName, true) && createLike(*this, whole) &&
           CopyFromBitmap(whole, SRCCOPY);
}

bool TUnionBitmap::loadTiles(const String& fileName, const FILEINFO& info) {
    if (!Create(info.Width, info.Height, unionDepth(info.BitsPerPixel), nullptr)) {
        return false;
    }
    for (std::size_t index = 0; index < Tiles[0].size(); ++index) {
        const int tile = static_cast<int>(index);
        MakeRoom(tile, 0);
        TCorvaneBitmap& target = *Tiles[0][index];
        const RECT& rect = TileRects[0][index];
        if (!target.LoadTile(fileName, rect.left, info, rect.top, rect.right - rect.left,
                             rect.bottom - rect.top)) {
            // The tile stays blank rather than claim pixels the swap file never received.
            listRemove(0, tile);
            return false;
        }
        // Depths the tiles cannot keep (16-bit grey comes in as 8 bits) become the union's.
        if (target.BitsPerPixel != BitsPerPixel) {
            target.SetBitsPerPixel(BitsPerPixel);
        }
        admitted(tile, 0);
        markWritten(tile);
    }
    return true;
}

int TUnionBitmap::LoadPiecewise(const String& fileName, int pieces) {
    // Doubling stops before the count overflows.
    const int retry = pieces > INT_MAX / 2 ? -1 : std::max(pieces, 1) * 2;
    FILEINFO info;
    if (!readInfo(fileName, info)) {
        return retry;
    }
    const int resolution = resolutionOf(info);
    int pieceWidth = info.Width;
    int pieceHeight = info.Height;
    int across = 1;
    int down = 1;
    for (long long count = 1; count < pieces; count *= 2) {
        if (pieceWidth > pieceHeight) {
            pieceWidth /= 2;
            across *= 2;
        } else {
            pieceHeight /= 2;
            down *= 2;
        }
    }
    TCorvaneBitmap piece;
    for (int column = 0; column < across; ++column) {
        for (int row = 0; row < down; ++row) {
            const int left = column * pieceWidth;
            const int top = row * pieceHeight;
            const int width = column == across - 1 ? info.Width - left : pieceWidth;
            const int height = row == down - 1 ? info.Height - top : pieceHeight;
            if (!piece.Allocate(width, height, temporaryDepth(info.BitsPerPixel), TYPE_LOADER,
                                nullptr, resolution) ||
                !piece.LoadTile(fileName, left, info, top, width, height)) {
                return static_cast<long long>(width) * height < smallestPiece ? -2 : retry;
            }
            if (!DrawBitmap(left, top, width, height, piece, 0, 0, SRCCOPY)) {
                return retry;
            }
        }
    }
    return 0;
}

bool TUnionBitmap::WriteToStream(HANDLE file, int mode, StatusProgress* progress,
                                 bool singleBlock) {
    if (singleBlock) {
        return writeSingleBlock(file, mode);
    }
    const std::size_t count = Tiles[0].size();
    std::vector<BYTE> flags(count);
    for (std::size_t index = 0; index < count; ++index) {
        flags[index] = TileStates[0][index].Blank;
    }
    const std::int32_t header[2] = {TileSize, LevelCount};
    if (!WriteBlock(file, header, sizeof header, rawMode) ||
        !WriteBlock(file, flags.data(), static_cast<DWORD>(count), rawMode)) {
        return false;
    }
    return walkStream(progress, [&](int index, int level) {
        if (flags[index]) {
            return true;
        }
        UpdateLevelCascade(index, level);
        EnsureTile(index, level);
        return Tiles[level][index]->WriteToHandle(file, mode);
    });
}

bool TUnionBitmap::walkStream(StatusProgress* progress,
                              const std::function<bool(int index, int level)>& visit) {
    const auto tiles = static_cast<int>(Tiles[0].size());
    if (progress) {
        progress->SetMaximum(LevelCount * tiles - 1);
    }
    for (int level = 0; level < LevelCount; ++level) {
        for (int index = 0; index < tiles; ++index) {
            if (!visit(index, level)) {
                if (progress) {
                    progress->Clear();
                }
                return false;
            }
            if (progress) {
                progress->Step(index + level * tiles);
            }
        }
    }
    if (progress) {
        progress->Finish();
    }
    return true;
}

bool TUnionBitmap::writeSingleBlock(HANDLE file, int mode) {
    TCorvaneBitmap whole;
    RGBQUAD palette[256] = {};
    GetColors(0, 256, palette);
    if (!whole.Create(Width, Height, BitsPerPixel, BitsPerPixel == 8 ? palette : nullptr)) {
        return false;
    }
    HDC dc = whole.GetDC();
    if (!dc) {
        return false;
    }
    BltDC(dc, false, 0, 0, Width, Height, 0, 0, SRCCOPY);
    whole.ReleaseDC(dc);
    return whole.WriteToHandle(file, mode);
}

bool TUnionBitmap::ReadFromStream(HANDLE file, int mode, StatusProgress* progress) {
    std::int32_t header[2] = {};
    const std::size_t count = Tiles[0].size();
    std::vector<BYTE> flags(count);
    if (!ReadBlock(file, header, sizeof header, rawMode) ||
        !ReadBlock(file, flags.data(), static_cast<DWORD>(count), rawMode)) {
        return false;
    }
    // A flag that is neither 0 nor 1, or a grid other than ours, is a stream this image cannot
    // take: nothing is read and nothing changes.
    for (BYTE flag : flags) {
        if (flag > 1) {
            return false;
        }
    }
    if (header[0] != TileSize || header[1] != UnionLevelCount) {
        return false;
    }
    return walkStream(progress, [&](int index, int level) {
        TTileState& state = TileStates[level][index];
        if (flags[index]) {
            state.Blank = 1;
            // A resident tile must show the background now, not the pixels it had.
            if (IsTileLoaded(index, level)) {
                FillBitmap(Tiles[level][index]->GetBitmapHandle(), BackgroundColor);
            }
            return true;
        }
        EnsureTile(index, level);
        if (!IsTileLoaded(index, level) || !Tiles[level][index]->ReadFromHandle(file, mode)) {
            return false;
        }
        state.Blank = 0;
        return true;
    });
}

bool TUnionBitmap::WriteRectToStream(HANDLE file, int mode, bool singleBlock, const RECT& rect) {
    TUnionBitmap part;
    if (!part.Create(rect.right - rect.left, rect.bottom - rect.top, BitsPerPixel, Palette.get())) {
        return false;
    }
    return part.BltUnion(0, 0, part.Width, part.Height, *this, rect.left, rect.top, SRCCOPY,
                         nullptr) &&
           part.WriteToStream(file, mode, nullptr, singleBlock);
}
