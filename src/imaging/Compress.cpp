#include "imaging/Compress.h"

#include "platform/kernel/Files.h"
#include "platform/kernel/Memory.h"

#include <memory>
#include <zlib.h>

namespace {

constexpr int refusedMode = 1;
constexpr int compressedMode = 2;

struct HeapDeleter {
    void operator()(void* p) const { HeapFree(GetProcessHeap(), 0, p); }
};
using HeapBuffer = std::unique_ptr<Bytef, HeapDeleter>;

// Every byte used is written by zlib or read from the file first, so the buffer is not zeroed.
HeapBuffer heapBuffer(std::size_t bytes) {
    return HeapBuffer(static_cast<Bytef*>(HeapAlloc(GetProcessHeap(), 0, bytes)));
}

// A short transfer (the end of the file, a full disk) counts as a failure.
bool writeAll(HANDLE file, const void* data, DWORD size) {
    DWORD done = 0;
    return WriteFile(file, data, size, &done, nullptr) && done == size;
}

bool readAll(HANDLE file, void* data, DWORD size) {
    DWORD done = 0;
    return ReadFile(file, data, size, &done, nullptr) && done == size;
}

// Bytes between the file pointer and the end of the file, or -1 when that cannot be told.
long long remaining(HANDLE file) {
    LONG high = 0;
    const DWORD low = SetFilePointer(file, 0, &high, FILE_CURRENT);
    DWORD sizeHigh = 0;
    const DWORD sizeLow = GetFileSize(file, &sizeHigh);
    if ((low == INVALID_SET_FILE_POINTER && high == -1) || sizeLow == INVALID_FILE_SIZE) {
        return -1;
    }
    const long long position = (static_cast<long long>(high) << 32) | low;
    const long long size = (static_cast<long long>(sizeHigh) << 32) | sizeLow;
    return size - position;
}

} // namespace

bool WriteBlock(HANDLE file, const void* data, DWORD size, int mode) {
    if (mode == refusedMode) {
        return false;
    }
    if (mode != compressedMode) {
        return writeAll(file, data, size);
    }
    // One call into a buffer that always suffices yields the same bytes as the smallest of the
    // N/4 ... N/1 buffers that would have held them; anything not below N is stored raw.
    uLongf length = compressBound(size);
    HeapBuffer buffer = heapBuffer(length);
    if (!buffer) {
        return false;
    }
    const bool shrunk =
        compress(buffer.get(), &length, static_cast<const Bytef*>(data), size) == Z_OK &&
        length < size;
    if (shrunk) {
        const DWORD stored = static_cast<DWORD>(length);
        return writeAll(file, &stored, 4) && writeAll(file, buffer.get(), stored);
    }
    return writeAll(file, &size, 4) && writeAll(file, data, size);
}

bool ReadBlock(HANDLE file, void* data, DWORD size, int mode) {
    if (mode == refusedMode) {
        return false;
    }
    if (mode != compressedMode) {
        return readAll(file, data, size);
    }
    DWORD stored = 0;
    if (!readAll(file, &stored, 4)) {
        return false;
    }
    if (stored >= size) {
        return readAll(file, data, size);
    }
    const long long left = remaining(file);
    if (left >= 0 && stored > left) {
        return false;
    }
    HeapBuffer buffer = heapBuffer(stored ? stored : 1);
    if (!buffer || !readAll(file, buffer.get(), stored)) {
        return false;
    }
    // Damaged data, or data that does not fill the block exactly, fails the read.
    uLongf produced = size;
    return uncompress(static_cast<Bytef*>(data), &produced, buffer.get(), stored) == Z_OK &&
           produced == size;
}
