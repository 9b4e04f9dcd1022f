/*
 * Implements Win32 file calls over POSIX descriptors. CreateFileW maps the creation disposition to
 * open flags and opens the file. It runs the share check in claimShare under a whole-file flock,
 * truncates only after that check, and registers a File as a handle. The File's destructor unlinks
 * the path when delete-on-close was asked for, then closes the descriptor. The other handle calls
 * find the File through fileFor, which also checks the access it was opened with. Share modes live
 * as shared locks on marker bytes near the top of the off_t range, and DeleteFileW consults them
 * as well.
 */
#include "platform/kernel/Files.h"

#include "platform/kernel/ByteLocks.h"
#include "platform/kernel/Handles.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/Paths.h"

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::kernel::fail;
using platform::kernel::failWithErrno;

namespace {

// The position an OVERLAPPED names; unused without one.
off_t positionOf(const OVERLAPPED* overlapped) {
    // Example: OffsetHigh 1 and Offset 0x10 give position 0x100000010.
    return overlapped
               ? static_cast<off_t>((static_cast<std::uint64_t>(overlapped->OffsetHigh) << 32) |
                                    overlapped->Offset)
               : 0;
}

// Marker bytes for share modes: each open holds a shared lock on the bytes of the access it has
// and of the sharing it refuses; a new open that conflicts finds another description's lock there.
constexpr off_t markerBase = std::numeric_limits<off_t>::max() - 64;
// Each enumerator is an offset from markerBase, so the six markers occupy markerBase + 0 to
// markerBase + 5.
enum Marker : off_t { HasRead, HasWrite, HasDelete, DenyRead, DenyWrite, DenyDelete };

// True only when a different open of the file holds the marker; this descriptor's own markers are
// never seen.
bool markerHeld(int fd, Marker marker) {
    return platform::kernel::byteLockedElsewhere(fd, markerBase + marker);
}

// The lock is shared, so any number of compatible opens can hold the same marker. It is
// non-blocking and fails on a write-only descriptor.
bool holdMarker(int fd, Marker marker) {
    return platform::kernel::lockByte(fd, markerBase + marker, platform::kernel::ByteLock::Shared,
                                      false);
}

// Serialises the check-and-mark step of concurrent opens of one file, across processes.
class FileGuard {
public:
    explicit FileGuard(int fd) : fd_(fd) {
        // flock belongs to the open file description, so it serialises opens in this process and
        // in others alike; an interrupted wait is retried.
        while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    // Releases the lock on every exit path, including the early returns in claimShare and
    // DeleteFileW.
    ~FileGuard() { flock(fd_, LOCK_UN); }
    FileGuard(const FileGuard&) = delete;
    FileGuard& operator=(const FileGuard&) = delete;

private:
    int fd_;
};

struct Wants {
    bool read, write, remove;
};

// Checks the new open against every other open of the file and, when compatible, records it. A
// write-only descriptor cannot hold shared locks, so such an open is checked but not recorded.
bool claimShare(int fd, Wants access, DWORD shareMode, bool recordable) {
    // An open without data access takes no part in sharing, as on Windows.
    const bool takesPart = access.read || access.write || access.remove;
    // Example: read access with FILE_SHARE_READ alone denies write and delete to every other open.
    const Wants denies{takesPart && !(shareMode & FILE_SHARE_READ),
                       takesPart && !(shareMode & FILE_SHARE_WRITE),
                       takesPart && !(shareMode & FILE_SHARE_DELETE)};
    FileGuard guard(fd);
    // Two kinds of conflict are checked: the new open wants an access another open refuses, or it
    // refuses an access another open already has. Example: an existing writer holds HasWrite, so a
    // new open with share mode 0 denies write and is refused.
    if ((access.read && markerHeld(fd, DenyRead)) || (access.write && markerHeld(fd, DenyWrite)) ||
        (access.remove && markerHeld(fd, DenyDelete)) || (denies.read && markerHeld(fd, HasRead)) ||
        (denies.write && markerHeld(fd, HasWrite)) ||
        (denies.remove && markerHeld(fd, HasDelete))) {
        return false;
    }
    const std::pair<bool, Marker> wanted[] = {
        {access.read, HasRead},  {access.write, HasWrite},  {access.remove, HasDelete},
        {denies.read, DenyRead}, {denies.write, DenyWrite}, {denies.remove, DenyDelete}};
    for (const auto& [want, marker] : wanted) {
        // If a lock fails partway, the caller closes fd, and that drops the markers already taken.
        if (want && recordable && !holdMarker(fd, marker)) {
            return false;
        }
    }
    return true;
}

// A handle object that owns the descriptor; access is the GENERIC_READ / GENERIC_WRITE / DELETE
// mask that fileFor checks.
class File : public platform::kernel::Object {
public:
    File(int fd, DWORD access, std::string path, bool deleteOnClose)
        : fd(fd), access(access), path(std::move(path)), deleteOnClose(deleteOnClose) {}
    ~File() override {
        if (deleteOnClose) {
            // The path is unlinked before the descriptor is closed.
            unlink(path.c_str());
        }
        close(fd);
    }
    const int fd;
    const DWORD access;
    const std::string path;
    const bool deleteOnClose;
};

std::shared_ptr<File> fileFor(HANDLE handle, DWORD neededAccess) {
    auto file = platform::kernel::lookup<File>(handle);
    // A needed access of 0 asks only for a valid handle; a null lookup result is returned as it
    // is.
    if (file && (file->access & neededAccess) != neededAccess) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return file;
}

bool parentExists(const std::string& path) {
    const auto slash = path.rfind('/');
    // A bare name refers to the current directory, which is taken to exist; for "/name" the root
    // is checked.
    if (slash == std::string::npos) {
        return true;
    }
    struct stat st {};
    return stat(slash == 0 ? "/" : path.substr(0, slash).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// ENOENT means a missing file, or a missing folder on the way to it.
DWORD missingError(const std::string& path) {
    return parentExists(path) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

DWORD openError(int err, const std::string& path) {
    return err == ENOENT ? missingError(path) : platform::kernel::errorFromErrno(err);
}

std::string nativePath(LPCWSTR name) {
    // A null or empty name gives an empty string, which every caller reports as
    // ERROR_PATH_NOT_FOUND.
    return name && *name ? platform::paths::toNative(name) : std::string();
}

} // namespace

HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE) {
    const std::string path = nativePath(fileName);
    if (path.empty()) {
        return fail(ERROR_PATH_NOT_FOUND, INVALID_HANDLE_VALUE);
    }
    const bool deleteOnClose = flagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE;
    // Delete-on-close counts as delete access, so it conflicts with opens that refuse delete
    // sharing.
    const Wants wants{(desiredAccess & GENERIC_READ) != 0, (desiredAccess & GENERIC_WRITE) != 0,
                      (desiredAccess & DELETE) != 0 || deleteOnClose};

    int flags = O_CLOEXEC;
    // CREATE_ALWAYS and OPEN_ALWAYS open with the same flags; CREATE_ALWAYS truncates only after
    // the share check.
    switch (creationDisposition) {
    case CREATE_NEW:
        flags |= O_CREAT | O_EXCL;
        break;
    case CREATE_ALWAYS:
    case OPEN_ALWAYS:
        flags |= O_CREAT;
        break;
    case OPEN_EXISTING:
        break;
    case TRUNCATE_EXISTING:
        if (!wants.write) {
            return fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
        }
        break;
    default:
        return fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
    }

    struct stat before {};
    // Existence before the open decides whether CREATE_ALWAYS truncates and whether
    // ERROR_ALREADY_EXISTS is reported; directories are refused outright.
    const bool existed = stat(path.c_str(), &before) == 0;
    if (existed && S_ISDIR(before.st_mode)) {
        return fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
    }
    // The mode applies only when the file is created, and the process umask still narrows it.
    const mode_t mode = (flagsAndAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    // Share markers need a readable descriptor, so writers open for reading too where allowed.
    int fd = open(path.c_str(), flags | (wants.write ? O_RDWR : O_RDONLY), mode);
    bool readable = true;
    // Falls back to write-only only for a write-without-read request that read permission blocked;
    // such an open is checked but leaves no markers.
    if (fd < 0 && wants.write && !wants.read && errno == EACCES) {
        fd = open(path.c_str(), flags | O_WRONLY, mode);
        readable = false;
    }
    if (fd < 0) {
        // EEXIST comes from CREATE_NEW over an existing file.
        if (errno == EEXIST) {
            return fail(ERROR_FILE_EXISTS, INVALID_HANDLE_VALUE);
        }
        return fail(openError(errno, path), INVALID_HANDLE_VALUE);
    }
    if (!claimShare(fd, wants, shareMode, readable)) {
        // Closing the descriptor drops any markers claimShare took before it failed.
        close(fd);
        return fail(ERROR_SHARING_VIOLATION, INVALID_HANDLE_VALUE);
    }
    // Truncation waits until the share check passed, so a refused open never destroys data.
    const bool truncate = creationDisposition == TRUNCATE_EXISTING ||
                          (creationDisposition == CREATE_ALWAYS && existed);
    if (truncate && ftruncate(fd, 0) != 0) {
        const int err = errno;
        close(fd);
        return failWithErrno(err, INVALID_HANDLE_VALUE);
    }
    const DWORD access = (wants.read ? GENERIC_READ : 0) | (wants.write ? GENERIC_WRITE : 0) |
                         (wants.remove ? DELETE : 0);
    HANDLE handle =
        platform::kernel::addHandle(std::make_shared<File>(fd, access, path, deleteOnClose));
    const bool reportsExisting =
        existed && (creationDisposition == CREATE_ALWAYS || creationDisposition == OPEN_ALWAYS);
    // Success over an existing file with CREATE_ALWAYS or OPEN_ALWAYS still sets
    // ERROR_ALREADY_EXISTS, so that callers can tell it from a fresh create.
    SetLastError(reportsExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

BOOL ReadFile(HANDLE handle, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead,
              OVERLAPPED* overlapped) {
    if (bytesRead) {
        *bytesRead = 0;
    }
    auto file = fileFor(handle, GENERIC_READ);
    if (!file) {
        return FALSE;
    }
    auto* out = static_cast<char*>(buffer);
    const off_t at = positionOf(overlapped);
    DWORD done = 0;
    // Loops until the request is met or end of file. Reaching end of file early still returns
    // TRUE, with fewer bytes.
    while (done < bytesToRead) {
        // With an OVERLAPPED, pread works at an absolute offset and leaves the file pointer
        // unchanged.
        const ssize_t n = overlapped ? pread(file->fd, out + done, bytesToRead - done, at + done)
                                     : read(file->fd, out + done, bytesToRead - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return failWithErrno(errno, FALSE);
        }
        if (n == 0) {
            break;
        }
        // The count is stored after each chunk, so a later error still reports the bytes already
        // read.
        done += static_cast<DWORD>(n);
        if (bytesRead) {
            *bytesRead = done;
        }
    }
    if (overlapped) {
        overlapped->InternalHigh = done;
    }
    return TRUE;
}

BOOL WriteFile(HANDLE handle, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
               OVERLAPPED* overlapped) {
    if (bytesWritten) {
        *bytesWritten = 0;
    }
    auto file = fileFor(handle, GENERIC_WRITE);
    if (!file) {
        return FALSE;
    }
    const auto* in = static_cast<const char*>(buffer);
    const off_t at = positionOf(overlapped);
    DWORD done = 0;
    while (done < bytesToWrite) {
        const ssize_t n = overlapped ? pwrite(file->fd, in + done, bytesToWrite - done, at + done)
                                     : write(file->fd, in + done, bytesToWrite - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // A write that moves no bytes is reported as ENOSPC; without this the loop would spin.
            return failWithErrno(n < 0 ? errno : ENOSPC, FALSE);
        }
        done += static_cast<DWORD>(n);
        if (bytesWritten) {
            *bytesWritten = done;
        }
    }
    if (overlapped) {
        overlapped->InternalHigh = done;
    }
    return TRUE;
}

DWORD SetFilePointer(HANDLE handle, LONG distanceToMove, LPLONG distanceToMoveHigh,
                     DWORD moveMethod) {
    // Any open handle may seek; no access is required.
    auto file = fileFor(handle, 0);
    if (!file) {
        return INVALID_SET_FILE_POINTER;
    }
    // With a high part the two halves form one 64-bit distance; without, the low part is signed.
    const std::int64_t distance =
        distanceToMoveHigh
            ? static_cast<std::int64_t>(
                  (static_cast<std::uint64_t>(static_cast<DWORD>(*distanceToMoveHigh)) << 32) |
                  static_cast<DWORD>(distanceToMove))
            : distanceToMove;
    std::int64_t origin = 0;
    if (moveMethod == FILE_CURRENT) {
        // An lseek failure gives -1, which the check below reports.
        origin = lseek(file->fd, 0, SEEK_CUR);
    } else if (moveMethod == FILE_END) {
        struct stat st {};
        origin = fstat(file->fd, &st) == 0 ? st.st_size : -1;
    } else if (moveMethod != FILE_BEGIN) {
        return fail(ERROR_INVALID_PARAMETER, INVALID_SET_FILE_POINTER);
    }
    if (origin < 0) {
        return failWithErrno(errno, INVALID_SET_FILE_POINTER);
    }
    // Rejects a target that would overflow 64 bits.
    if ((distance > 0 && origin > std::numeric_limits<std::int64_t>::max() - distance)) {
        return fail(ERROR_INVALID_PARAMETER, INVALID_SET_FILE_POINTER);
    }
    const std::int64_t target = origin + distance;
    if (target < 0) {
        return fail(ERROR_NEGATIVE_SEEK, INVALID_SET_FILE_POINTER);
    }
    // Without a high part the result must fit the low DWORD, and 0xFFFFFFFF is excluded because it
    // is the failure value.
    if (!distanceToMoveHigh && target > 0xFFFFFFFELL) {
        return fail(ERROR_INVALID_PARAMETER, INVALID_SET_FILE_POINTER);
    }
    if (lseek(file->fd, static_cast<off_t>(target), SEEK_SET) < 0) {
        return failWithErrno(errno, INVALID_SET_FILE_POINTER);
    }
    if (distanceToMoveHigh) {
        *distanceToMoveHigh = static_cast<LONG>(target >> 32);
    }
    SetLastError(NO_ERROR); // callers tell a real 0xFFFFFFFF low part from failure by this
    return static_cast<DWORD>(target & 0xFFFFFFFF);
}

BOOL SetFilePointerEx(HANDLE file, LONGLONG distanceToMove, LONGLONG* newPosition,
                      DWORD moveMethod) {
    // Example: a distance of -16 splits into high -1 and low 0xFFFFFFF0, which SetFilePointer
    // joins back into -16.
    LONG high = static_cast<LONG>(distanceToMove >> 32);
    const DWORD low =
        SetFilePointer(file, static_cast<LONG>(distanceToMove & 0xFFFFFFFF), &high, moveMethod);
    // 0xFFFFFFFF is a valid low part, so only a set error marks failure.
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) {
        return FALSE;
    }
    if (newPosition) {
        *newPosition = (static_cast<LONGLONG>(high) << 32) | low;
    }
    return TRUE;
}

BOOL SetEndOfFile(HANDLE handle) {
    auto file = fileFor(handle, GENERIC_WRITE);
    if (!file) {
        return FALSE;
    }
    const off_t position = lseek(file->fd, 0, SEEK_CUR);
    // Truncates or extends the file to the current position.
    if (position < 0 || ftruncate(file->fd, position) != 0) {
        return failWithErrno(errno, FALSE);
    }
    return TRUE;
}

DWORD GetFileSize(HANDLE handle, LPDWORD fileSizeHigh) {
    auto file = fileFor(handle, 0);
    struct stat st {};
    if (!file || fstat(file->fd, &st) != 0) {
        if (file) {
            SetLastError(platform::kernel::errorFromErrno(errno));
        }
        return INVALID_FILE_SIZE;
    }
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (fileSizeHigh) {
        *fileSizeHigh = static_cast<DWORD>(size >> 32);
    }
    // Cleared so that a real low part of 0xFFFFFFFF can be told from INVALID_FILE_SIZE.
    SetLastError(NO_ERROR);
    return static_cast<DWORD>(size & 0xFFFFFFFF);
}

BOOL FlushFileBuffers(HANDLE handle) {
    auto file = fileFor(handle, GENERIC_WRITE);
    if (!file) {
        return FALSE;
    }
    return fsync(file->fd) == 0 ? TRUE : failWithErrno(errno, FALSE);
}

BOOL DeleteFileW(LPCWSTR fileName) {
    const std::string path = nativePath(fileName);
    struct stat st {};
    // lstat examines a symbolic link itself, so a link is removed rather than its target.
    if (path.empty() || lstat(path.c_str(), &st) != 0) {
        return fail(path.empty() ? ERROR_PATH_NOT_FOUND : openError(errno, path), FALSE);
    }
    if (S_ISDIR(st.st_mode)) {
        return fail(ERROR_ACCESS_DENIED, FALSE);
    }
    // An open that refused delete sharing keeps the file, as on Windows.
    const int fd = S_ISREG(st.st_mode) ? open(path.c_str(), O_RDONLY | O_CLOEXEC) : -1;
    if (fd >= 0) {
        // Holding the guard keeps new opens from recording markers between the check and the
        // unlink.
        FileGuard guard(fd);
        const bool refused = markerHeld(fd, DenyDelete);
        const bool removed = !refused && unlink(path.c_str()) == 0;
        // errno is saved before close, which may overwrite it.
        const int err = errno;
        close(fd);
        if (!removed) {
            return refused ? fail(ERROR_SHARING_VIOLATION, FALSE) : failWithErrno(err, FALSE);
        }
        return TRUE;
    }
    return unlink(path.c_str()) == 0 ? TRUE : failWithErrno(errno, FALSE);
}

DWORD GetFileAttributesW(LPCWSTR fileName) {
    const std::string path = nativePath(fileName);
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) != 0) {
        return fail(path.empty() ? ERROR_PATH_NOT_FOUND : openError(errno, path),
                    INVALID_FILE_ATTRIBUTES);
    }
    if (S_ISDIR(st.st_mode)) {
        return FILE_ATTRIBUTE_DIRECTORY;
    }
    // Any write permission bit makes the file writable; every file that is not a directory also
    // reports FILE_ATTRIBUTE_ARCHIVE.
    const DWORD readOnly = (st.st_mode & 0222) ? 0 : FILE_ATTRIBUTE_READONLY;
    return FILE_ATTRIBUTE_ARCHIVE | readOnly;
}

BOOL CreateDirectoryW(LPCWSTR pathName, LPSECURITY_ATTRIBUTES) {
    const std::string path = nativePath(pathName);
    if (path.empty()) {
        return fail(ERROR_PATH_NOT_FOUND, FALSE);
    }
    // The process umask narrows the 0777 mode. ENOENT here can only mean a missing parent, hence
    // ERROR_PATH_NOT_FOUND.
    if (mkdir(path.c_str(), 0777) != 0) {
        return fail(errno == ENOENT ? ERROR_PATH_NOT_FOUND
                                    : platform::kernel::errorFromErrno(errno),
                    FALSE);
    }
    return TRUE;
}

BOOL RemoveDirectoryW(LPCWSTR pathName) {
    const std::string path = nativePath(pathName);
    if (path.empty() || rmdir(path.c_str()) != 0) {
        return fail(path.empty() ? ERROR_PATH_NOT_FOUND : openError(errno, path), FALSE);
    }
    return TRUE;
}
