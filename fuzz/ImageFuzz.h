#pragma once
// One image reader on arbitrary bytes: the file's opening bytes are forced to the reader's
// signature, then its information call, its whole load and a rectangle load run. Whatever loads
// must report the size the information call gave.

#include "platform/toolkit/Toolkit.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

inline int fuzzImage(const std::uint8_t* data, std::size_t size, const char* magic,
                     std::size_t magicLength) {
    static const bool limited = [] {
        platform::toolkit::setPixelLimit(1 << 22);
        return true;
    }();
    (void)limited;
    std::vector<std::uint8_t> file(data, data + size);
    if (file.size() < magicLength) {
        return 0;
    }
    std::memcpy(file.data(), magic, magicLength);
    FILEINFO info{};
    if (platform::toolkit::memoryFileInfo(file.data(), file.size(), &info) != SUCCESS) {
        return 0;
    }
    _BITMAPHANDLE bitmap{};
    if (platform::toolkit::memoryLoad(file.data(), file.size(), &bitmap, &info) == SUCCESS &&
        (bitmap.Width != info.Width || bitmap.Height != info.Height)) {
        __builtin_trap();
    }
    FreeBitmap(&bitmap);
    const LONG w = std::max<LONG>(1, info.Width / 3), h = std::max<LONG>(1, info.Height / 3);
    if (platform::toolkit::memoryLoadRect(file.data(), file.size(), &bitmap, info.Width - w,
                                          info.Height - h, w, h) == SUCCESS &&
        (bitmap.Width != w || bitmap.Height != h)) {
        __builtin_trap();
    }
    FreeBitmap(&bitmap);
    return 0;
}
