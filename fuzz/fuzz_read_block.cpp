// The block codec reading arbitrary bytes: the first four bytes give the block size (kept small),
// the rest is the file the block is read from, in the compressed mode and the raw one. A block
// that reads must also survive a write and read of its own.

#include "imaging/Compress.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Handles.h"
#include "platform/kernel/Text.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

HANDLE scratchFile() {
    const String path =
        platform::text::fromUtf8("/tmp/fabrisk-fuzz-block-" + std::to_string(getpid()));
    return CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                       FILE_FLAG_DELETE_ON_CLOSE, nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) {
        return 0;
    }
    std::uint32_t blockSize = 0;
    std::memcpy(&blockSize, data, 4);
    blockSize %= 1u << 18;
    HANDLE file = scratchFile();
    if (file == INVALID_HANDLE_VALUE) {
        return 0;
    }
    DWORD done = 0;
    WriteFile(file, data + 4, static_cast<DWORD>(size - 4), &done, nullptr);
    std::vector<std::uint8_t> block(blockSize);
    for (int mode : {2, 0}) {
        SetFilePointer(file, 0, nullptr, FILE_BEGIN);
        if (!ReadBlock(file, block.data(), blockSize, mode)) {
            continue;
        }
        SetFilePointer(file, 0, nullptr, FILE_BEGIN);
        std::vector<std::uint8_t> back(blockSize);
        if (!WriteBlock(file, block.data(), blockSize, mode)) {
            continue;
        }
        SetFilePointer(file, 0, nullptr, FILE_BEGIN);
        if (!ReadBlock(file, back.data(), blockSize, mode) || back != block) {
            __builtin_trap();
        }
    }
    CloseHandle(file);
    return 0;
}
