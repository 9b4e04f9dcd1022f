/*
 * Gives mutex handles both a per-process ownership record and, for named mutexes, a presence mark
 * visible to other processes. A Core holds the owner thread, owner process and recursion count,
 * and all handles of one process to one name share it through a map of weak pointers. Across
 * processes a name is a lock file: each handle holds a shared lock on byte 0, and takeName decides
 * whether the name already existed by asking whether byte 0 is locked elsewhere. CreateMutexW and
 * OpenMutexW hold the names lock across takeName and the map update, so two threads cannot give
 * one name two Cores. Ownership lives only in Core and is never seen by another process.
 */
#include "platform/kernel/Mutexes.h"

#include "platform/kernel/ByteLocks.h"
#include "platform/kernel/Handles.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/Text.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using platform::kernel::ByteLock;
using platform::kernel::byteLockedElsewhere;
using platform::kernel::fail;
using platform::kernel::lockByte;

namespace {

// Byte 0 of a lock file: a shared lock per open handle. Byte 1: held while a process checks and
// takes byte 0, so creation and opening by two processes cannot interleave.
constexpr off_t presenceByte = 0;
constexpr off_t guardByte = 1;

// The mkdir result is ignored, so an existing folder is reused; if the folder cannot be made, the
// later open reports the error.
std::string lockFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime) {
        return runtime;
    }
    const std::string folder = "/tmp/fabrisk-" + std::to_string(getuid());
    mkdir(folder.c_str(), 0700);
    return folder;
}

// Every UTF-8 byte outside the plain set, '%' and '/' included, becomes %XX, so a name cannot
// reach outside the folder and distinct names map to distinct files. For example "Global\App"
// gives "mutex-Global%5CApp". Names stay case-sensitive, so "a" and "A" are different files.
std::string lockFileFor(std::u16string_view name) {
    static const char hex[] = "0123456789ABCDEF";
    std::string file = lockFolder() + "/mutex-";
    for (unsigned char c : platform::text::toUtf8(name)) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '(' || c == ')' || c == '-' || c == '_' ||
                           c == '.';
        if (plain) {
            file += static_cast<char>(c);
        } else {
            file += '%';
            file += hex[c >> 4];
            file += hex[c & 15];
        }
    }
    return file;
}

// Ownership, shared by every handle of this process to one mutex. The owner's process is kept
// too, so a forked child does not inherit its parent's ownership.
struct Core {
    std::mutex lock;
    // Checked together with owner, because thread ids alone could match in a forked child.
    pid_t ownerProcess = 0;
    std::thread::id owner;
    // Recursion depth; the mutex is unowned whenever this is 0, whatever owner still holds.
    unsigned count = 0;

    bool ownedByCaller() const {
        return count > 0 && ownerProcess == getpid() && owner == std::this_thread::get_id();
    }
};

// The handle object; fd is -1 for an unnamed mutex, which has no lock file.
class Mutex : public platform::kernel::Object {
public:
    Mutex(std::shared_ptr<Core> core, int fd) : core(std::move(core)), fd(fd) {}
    ~Mutex() override {
        if (fd >= 0) {
            close(fd);
        }
    }
    const std::shared_ptr<Core> core;
    const int fd;
};

// Weak pointers let the Core die with its last handle. The shown code never erases entries; an
// expired one is refilled by the next create or open of that name.
struct Names {
    std::mutex lock;
    std::map<std::u16string, std::weak_ptr<Core>> cores;
};

Names& names() {
    // Never deleted, so the map stays valid even if handles are released during program exit.
    static Names* instance = new Names;
    return *instance;
}

enum class Mode { Create, Open };

// Opens the name's lock file and takes a presence lock. `existed` tells whether any handle, of
// this process or another, held the name before. Returns -1 when the name cannot be taken.
int takeName(std::u16string_view name, Mode mode, bool& existed) {
    const std::string path = lockFileFor(name);
    // This counts the last path component plus its slash. Escaping triples a byte, so "mutex-" and
    // 83 escaped bytes make a 255-byte component, which is rejected here.
    if (path.size() - path.rfind('/') > 255) {
        return fail(ERROR_FILENAME_EXCED_RANGE, -1);
    }
    const int fd =
        open(path.c_str(), O_RDWR | O_CLOEXEC | (mode == Mode::Create ? O_CREAT : 0), 0600);
    if (fd < 0) {
        return fail(
            errno == ENOENT ? ERROR_FILE_NOT_FOUND : platform::kernel::errorFromErrno(errno), -1);
    }
    if (!lockByte(fd, guardByte, ByteLock::Exclusive, true)) {
        close(fd);
        return fail(ERROR_ACCESS_DENIED, -1);
    }
    // The test and the shared lock that follows both happen under the guard byte, so another
    // process cannot slip in between them.
    existed = byteLockedElsewhere(fd, presenceByte);
    const bool taken =
        (existed || mode == Mode::Create) && lockByte(fd, presenceByte, ByteLock::Shared, false);
    // The guard is dropped before `taken` is checked, so both the success path and the failure
    // path release it.
    lockByte(fd, guardByte, ByteLock::None, false);
    if (!taken) {
        close(fd);
        return fail(existed || mode == Mode::Create ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND,
                    -1);
    }
    return fd;
}

HANDLE makeHandle(std::shared_ptr<Core> core, int fd) {
    return platform::kernel::addHandle(std::make_shared<Mutex>(std::move(core), fd));
}

} // namespace

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCWSTR name) {
    const std::u16string_view key = platform::text::view(name);
    std::shared_ptr<Core> core;
    int fd = -1;
    bool existed = false;
    if (!key.empty()) {
        std::lock_guard guard(names().lock);
        fd = takeName(key, Mode::Create, existed);
        if (fd < 0) {
            return nullptr;
        }
        auto& slot = names().cores[std::u16string(key)];
        core = slot.lock();
        // A live Core in this process also counts as existing, whatever the lock test reported.
        existed = existed || core;
        if (!core) {
            core = std::make_shared<Core>();
            slot = core;
        }
    } else {
        core = std::make_shared<Core>();
    }
    // Initial ownership is granted only to the creator of a new name; opening an existing name
    // never takes ownership.
    if (initialOwner && !existed) {
        std::lock_guard guard(core->lock);
        core->ownerProcess = getpid();
        core->owner = std::this_thread::get_id();
        core->count = 1;
    }
    HANDLE handle = makeHandle(std::move(core), fd);
    // Set last, so the caller sees ERROR_ALREADY_EXISTS together with a valid handle.
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

// Access and inheritance arguments are ignored. A Core made here starts unowned.
HANDLE OpenMutexW(DWORD, BOOL, LPCWSTR name) {
    const std::u16string_view key = platform::text::view(name);
    if (key.empty()) {
        return fail(ERROR_INVALID_PARAMETER, HANDLE{});
    }
    std::lock_guard guard(names().lock);
    bool existed = false;
    const int fd = takeName(key, Mode::Open, existed);
    if (fd < 0) {
        return nullptr;
    }
    auto& slot = names().cores[std::u16string(key)];
    auto core = slot.lock();
    if (!core) {
        core = std::make_shared<Core>();
        slot = core;
    }
    SetLastError(ERROR_SUCCESS);
    return makeHandle(std::move(core), fd);
}

BOOL ReleaseMutex(HANDLE handle) {
    auto mutex = platform::kernel::lookup<Mutex>(handle);
    if (!mutex) {
        return FALSE;
    }
    std::lock_guard guard(mutex->core->lock);
    // Only the owning thread of the owning process may release; a second handle to the same name
    // shares the Core, so either handle can be used.
    if (!mutex->core->ownedByCaller()) {
        return fail(ERROR_NOT_OWNER, FALSE);
    }
    if (--mutex->core->count == 0) {
        // ownerProcess is left as it is; a zero count alone makes ownedByCaller false.
        mutex->core->owner = std::thread::id();
    }
    return TRUE;
}
