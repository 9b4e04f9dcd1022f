// Colour records of versions 0, 1 and 2 and bare extra-data blocks read from arbitrary bytes. The
// first byte picks the layout; records are read one after another as a palette file holds them.
// Whatever was read is also written and read again, in the current layout for versions 2 and
// blocks and in the legacy one otherwise: after one trip, writing and reading must settle on the
// same bytes.

#include "colour/Tclrutil.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Handles.h"
#include "platform/kernel/Text.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

String scratchPath(const char* role) {
    return platform::text::fromUtf8("/tmp/fabrisk-fuzz-colour-" + std::string(role) + "-" +
                                    std::to_string(getpid()));
}

HANDLE scratchFile(const char* role) {
    return CreateFileW(scratchPath(role).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                       CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
}

// Writes `colour`, reads it back into `back` and returns the bytes written.
std::vector<BYTE> rewrite(const TColorData& colour, TColorData& back, int version) {
    HANDLE file = scratchFile("trip");
    std::vector<BYTE> bytes;
    if (!colour.WriteToFile(file, version)) {
        __builtin_trap();
    }
    bytes.resize(GetFileSize(file, nullptr));
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    DWORD done = 0;
    ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    if (done != bytes.size() || !back.ReadFromFile(file, version)) {
        __builtin_trap();
    }
    CloseHandle(file);
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const int layout = data[0] % 4;
    HANDLE in = scratchFile("in");
    DWORD done = 0;
    WriteFile(in, data + 1, static_cast<DWORD>(size - 1), &done, nullptr);
    SetFilePointer(in, 0, nullptr, FILE_BEGIN);

    TColorData colour;
    for (int i = 0; i < 64; ++i) {
        const DWORD before = SetFilePointer(in, 0, nullptr, FILE_CURRENT);
        const bool complete =
            layout == 3 ? colour.ReadAdditionalData(in) : colour.ReadFromFile(in, layout);
        if (complete) {
            const int version = layout >= 2 ? 2 : 1;
            TColorData once, twice;
            rewrite(colour, once, version);
            const auto second = rewrite(once, twice, version);
            if (rewrite(twice, once, version) != second) {
                __builtin_trap();
            }
        }
        if (!complete || SetFilePointer(in, 0, nullptr, FILE_CURRENT) == before) {
            break;
        }
    }
    CloseHandle(in);
    return 0;
}
