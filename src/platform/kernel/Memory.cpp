/*
 * Global memory blocks are handle objects that own a zeroed buffer; Lock, Unlock, Size and Free
 * find them through lookup<GlobalBlock>, so a handle of any other kind fails with
 * ERROR_INVALID_HANDLE. The heap functions accept only the one ProcessHeap handle, made on first
 * use, and pass straight to malloc and free. GlobalMemoryStatus fills its figures from sysconf
 * page counts.
 */
#include "platform/kernel/Memory.h"

#include "platform/kernel/Handles.h"
#include "platform/kernel/LastError.h"

#include <cstdlib>
#include <unistd.h>

namespace {

class GlobalBlock : public platform::kernel::Object {
public:
    GlobalBlock(void* data, SIZE_T size) : data(data), size(size) {}
    // Runs when the last shared pointer goes, that is after GlobalFree and after any call still
    // holding the block.
    ~GlobalBlock() override { std::free(data); }
    void* const data;
    const SIZE_T size;
    // Lock count; GlobalUnlock never takes it below zero.
    int locks = 0;
};

// The one process heap; HeapAlloc and HeapFree accept only it.
class ProcessHeap : public platform::kernel::Object {};

HANDLE processHeap() {
    // Function-local static: the heap handle is added once, on first call, and never removed.
    static HANDLE heap = platform::kernel::addHandle(std::make_shared<ProcessHeap>());
    return heap;
}

} // namespace

HGLOBAL GlobalAlloc(UINT, SIZE_T bytes) {
    // Blocks are always zeroed: callers that ask for GHND rely on it, the rest cannot tell.
    void* data = std::calloc(bytes ? bytes : 1, 1);
    if (!data) {
        return platform::kernel::fail(ERROR_NOT_ENOUGH_MEMORY, HGLOBAL{});
    }
    // The size recorded is the one requested, so a zero-byte block reports 0 though one byte was
    // allocated.
    return platform::kernel::addHandle(std::make_shared<GlobalBlock>(data, bytes));
}

LPVOID GlobalLock(HGLOBAL memory) {
    auto block = platform::kernel::lookup<GlobalBlock>(memory);
    if (!block) {
        return nullptr;
    }
    ++block->locks;
    return block->data;
}

BOOL GlobalUnlock(HGLOBAL memory) {
    auto block = platform::kernel::lookup<GlobalBlock>(memory);
    if (!block) {
        return FALSE;
    }
    if (block->locks > 0) {
        --block->locks;
    }
    SetLastError(NO_ERROR); // FALSE with NO_ERROR means the block is now unlocked
    // TRUE while locks remain: after two locks, the first unlock returns TRUE and the second
    // returns FALSE.
    return block->locks > 0 ? TRUE : FALSE;
}

SIZE_T GlobalSize(HGLOBAL memory) {
    auto block = platform::kernel::lookup<GlobalBlock>(memory);
    return block ? block->size : 0;
}

HGLOBAL GlobalFree(HGLOBAL memory) {
    if (!platform::kernel::lookup<GlobalBlock>(memory)) {
        return memory; // failure returns the handle
    }
    platform::kernel::removeHandle(memory);
    return nullptr;
}

HANDLE GetProcessHeap() {
    return processHeap();
}

LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes) {
    if (heap != processHeap()) {
        return platform::kernel::fail(ERROR_INVALID_HANDLE, LPVOID{});
    }
    // A zero-byte request still allocates one byte, so success always gives a non-null pointer.
    void* data = (flags & HEAP_ZERO_MEMORY) ? std::calloc(bytes ? bytes : 1, 1)
                                            : std::malloc(bytes ? bytes : 1);
    if (!data) {
        return platform::kernel::fail(ERROR_NOT_ENOUGH_MEMORY, LPVOID{});
    }
    return data;
}

BOOL HeapFree(HANDLE heap, DWORD, LPVOID memory) {
    if (heap != processHeap()) {
        return platform::kernel::fail(ERROR_INVALID_HANDLE, FALSE);
    }
    std::free(memory);
    return TRUE;
}

void GlobalMemoryStatus(MEMORYSTATUS* status) {
    if (!status) {
        return;
    }
    const auto pageSize = static_cast<SIZE_T>(sysconf(_SC_PAGESIZE));
    const auto total = static_cast<SIZE_T>(sysconf(_SC_PHYS_PAGES)) * pageSize;
    const auto available = static_cast<SIZE_T>(sysconf(_SC_AVPHYS_PAGES)) * pageSize;
    *status = MEMORYSTATUS{};
    status->dwLength = sizeof(MEMORYSTATUS);
    status->dwTotalPhys = total;
    status->dwAvailPhys = available;
    // Integer percentage of memory in use: with 8 GiB in total and 2 GiB available, it is 100 - 25
    // = 75.
    status->dwMemoryLoad = total ? static_cast<DWORD>(100 - available * 100 / total) : 0;
    // Page file and virtual figures repeat the physical ones.
    status->dwTotalPageFile = total;
    status->dwAvailPageFile = available;
    status->dwTotalVirtual = total;
    status->dwAvailVirtual = available;
}
