#pragma once
// Run-time modules. A Windows module name maps to a shared library: "Wintab32.dll" is
// libwintab32.so, looked for in FABRISK_LIBRARY_PATH (a colon-separated list of folders), then
// beside the executable, then in the system's library path. A few system libraries have Linux
// names of their own ("zlib.dll" is libz.so.1). Shared libraries carry no call-convention
// decoration, so a decorated name ("_Name@4") that is not found as it stands is looked up as its
// plain name ("Name").

#include "platform/kernel/Handles.h"
#include "platform/kernel/WinTypes.h"

#include <string>

namespace platform::kernel {

class Module : public Object {
public:
    explicit Module(void* library) : library(library) {}
    ~Module() override;
    void* const library;
};

// The shared-library file name a Windows module name stands for.
std::string libraryFileName(std::u16string_view moduleName);

// "Name" for a decorated "_Name@N"; empty for any other name.
std::string undecoratedName(std::string_view procName);

} // namespace platform::kernel

HMODULE LoadLibraryW(LPCWSTR fileName);
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
BOOL FreeLibrary(HMODULE module);
