/*
 * Checks the emulated global-memory and process-heap calls: zeroed allocation, lock counting,
 * freeing, refusal of bad handles, failure on impossible sizes, and the physical-memory status
 * report. Each test stands alone and uses only the calls under test.
 */
#include "platform/kernel/Memory.h"
#include "platform/kernel/Handles.h"

#include <gtest/gtest.h>

namespace {

TEST(Memory, GlobalBlocksAreZeroedLockedAndFreed) {
    // GHND asks for a zero-filled block, which the loop below checks byte by byte.
    HGLOBAL block = GlobalAlloc(GHND, 4096);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(GlobalSize(block), 4096u);
    auto* bytes = static_cast<unsigned char*>(GlobalLock(block));
    ASSERT_NE(bytes, nullptr);
    for (int i = 0; i < 4096; ++i) {
        ASSERT_EQ(bytes[i], 0) << i;
    }
    bytes[4095] = 7;
    EXPECT_EQ(GlobalLock(block), bytes); // a second lock gives the same address
    // Two locks were taken, so the first unlock leaves one and returns TRUE.
    EXPECT_TRUE(GlobalUnlock(block));    // still locked once
    // A sentinel error value, so a FALSE result can be told apart from a failure: NO_ERROR means
    // the lock count reached zero.
    SetLastError(99);
    EXPECT_FALSE(GlobalUnlock(block));
    EXPECT_EQ(GetLastError(), NO_ERROR); // FALSE with NO_ERROR: now unlocked
    EXPECT_EQ(static_cast<unsigned char*>(GlobalLock(block))[4095], 7);
    GlobalUnlock(block);
    // GlobalFree returns null on success. The loop below shows it returns its argument on failure.
    EXPECT_EQ(GlobalFree(block), nullptr);

    // A freed, null or foreign handle fails without touching memory.
    int local = 0;
    for (HGLOBAL bad : {block, HGLOBAL{}, reinterpret_cast<HGLOBAL>(&local)}) {
        EXPECT_EQ(GlobalLock(bad), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        EXPECT_FALSE(GlobalUnlock(bad));
        EXPECT_EQ(GlobalSize(bad), 0u);
        EXPECT_EQ(GlobalFree(bad), bad);
    }
}

TEST(Memory, ImpossibleSizesFailWithoutCrashing) {
    // 2^62 bytes cannot be provided, so both allocators must return null with
    // ERROR_NOT_ENOUGH_MEMORY.
    EXPECT_EQ(GlobalAlloc(GHND, SIZE_T(1) << 62), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(HeapAlloc(GetProcessHeap(), 0, SIZE_T(1) << 62), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
}

TEST(Memory, ProcessHeapAllocatesAndFrees) {
    HANDLE heap = GetProcessHeap();
    EXPECT_EQ(heap, GetProcessHeap());
    auto* zeroed = static_cast<unsigned char*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 1000));
    ASSERT_NE(zeroed, nullptr);
    EXPECT_EQ(zeroed[0], 0);
    EXPECT_EQ(zeroed[999], 0);
    EXPECT_TRUE(HeapFree(heap, 0, zeroed));
    // Freeing a null pointer succeeds, but using a null heap fails.
    EXPECT_TRUE(HeapFree(heap, 0, nullptr));
    EXPECT_EQ(HeapAlloc(nullptr, 0, 10), nullptr);
    EXPECT_FALSE(HeapFree(nullptr, 0, nullptr));
}

TEST(Memory, StatusReportsPhysicalMemory) {
    MEMORYSTATUS status{};
    GlobalMemoryStatus(&status);
    EXPECT_EQ(status.dwLength, sizeof(MEMORYSTATUS));
    EXPECT_GT(status.dwTotalPhys, SIZE_T(64) << 20);
    EXPECT_LE(status.dwAvailPhys, status.dwTotalPhys);
    EXPECT_LE(status.dwMemoryLoad, 100u);
}

} // namespace
