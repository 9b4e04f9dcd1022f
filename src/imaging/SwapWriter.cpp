#include "imaging/SwapWriter.h"

#include <algorithm>
#include <cstring>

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

std::unique_ptr<BYTE[]> SwapWriter::buffer(std::size_t size) {
    const auto fits =
        std::find_if(spare_.begin(), spare_.end(), [&](const Block& b) { return b.size == size; });
    if (fits == spare_.end()) {
        if (!spare_.empty()) {
            spare_.erase(spare_.begin());
        }
        return std::make_unique_for_overwrite<BYTE[]>(size);
    }
    std::unique_ptr<BYTE[]> bytes = std::move(fits->bytes);
    spare_.erase(fits);
    return bytes;
}

void SwapWriter::Write(std::int64_t offset, const BYTE* data, std::size_t size) {
    std::unique_lock hold(lock_);
    changed_.wait(hold, [&] { return queued_ == 0 || queued_ + size <= limit_; });
    Block block{offset, size, buffer(size)};
    queued_ += size;
    hold.unlock();
    std::memcpy(block.bytes.get(), data, size);
    hold.lock();
    queue_.push_back(std::move(block));
    if (!thread_.joinable()) {
        thread_ = std::thread(&SwapWriter::run, this);
    }
    hold.unlock();
    changed_.notify_all();
}

bool SwapWriter::pending(std::int64_t offset) const {
    return (writing_ && writingOffset_ == offset) ||
           std::any_of(queue_.begin(), queue_.end(),
                       [&](const Block& b) { return b.offset == offset; });
}

bool SwapWriter::Settle(std::int64_t offset, BYTE* data, std::size_t size) {
    std::unique_lock hold(lock_);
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

std::size_t SwapWriter::FailedCount() {
    std::lock_guard hold(lock_);
    return failed_.size();
}

void SwapWriter::run() {
    std::unique_lock hold(lock_);
    for (;;) {
        changed_.wait(hold, [&] { return stopping_ || !queue_.empty(); });
        if (stopping_) {
            return;
        }
        Block block = std::move(queue_.front());
        queue_.pop_front();
        writing_ = true;
        writingOffset_ = block.offset;
        hold.unlock();
        OVERLAPPED at;
        at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(block.offset));
        at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(block.offset) >> 32);
        DWORD written = 0;
        const bool ok =
            WriteFile(file_, block.bytes.get(), static_cast<DWORD>(block.size), &written, &at) &&
            written == block.size;
        hold.lock();
        writing_ = false;
        queued_ -= block.size;
        // A later write of the same block supersedes a failed one.
        failed_.erase(block.offset);
        if (!ok) {
            failed_.emplace(block.offset, std::move(block));
        } else {
            std::size_t kept = queued_ + block.size;
            for (const Block& b : spare_) {
                kept += b.size;
            }
            if (kept <= limit_) {
                spare_.push_back(std::move(block));
            }
        }
        changed_.notify_all();
    }
}
