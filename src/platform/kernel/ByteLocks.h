#pragma once
// Open-file-description locks on single bytes: they belong to one open of a file, conflict with
// every other open (in this process or another) and vanish when the holder closes or dies.

#include <sys/types.h>

namespace platform::kernel {

enum class ByteLock { Shared, Exclusive, None };

// Takes or drops a lock; with `wait` the call blocks until the lock can be had.
bool lockByte(int fd, off_t byte, ByteLock kind, bool wait);

// Whether another open of the file holds any lock on the byte.
bool byteLockedElsewhere(int fd, off_t byte);

} // namespace platform::kernel
