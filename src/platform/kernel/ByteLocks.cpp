/*
 * Wraps fcntl open-file-description locks that each cover one byte. lockByte sets, changes or
 * drops such a lock, blocking or not, and byteLockedElsewhere probes for a conflicting one. Both
 * build their flock request through oneByte.
 */
#include "platform/kernel/ByteLocks.h"

#include <cerrno>
#include <fcntl.h>

namespace platform::kernel {

namespace {

struct flock oneByte(off_t byte, short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = byte;
    lock.l_len = 1;
    return lock;
}

} // namespace

bool lockByte(int fd, off_t byte, ByteLock kind, bool wait) {
    const short type = kind == ByteLock::Shared      ? F_RDLCK
                       : kind == ByteLock::Exclusive ? F_WRLCK
                                                     : F_UNLCK;
    struct flock lock = oneByte(byte, type);
    // Only an interrupting signal causes a retry; any other error, such as a conflict when not
    // waiting, returns false.
    while (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) != 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

bool byteLockedElsewhere(int fd, off_t byte) {
    struct flock probe = oneByte(byte, F_WRLCK);
    // A write-lock probe conflicts with any lock, but never with this description's own, so only
    // other opens are reported.
    return fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
}

} // namespace platform::kernel
