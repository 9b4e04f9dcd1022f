// The JPEG reader on arbitrary bytes.

#include "ImageFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzzImage(data, size, "\xff\xd8\xff", 3);
}
