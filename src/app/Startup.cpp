/*
 * Starts the settings utility behind two named mutexes. It stops when the utility's mutex already
 * exists, and when the main design application's mutex exists it releases its own and stops too.
 * Only then does it create the form, save pictures first when a folder is chosen, and run; its
 * mutex is released on every way out.
 */
#include "app/Startup.h"

#include "app/Config_f.h"
#include "app/Pictures.h"
#include "platform/kernel/Kernel.h"

namespace {

const char16_t* const utilityMutexName = u"FabriskDesignCAD(Configuration)";
const char16_t* const mainApplicationMutexName = u"FabriskDesignCAD";

// Older platforms know no access rights on mutexes.
HANDLE openMutex(DWORD platformId, const char16_t* name) {
    return OpenMutexW(platformId == VER_PLATFORM_WIN32_NT ? SYNCHRONIZE : 0, FALSE, name);
}

void releaseMutex(HANDLE mutex) {
    ReleaseMutex(mutex);
    CloseHandle(mutex);
}

} // namespace

int RunConfiguration() {
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof(version);
    GetVersionExW(&version);

    // Only tests that the mutex exists; the handle is closed at once.
    if (HANDLE other = openMutex(version.dwPlatformId, utilityMutexName)) {
        CloseHandle(other);
        MessageBoxW(nullptr, u"Application Already Running.", u"", MB_OK);
        return 0;
    }
    HANDLE mutex = CreateMutexW(nullptr, TRUE, utilityMutexName);
    if (HANDLE mainApplication = openMutex(version.dwPlatformId, mainApplicationMutexName)) {
        CloseHandle(mainApplication);
        MessageBoxW(nullptr, u"After Close Fabrisk Application, try again!", u"", MB_OK);
        releaseMutex(mutex);
        return 0;
    }

    try {
        Application->Initialize();
        Application->SetTitle(u"Fabrisk Design CAD System Configuration");
        Application->CreateForm(ConfigForm);
        if (const auto folder = pictureFolder()) {
            savePictures(ConfigForm, *folder);
        }
        Application->Run();
    } catch (const Exception& e) {
        Application->ShowException(e);
    } catch (...) {
        Application->ShowException(Exception(String()));
    }
    // Cleared after the run so that no later code reaches the finished form.
    ConfigForm = nullptr;
    releaseMutex(mutex);
    return 0;
}
