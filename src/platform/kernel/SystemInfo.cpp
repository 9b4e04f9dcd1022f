/*
 * Stands in for a few shell and version calls. GetVersionExW fills a fixed version record. The
 * special-folder calls hand out heap ITEMIDLIST records that carry a path.
 * SHGetSpecialFolderLocation creates and registers each list, SHGetPathFromIDListW reads only
 * registered ones, and CoTaskMemFree unregisters and deletes them, so the one mutex-guarded set is
 * the state all three share.
 */
#include "platform/kernel/SystemInfo.h"

#include "platform/kernel/LastError.h"
#include "platform/kernel/Text.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_set>

struct ITEMIDLIST {
    String path;
};

namespace {

// Item lists are handed out as raw pointers and freed by CoTaskMemFree, so we keep the live ones
// to refuse a foreign or freed pointer.
struct LiveLists {
    std::mutex lock;
    std::unordered_set<const ITEMIDLIST*> lists;
};

LiveLists& liveLists() {
    // Allocated once and never deleted, so the set still exists for calls made late during program
    // exit.
    static LiveLists* instance = new LiveLists;
    return *instance;
}

bool isLive(const ITEMIDLIST* list) {
    std::lock_guard guard(liveLists().lock);
    return liveLists().lists.contains(list);
}

// An empty variable counts as unset; an empty result means neither variable gave a folder.
String appDataFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && *config) {
        return platform::text::fromUtf8(config);
    }
    const char* home = std::getenv("HOME");
    if (home && *home) {
        return platform::text::fromUtf8(std::string(home) + "/.config");
    }
    return String();
}

} // namespace

BOOL GetVersionExW(OSVERSIONINFOW* info) {
    if (!info || info->dwOSVersionInfoSize < sizeof(OSVERSIONINFOW)) {
        return platform::kernel::fail(ERROR_INSUFFICIENT_BUFFER, FALSE);
    }
    DWORD platformId = VER_PLATFORM_WIN32_NT;
    // The whole value must parse as a decimal number to replace the default.
    if (const char* value = std::getenv("FABRISK_PLATFORM_ID"); value && *value) {
        char* end = nullptr;
        const unsigned long id = std::strtoul(value, &end, 10);
        if (*end == '\0') {
            platformId = static_cast<DWORD>(id);
        }
    }
    const bool nt = platformId == VER_PLATFORM_WIN32_NT;
    // Any id other than the NT one gets 4.10.2222; the NT family gets 5.1.2600.
    info->dwMajorVersion = nt ? 5 : 4;
    info->dwMinorVersion = nt ? 1 : 10;
    info->dwBuildNumber = nt ? 2600 : 2222;
    info->dwPlatformId = platformId;
    std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
    return TRUE;
}

HRESULT SHGetSpecialFolderLocation(HWND, int csidl, LPITEMIDLIST* list) {
    if (!list) {
        return E_INVALIDARG;
    }
    *list = nullptr;
    if (csidl != CSIDL_APPDATA) {
        return E_INVALIDARG;
    }
    String path = appDataFolder();
    if (path.empty()) {
        return E_FAIL;
    }
    auto* created = new ITEMIDLIST{std::move(path)};
    std::lock_guard guard(liveLists().lock);
    liveLists().lists.insert(created);
    *list = created;
    return S_OK;
}

BOOL SHGetPathFromIDListW(LPCITEMIDLIST list, LPWSTR path) {
    // Paths of MAX_PATH units or more are refused because the copy writes the terminator too: 259
    // units plus the zero fill a 260-unit buffer.
    if (!path || !isLive(list) || list->path.size() >= MAX_PATH) {
        if (path) {
            path[0] = 0;
        }
        return FALSE;
    }
    std::memcpy(path, list->path.c_str(), (list->path.size() + 1) * sizeof(WCHAR));
    return TRUE;
}

void CoTaskMemFree(LPVOID memory) {
    auto* list = static_cast<ITEMIDLIST*>(memory);
    {
        std::lock_guard guard(liveLists().lock);
        // A pointer never handed out, or already freed, is not in the set and is ignored; the
        // delete runs after the lock is released.
        if (!liveLists().lists.erase(list)) {
            return;
        }
    }
    delete list;
}
