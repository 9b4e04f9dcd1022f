#pragma once
// Windows paths as the units build them, mapped to native ones: '\' and '/' both separate; a drive
// "X:" is the folder in FABRISK_DRIVE_X, else '/'; a path that starts with '\' lies on the current
// drive (C:); a path that starts with '/' is already native.

#include "platform/kernel/Text.h"
#include "platform/kernel/WinTypes.h"

#include <string>

namespace platform::paths {

// The native (UTF-8) form of a Windows or native path. Relative paths stay relative.
std::string toNative(std::u16string_view path);

// The folder of the running executable, without a trailing separator.
std::string executableFolder();

} // namespace platform::paths

DWORD GetTempPathW(DWORD bufferLength, LPWSTR buffer);
