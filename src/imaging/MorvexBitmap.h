#pragma once
// The abstract image every view draws from: its size, depth and flip, the toolkit's record, and
// the nine operations a memory bitmap and a union bitmap both provide.

#include "platform/gdi/Gdi.h"
#include "platform/kernel/Text.h"
#include "platform/toolkit/Toolkit.h"

#include <functional>

// Called with its bound object after a change of size, depth, flip or contents.
using TBitmapChangeEvent = std::function<void()>;

class MorvexBitmap {
public:
    MorvexBitmap() = default;
    MorvexBitmap(const MorvexBitmap&) = delete;
    MorvexBitmap& operator=(const MorvexBitmap&) = delete;

    virtual void SetFlip(bool) {}
    virtual void SetBitsPerPixel(int) {}
    virtual bool Create(int, int, int, const RGBQUAD*) { return false; }
    virtual void GetColors(int, int, RGBQUAD*) {}
    virtual void SetColors(int, int, const RGBQUAD*) {}
    virtual bool LoadFromFile(const String&) { return false; }
    virtual HDC GetDC() { return nullptr; }
    virtual void ReleaseDC(HDC) {}
    virtual _BITMAPHANDLE* GetBitmapHandle() { return nullptr; }
    // Declared after the nine operations so that their slots stay 0 to 8; owners may delete an
    // image through this interface.
    virtual ~MorvexBitmap() = default;

    BYTE Flip = 0;
    LONG Width = 0;
    LONG Height = 0;
    WORD BitsPerPixel = 0;
    TBitmapChangeEvent OnChange;
    _BITMAPHANDLE Handle{};
    BYTE InUse = 0;
};
