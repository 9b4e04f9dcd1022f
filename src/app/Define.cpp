/*
 * Sets the suite's version, folders and registry path, reading the install folder from the
 * machine-wide registry key and the application-data folder from the shell.
 */
#include "app/Define.h"

#include "platform/kernel/Kernel.h"
#include "platform/vcl/Registry.h"

String VersionText;
String InstallDir;
String AppDataDir;
String RegistryPath;

void ComputeSuitePaths() {
    // Set first, because GetInstallDir builds both its key and its fallback folder from
    // VersionText.
    VersionText = u"4.0";
    InstallDir = GetInstallDir();
    AppDataDir = GetSpecialFolder(CSIDL_APPDATA);
    RegistryPath = u"\\Software\\Brivonne\\Fabrisk\\" + VersionText;
}

String GetInstallDir() {
    TRegistry registry(KEY_READ);
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    String dir;
    if (registry.OpenKeyReadOnly(u"Software\\Brivonne\\Fabrisk\\" + VersionText +
                                 u"\\Directory\\")) {
        dir = registry.ReadString(u"DefaultDir");
    }
    if (dir.empty()) {
        // No separator comes before the version, so with "4.0" the fallback is
        // C:\Brivonne\Fabrisk4.0.
        dir = u"C:\\Brivonne\\Fabrisk" + VersionText;
    }
    registry.CloseKey();
    return dir;
}

String GetSpecialFolder(int csidl) {
    try {
        LPITEMIDLIST list = nullptr;
        if (SHGetSpecialFolderLocation(nullptr, csidl, &list) != S_OK || !list) {
            return String();
        }
        WCHAR path[MAX_PATH] = {};
        const BOOL found = SHGetPathFromIDListW(list, path);
        CoTaskMemFree(list);
        return found ? String(path) : String();
    } catch (...) {
        return String();
    }
}
