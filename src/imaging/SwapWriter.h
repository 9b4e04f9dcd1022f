#pragma once
// Writes the blocks of evicted tiles to an image's swap file on a thread of its own, so that the
// work that needed the room goes on while the block is written. The queue holds the tiles' own
// pixel blocks, kept alive after the tiles let them go, up to a bound in bytes. A block whose
// write failed is kept for its tile to take back, so that a full disk loses no pixels.

#include "platform/kernel/Files.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

class SwapWriter {
public:
    // Writes to `file` at explicit positions; `queueBytes` bounds the blocks waiting.
    SwapWriter(HANDLE file, std::size_t queueBytes);
    // Ends the thread once the write under way is done; blocks still queued are dropped, for the
    // file goes with the writer.
    ~SwapWriter();
    SwapWriter(const SwapWriter&) = delete;
    SwapWriter& operator=(const SwapWriter&) = delete;

    // Queues `size` bytes of `block` for position `offset`, waiting while the queue is full; the
    // bytes must not change until written. False (nothing queued) when no thread can be had.
    bool Write(std::int64_t offset, std::shared_ptr<const BYTE> block, std::size_t size);
    // Makes the block at `offset` safe to read from the file or to write there directly: waits
    // for its queued write. When that write failed, copies the kept bytes into `data` (up to
    // `size`) and returns true, for the file does not hold them; a null `data` drops them.
    bool Settle(std::int64_t offset, BYTE* data, std::size_t size);
    // Waits until every queued block is written (or kept after a failed write).
    void Flush();

private:
    struct Block {
        std::int64_t offset = 0;
        std::size_t size = 0;
        std::shared_ptr<const BYTE> bytes;
    };
    void run();
    bool pending(std::int64_t offset) const;

    HANDLE file_;
    std::size_t limit_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<Block> queue_;
    // Bytes queued or being written.
    std::size_t queued_ = 0;
    bool writing_ = false;
    std::int64_t writingOffset_ = 0;
    std::map<std::int64_t, Block> failed_;
    bool stopping_ = false;
    std::thread thread_;
};
