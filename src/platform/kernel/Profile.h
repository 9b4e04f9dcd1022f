#pragma once
// Profile (ini) files by the Windows rules. File names are Windows paths (mapped to native ones);
// a file is read in the encoding it has (UTF-16 with a byte-order mark, UTF-8, else the ANSI code
// page) and written back in it, atomically and under a lock shared with other processes.

#include "platform/kernel/WinTypes.h"

// With a null section, the names of all sections; with a null key, the keys of the section; each
// zero-terminated, the list ending in one more zero.
DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer,
                               DWORD size, LPCWSTR fileName);
UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR fileName);
DWORD GetPrivateProfileSectionNamesW(LPWSTR buffer, DWORD size, LPCWSTR fileName);
// A null key erases the section, a null value deletes the key.
BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName);
