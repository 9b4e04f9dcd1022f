// The PNG reader on arbitrary bytes.

#include "ImageFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzzImage(data, size, "\x89PNG\r\n\x1a\n", 8);
}
