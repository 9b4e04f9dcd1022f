#pragma once
// Kernel handles: every object a handle names lives in one process-wide table, so a null, stale or
// wrong-kind handle is refused instead of followed.

#include "platform/kernel/LastError.h"
#include "platform/kernel/WinTypes.h"

#include <memory>

namespace platform::kernel {

class Object {
public:
    virtual ~Object() = default;
};

// Enters a new object into the table; its address is the handle.
Object* addHandle(std::shared_ptr<Object> object);

std::shared_ptr<Object> findHandle(const void* handle);

// The object behind a handle when it is alive and of kind T; otherwise null with
// ERROR_INVALID_HANDLE as the last error.
template <typename T> std::shared_ptr<T> lookup(const void* handle) {
    auto object = std::dynamic_pointer_cast<T>(findHandle(handle));
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
    }
    return object;
}

// Takes the object out of the table; it is destroyed once no call still uses it.
bool removeHandle(const void* handle);

} // namespace platform::kernel

BOOL CloseHandle(HANDLE handle);
