/*
 * Holds the last error code per thread and maps POSIX errno values to the nearest Windows error
 * codes.
 */
#include "platform/kernel/LastError.h"

#include <cerrno>

namespace {
// Each thread has its own copy, so one thread's failure does not overwrite the code another thread
// is about to read.
thread_local DWORD lastError = ERROR_SUCCESS;
}

DWORD GetLastError() {
    return lastError;
}

void SetLastError(DWORD code) {
    lastError = code;
}

namespace platform::kernel {

DWORD errorFromErrno(int err) {
    switch (err) {
    case 0:
        return ERROR_SUCCESS;
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return ERROR_ACCESS_DENIED;
    case EEXIST:
        return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY:
        return ERROR_DIR_NOT_EMPTY;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return ERROR_DISK_FULL;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case EBADF:
        return ERROR_INVALID_HANDLE;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    // A call that would block is reported as a sharing violation.
    case EWOULDBLOCK:
        return ERROR_SHARING_VIOLATION;
    // Any errno not listed above becomes ERROR_ACCESS_DENIED.
    default:
        return ERROR_ACCESS_DENIED;
    }
}

} // namespace platform::kernel
