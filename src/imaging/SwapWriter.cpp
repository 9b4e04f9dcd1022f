/*
 * Moves evicted blocks to the swap file on one background thread, which Write starts on first use.
 * Write appends to a queue guarded by one mutex and one condition variable. run takes blocks from
 * the front, writes each with the lock dropped, then records the result. Write, Settle, Flush and
 * run all wait on that one variable for different conditions, so every change is followed by
 * notify_all. A block whose write failed moves to failed_, keyed by offset, until Settle hands it
 * back or drops it.
 */
#include "imaging/SwapWriter.h"

#include <algorithm>
#include <cstring>
#include <system_error>

SwapWriter::SwapWriter(HANDLE file, std::size_t queueBytes) : file_(file), limit_(queueBytes) {}

SwapWriter::~SwapWriter() {
    {
        std::lock_guard hold(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

bool SwapWriter::Write(std::int64_t offset, std::shared_ptr<const BYTE> block, std::size_t size) {
    std::unique_lock hold(lock_);
    if (!thread_.joinable()) {
        try {
            thread_ = std::thread(&SwapWriter::run, this);
        } catch (const std::system_error&) {
            return false;
        }
    }
    // An empty queue lets in a block larger than the whole bound. With a 4 MiB limit and nothing
    // queued, a 6 MiB block is accepted, and the next Write waits until it has been written.
    changed_.wait(hold, [&] { return queued_ == 0 || queued_ + size <= limit_; });
    queue_.push_back({offset, size, std::move(block)});
    queued_ += size;
    hold.unlock();
    changed_.notify_all();
    return true;
}

bool SwapWriter::pending(std::int64_t offset) const {
    return (writing_ && writingOffset_ == offset) ||
           std::any_of(queue_.begin(), queue_.end(),
                       [&](const Block& b) { return b.offset == offset; });
}

bool SwapWriter::Settle(std::int64_t offset, BYTE* data, std::size_t size) {
    std::unique_lock hold(lock_);
    // pending is checked under the lock, so a block counts until run has finished with it, not
    // only while it is queued.
    changed_.wait(hold, [&] { return !pending(offset); });
    const auto kept = failed_.find(offset);
    if (kept == failed_.end()) {
        return false;
    }
    if (data) {
        std::memcpy(data, kept->second.bytes.get(), std::min(size, kept->second.size));
    }
    failed_.erase(kept);
    return data != nullptr;
}

void SwapWriter::Flush() {
    std::unique_lock hold(lock_);
    changed_.wait(hold, [&] { return queue_.empty() && !writing_; });
}

void SwapWriter::run() {
    std::unique_lock hold(lock_);
    for (;;) {
        changed_.wait(hold, [&] { return stopping_ || !queue_.empty(); });
        // Stopping is checked before the queue, so blocks still queued at destruction are never
        // written.
        if (stopping_) {
            return;
        }
        Block block = std::move(queue_.front());
        queue_.pop_front();
        writing_ = true;
        writingOffset_ = block.offset;
        hold.unlock();
        OVERLAPPED at;
        // The 64-bit offset is split in two: 0x100002000 gives Offset 0x2000 and OffsetHigh 1.
        at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(block.offset));
        at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(block.offset) >> 32);
        DWORD written = 0;
        const bool ok =
            WriteFile(file_, block.bytes.get(), static_cast<DWORD>(block.size), &written, &at) &&
            written == block.size;
        // A written block's pixels go back to their allocator here, off the lock.
        const std::size_t size = block.size;
        if (ok) {
            block.bytes.reset();
        }
        hold.lock();
        writing_ = false;
        // queued_ counted this block until now, so Write's bound also covers the block being
        // written.
        queued_ -= size;
        // A later write of the same block supersedes a failed one.
        failed_.erase(block.offset);
        if (!ok) {
            failed_.emplace(block.offset, std::move(block));
        }
        changed_.notify_all();
    }
}
