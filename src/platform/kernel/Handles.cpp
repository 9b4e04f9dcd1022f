/*
 * Keeps every kernel object that a handle names in one process-wide map from the object's address
 * to a shared pointer, guarded by a mutex. addHandle stores the object and hands back its address
 * as the handle. findHandle returns a shared copy, so a caller keeps the object alive even if
 * another thread removes it meanwhile. removeHandle drops the table's reference, and CloseHandle
 * turns a failed removal into ERROR_INVALID_HANDLE.
 */
#include "platform/kernel/Handles.h"

#include <mutex>
#include <unordered_map>

namespace platform::kernel {

namespace {

struct Table {
    std::mutex lock;
    std::unordered_map<const void*, std::shared_ptr<Object>> objects;
};

Table& table() {
    static Table* instance = new Table; // never destroyed: handles may be closed during exit
    return *instance;
}

} // namespace

Object* addHandle(std::shared_ptr<Object> object) {
    Object* raw = object.get();
    std::lock_guard guard(table().lock);
    table().objects.emplace(raw, std::move(object));
    return raw;
}

std::shared_ptr<Object> findHandle(const void* handle) {
    if (!handle) {
        return nullptr;
    }
    std::lock_guard guard(table().lock);
    auto it = table().objects.find(handle);
    // A copy of the pointer is returned, so the object outlives a concurrent removeHandle until
    // the caller lets go.
    return it == table().objects.end() ? nullptr : it->second;
}

bool removeHandle(const void* handle) {
    std::shared_ptr<Object> doomed;
    {
        std::lock_guard guard(table().lock);
        auto it = table().objects.find(handle);
        if (it == table().objects.end()) {
            return false;
        }
        // Moving the pointer out delays destruction until after the guard is released; a
        // destructor that reached the table again would otherwise try to lock the mutex it already
        // holds.
        doomed = std::move(it->second);
        table().objects.erase(it);
    }
    return true; // the object is released here, outside the table's lock
}

} // namespace platform::kernel

BOOL CloseHandle(HANDLE handle) {
    if (!platform::kernel::removeHandle(handle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
