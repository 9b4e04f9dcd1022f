#pragma once
// TCorvaneBitmap: one image held by the imaging toolkit, with row access, a region-keeping fill,
// copies, file loading and block storage in open files. CVBitmap: a plain pixel plane in movable
// global memory.

#include "imaging/MorvexBitmap.h"

class TCorvaneBitmap : public MorvexBitmap {
public:
    TCorvaneBitmap() = default;
    ~TCorvaneBitmap() override;

    void SetFlip(bool flip) override;
    void SetBitsPerPixel(int bitsPerPixel) override;
    bool Create(int width, int height, int bitsPerPixel, const RGBQUAD* palette) override;
    void GetColors(int first, int count, RGBQUAD* table) override;
    void SetColors(int first, int count, const RGBQUAD* entries) override;
    bool LoadFromFile(const String& fileName) override;
    HDC GetDC() override;
    void ReleaseDC(HDC dc) override;
    _BITMAPHANDLE* GetBitmapHandle() override;

    bool Allocate(int width, int height, int bitsPerPixel, int allocationKind,
                  const RGBQUAD* palette, int resolution);
    void FreeImage();
    bool Resize(int width, int height, bool smooth);
    bool CopyFrom(MorvexBitmap& source, DWORD rasterOp);
    void PutRows(const void* data, int bytesPerRow, bool bottomUp);
    void GetRows(void* data, int bytesPerRow, bool bottomUp);
    bool LoadFile(const String& fileName, bool keepRecord);
    bool LoadTile(const String& fileName, int left, FILEINFO fileInfo, int top, int width,
                  int height);
    bool ReadFromHandle(HANDLE file, int mode);
    bool WriteToHandle(HANDLE file, int mode);
    // The bytes of the pixel block, row padding included.
    std::size_t blockBytes() const;
    bool BeginRowAccess();
    void EndRowAccess();
    BYTE* GetRow(int row);
    void FillRect(COLORREF colour, RECT rect);
    HRGN GetRegion(bool removeRegion);
    void SetRegion(HRGN region, int combineMode);
    HDC CreateDC();

    LONG Resolution = 0;
    HGLOBAL RowBuffer = nullptr;
    BYTE* RowBits = nullptr;
    LONG RowAccessCount = 0;

private:
    bool allocated() const { return Handle.Allocated != 0; }
    void changed();
    void takeSizes();
    // Steps shared by whole-file and tile loads once the pixels are in the record.
    void normalise(bool tile);
    void whiteGuard(bool tile);
    HRGN saveRegion();
    void restoreRegion(HRGN saved);
};

class CVBitmap {
public:
    CVBitmap() = default;
    ~CVBitmap();
    CVBitmap(const CVBitmap&) = delete;
    CVBitmap& operator=(const CVBitmap&) = delete;

    bool Create(int width, int height, int bitsPerPixel);
    BYTE* Lock();
    void Unlock();
    void Fill(BYTE value);
    void Free();

    HGLOBAL Memory = nullptr;
    BYTE* Bits = nullptr;
    LONG Width = 0;
    LONG Height = 0;
    WORD BitsPerPixel = 0;
    LONG BytesPerLine = 0;
};
