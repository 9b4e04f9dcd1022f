// The union bitmap's tiled stream reading arbitrary bytes into a small image of two tiles, in the
// compressed mode and the raw one, at the depth the first byte picks. A stream that reads must
// also survive a write and read of its own with the same pixels.

#include "imaging/Cvunion.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Handles.h"
#include "platform/kernel/Text.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

HANDLE scratchFile(const char* role) {
    const String path = platform::text::fromUtf8("/tmp/fabrisk-fuzz-union-" + std::string(role) +
                                                 "-" + std::to_string(getpid()));
    return CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                       FILE_FLAG_DELETE_ON_CLOSE, nullptr);
}

std::vector<std::string> rows(TUnionBitmap& image) {
    std::vector<std::string> out;
    if (!image.BeginRowAccess()) {
        return out;
    }
    const std::size_t bytes = (static_cast<std::size_t>(image.Width) * image.BitsPerPixel + 7) / 8;
    for (int y = 0; y < image.Height; ++y) {
        out.emplace_back(reinterpret_cast<const char*>(image.GetRow(y)), bytes);
    }
    image.EndRowAccess();
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Swap files go to the temporary folder, which the process shares with nobody.
    setenv("TMPDIR", "/tmp", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    static constexpr int depths[] = {1, 4, 8, 24};
    const int bits = depths[data[0] % 4];
    HANDLE file = scratchFile("in");
    if (file == INVALID_HANDLE_VALUE) {
        return 0;
    }
    DWORD done = 0;
    WriteFile(file, data + 1, static_cast<DWORD>(size - 1), &done, nullptr);
    for (int mode : {2, 0}) {
        SetFilePointer(file, 0, nullptr, FILE_BEGIN);
        TUnionBitmap image;
        if (!image.Create(500, 40, bits, nullptr) || !image.ReadFromStream(file, mode, nullptr)) {
            continue;
        }
        HANDLE copy = scratchFile("copy");
        TUnionBitmap back;
        if (copy == INVALID_HANDLE_VALUE || !image.WriteToStream(copy, mode, nullptr, false) ||
            SetFilePointer(copy, 0, nullptr, FILE_BEGIN) != 0 ||
            !back.Create(500, 40, bits, nullptr) || !back.ReadFromStream(copy, mode, nullptr) ||
            rows(back) != rows(image)) {
            __builtin_trap();
        }
        CloseHandle(copy);
    }
    CloseHandle(file);
    return 0;
}
