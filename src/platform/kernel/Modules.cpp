/*
 * Loads shared libraries for Windows module names and hands them out as handles. LoadLibraryW
 * turns the name into a library file name with libraryFileName, tries each candidate folder in
 * order, and for a bare name falls back to the dynamic loader's own search. The opened library is
 * wrapped in a Module registered in the handle table. GetProcAddress looks symbols up in that
 * Module, retrying a decorated name in its plain form. FreeLibrary removes the handle, and the
 * library is closed when the Module object is destroyed.
 */
#include "platform/kernel/Modules.h"

#include "platform/kernel/LastError.h"
#include "platform/kernel/Paths.h"
#include "platform/kernel/Text.h"

#include <cstdlib>
#include <dlfcn.h>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace platform::kernel {

namespace {

// Maps a lower-cased stem, already stripped of ".dll", to the full library file name used in its
// place; windowsName must be lower case to ever match.
struct Alias {
    std::string_view windowsName;
    std::string_view library;
};

// System libraries whose Linux name does not follow the lib<name>.so pattern.
constexpr Alias aliases[] = {{"zlib", "libz.so.1"}, {"zlib1", "libz.so.1"}};

// A missing path, a failed stat and a directory all give false, so a folder that happens to carry
// the library's name is skipped instead of being handed to dlopen.
bool isFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Only ASCII A to Z change; bytes of multi-byte UTF-8 characters lie outside that range and pass
// through untouched.
std::string lowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + 32);
        }
    }
    return text;
}

} // namespace

// LoadLibraryW builds a Module only from a non-null dlopen handle, so this close always has a real
// library to release.
Module::~Module() {
    dlclose(library);
}

std::string libraryFileName(std::u16string_view moduleName) {
    std::string name = text::toUtf8(moduleName);
    // Any folder part is dropped at the last '\' or '/'. For example "C:\Tools\Wintab32.dll"
    // becomes stem "wintab32" and then "libwintab32.so", while "zlib1.dll" becomes "libz.so.1"
    // through the alias table.
    const auto separator = name.find_last_of("\\/");
    if (separator != std::string::npos) {
        name.erase(0, separator + 1);
    }
    std::string stem = lowerAscii(name);
    if (stem.size() > 4 && stem.ends_with(".dll")) {
        stem.resize(stem.size() - 4);
    } else if (stem.find(".so") != std::string::npos) {
        // A name such as "libfoo.so.2" is returned with its original case, not lowered.
        return name; // already a shared-library name
    }
    for (const auto& alias : aliases) {
        if (stem == alias.windowsName) {
            return std::string(alias.library);
        }
    }
    // The prefix is added only when missing, so "libpng.dll" gives "libpng.so" rather than
    // "liblibpng.so".
    return (stem.starts_with("lib") ? "" : "lib") + stem + ".so";
}

// Uses the last '@', so "_a@b@8" gives "a@b". Here "_Name@4" gives "Name", while "_Name@",
// "_Name@4x", "_@4" and "Name@4" all give an empty string.
std::string undecoratedName(std::string_view procName) {
    const auto at = procName.rfind('@');
    if (!procName.starts_with('_') || at == std::string_view::npos || at < 2 ||
        at + 1 == procName.size()) {
        return {};
    }
    for (char c : procName.substr(at + 1)) {
        if (c < '0' || c > '9') {
            return {};
        }
    }
    return std::string(procName.substr(1, at - 1));
}

} // namespace platform::kernel

HMODULE LoadLibraryW(LPCWSTR fileName) {
    using namespace platform;
    const std::u16string_view name = text::view(fileName);
    // An empty name fails before any file is searched.
    if (name.empty()) {
        return kernel::fail(ERROR_INVALID_PARAMETER, HMODULE{});
    }
    const std::string library = kernel::libraryFileName(name);
    std::vector<std::string> candidates;
    // With a folder in the name, only that folder is tried and the loader's own search is not used
    // (see the condition further down). For example "D:\plugins\Foo.dll" is tried as the D: root
    // plus "plugins/libfoo.so".
    if (name.find_first_of(u"\\/") != std::u16string_view::npos) {
        // A path names its folder; only the file name is translated.
        std::string folder = paths::toNative(name);
        // toNative turns every separator into '/', and the name holds one, so rfind always finds a
        // slash; the erase keeps that trailing slash.
        folder.erase(folder.rfind('/') + 1);
        candidates.push_back(folder + library);
    } else {
        if (const char* search = std::getenv("FABRISK_LIBRARY_PATH")) {
            std::string_view rest(search);
            // Empty entries, as from "::" or a trailing colon, are skipped; when no colon is left,
            // rest becomes empty and the loop ends.
            while (!rest.empty()) {
                const auto colon = rest.find(':');
                const std::string_view folder = rest.substr(0, colon);
                if (!folder.empty()) {
                    candidates.push_back(std::string(folder) + "/" + library);
                }
                rest =
                    colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
            }
        }
        candidates.push_back(paths::executableFolder() + "/" + library);
    }
    void* handle = nullptr;
    for (const auto& candidate : candidates) {
        // A candidate that exists but fails to load just moves the search on. RTLD_NOW makes
        // unresolved symbols fail here rather than at first call, and RTLD_LOCAL keeps the
        // library's symbols out of the global namespace.
        if (kernel::isFile(candidate) &&
            (handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL))) {
            break;
        }
    }
    if (!handle && name.find_first_of(u"\\/") == std::u16string_view::npos) {
        // A file name without a slash makes dlopen search the system library path.
        handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    if (!handle) {
        return kernel::fail(ERROR_MOD_NOT_FOUND, HMODULE{});
    }
    // Each successful call creates a new Module and handle, so each load needs its own
    // FreeLibrary.
    return static_cast<HMODULE>(kernel::addHandle(std::make_shared<kernel::Module>(handle)));
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
    auto found = platform::kernel::lookup<platform::kernel::Module>(module);
    if (!found) {
        return nullptr;
    }
    // Lookups by ordinal (a number in place of the name) have no meaning for shared libraries.
    if (reinterpret_cast<std::uintptr_t>(procName) < 0x10000) {
        return platform::kernel::fail(ERROR_PROC_NOT_FOUND, FARPROC{});
    }
    void* symbol = dlsym(found->library, procName);
    if (!symbol) {
        // The plain form is tried only after the exact name fails, so an exported symbol that
        // really is "_Name@4" wins.
        const std::string plain = platform::kernel::undecoratedName(procName);
        if (!plain.empty()) {
            symbol = dlsym(found->library, plain.c_str());
        }
    }
    if (!symbol) {
        return platform::kernel::fail(ERROR_PROC_NOT_FOUND, FARPROC{});
    }
    return reinterpret_cast<FARPROC>(symbol);
}

BOOL FreeLibrary(HMODULE module) {
    if (!platform::kernel::lookup<platform::kernel::Module>(module)) {
        return FALSE;
    }
    // Dropping the handle lets the Module be destroyed, which runs dlclose.
    platform::kernel::removeHandle(module);
    return TRUE;
}
