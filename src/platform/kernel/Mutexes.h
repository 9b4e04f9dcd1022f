#pragma once
// Mutexes, named ones visible to every process of the user. A name lives while some process holds
// a handle to it: each handle holds a shared lock on the name's lock file (in $XDG_RUNTIME_DIR,
// else /tmp/fabrisk-<uid>), so a crashed holder never leaves a stale name. Ownership is tracked
// within the process; the units only use named mutexes as markers between processes.

#include "platform/kernel/WinTypes.h"

inline constexpr DWORD SYNCHRONIZE = 0x00100000u;
inline constexpr DWORD MUTEX_MODIFY_STATE = 0x0001;
inline constexpr DWORD MUTEX_ALL_ACCESS = 0x001F0001u;

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES security, BOOL initialOwner, LPCWSTR name);
HANDLE OpenMutexW(DWORD desiredAccess, BOOL inheritHandle, LPCWSTR name);
BOOL ReleaseMutex(HANDLE mutex);
