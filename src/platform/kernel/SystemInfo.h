#pragma once
// Version information and the shell's special folders.

#include "platform/kernel/WinTypes.h"

inline constexpr DWORD VER_PLATFORM_WIN32s = 0;
inline constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
inline constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

struct OSVERSIONINFOW {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];
};

static_assert(sizeof(OSVERSIONINFOW) == 276, "callers pass the 276-byte record size");

// Platform id 2 (the NT family), or FABRISK_PLATFORM_ID when it holds a number.
BOOL GetVersionExW(OSVERSIONINFOW* info);

inline constexpr int CSIDL_APPDATA = 0x001A;

// An item list naming a shell folder; ours carries the folder's path.
struct ITEMIDLIST;
using LPITEMIDLIST = ITEMIDLIST*;
using PIDLIST_ABSOLUTE = ITEMIDLIST*;
using LPCITEMIDLIST = const ITEMIDLIST*;

// CSIDL_APPDATA is $XDG_CONFIG_HOME, else $HOME/.config; with neither set the lookup fails.
HRESULT SHGetSpecialFolderLocation(HWND owner, int csidl, LPITEMIDLIST* list);
BOOL SHGetPathFromIDListW(LPCITEMIDLIST list, LPWSTR path);
void CoTaskMemFree(LPVOID memory);
