#pragma once
// The registry calls the units make. HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER are text hives
// (machine.reg and user.reg) in FABRISK_REGISTRY_DIR, else in /etc/brivonne/registry and
// $XDG_CONFIG_HOME/brivonne/registry. Every call reads the current file and every change is a
// locked read-modify-write, so processes share the hives safely. When the machine hive may not be
// written, changes go to a per-user overlay (machine-overlay.reg beside user.reg) that reads of
// HKEY_LOCAL_MACHINE consult first.

#include "platform/kernel/LastError.h"
#include "platform/kernel/WinTypes.h"

#include <cstdint>

using REGSAM = DWORD;
using PHKEY = HKEY*;
using LPBYTE = BYTE*;
using LSTATUS = LONG;

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};
using PFILETIME = FILETIME*;

namespace platform::registry {
// The generic rights inside the KEY_ combinations (their own names belong to other headers).
inline constexpr REGSAM readControl = 0x00020000;
inline constexpr REGSAM standardRightsRequired = 0x000F0000;

constexpr std::uintptr_t predefinedKey(DWORD number) {
    // Sign-extended as on 64-bit Windows, so a value that went through a LONG still matches.
    return static_cast<std::uintptr_t>(static_cast<std::intptr_t>(static_cast<LONG>(number)));
}
} // namespace platform::registry

inline const HKEY HKEY_CLASSES_ROOT =
    reinterpret_cast<HKEY>(platform::registry::predefinedKey(0x80000000));
inline const HKEY HKEY_CURRENT_USER =
    reinterpret_cast<HKEY>(platform::registry::predefinedKey(0x80000001));
inline const HKEY HKEY_LOCAL_MACHINE =
    reinterpret_cast<HKEY>(platform::registry::predefinedKey(0x80000002));
inline const HKEY HKEY_USERS =
    reinterpret_cast<HKEY>(platform::registry::predefinedKey(0x80000003));
inline const HKEY HKEY_CURRENT_CONFIG =
    reinterpret_cast<HKEY>(platform::registry::predefinedKey(0x80000005));

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_MULTI_SZ = 7;
inline constexpr DWORD REG_QWORD = 11;

inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_CREATE_LINK = 0x0020;
inline constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
inline constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
inline constexpr REGSAM KEY_READ =
    platform::registry::readControl | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY;
inline constexpr REGSAM KEY_WRITE =
    platform::registry::readControl | KEY_SET_VALUE | KEY_CREATE_SUB_KEY;
inline constexpr REGSAM KEY_EXECUTE = KEY_READ;
inline constexpr REGSAM KEY_ALL_ACCESS = platform::registry::standardRightsRequired |
                                         KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY |
                                         KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY | KEY_CREATE_LINK;

inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;

inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM desired, PHKEY result);
LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options,
                     REGSAM desired, const SECURITY_ATTRIBUTES* security, PHKEY result,
                     LPDWORD disposition);
LONG RegCloseKey(HKEY key);
LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                      LPDWORD dataSize);
LONG RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                    DWORD dataSize);
LONG RegDeleteValueW(HKEY key, LPCWSTR valueName);
// Like Windows, refuses a key that still has subkeys.
LONG RegDeleteKeyW(HKEY key, LPCWSTR subKey);
LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD reserved,
                   LPWSTR keyClass, LPDWORD classLength, PFILETIME lastWriteTime);
LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD reserved,
                   LPDWORD type, LPBYTE data, LPDWORD dataSize);
LONG RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, LPDWORD classLength, LPDWORD reserved,
                      LPDWORD subKeys, LPDWORD maxSubKeyLength, LPDWORD maxClassLength,
                      LPDWORD values, LPDWORD maxValueNameLength, LPDWORD maxValueLength,
                      LPDWORD securityDescriptorSize, PFILETIME lastWriteTime);
