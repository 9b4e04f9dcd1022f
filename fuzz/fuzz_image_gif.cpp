// The GIF reader on arbitrary bytes.

#include "ImageFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzzImage(data, size, "GIF8", 4);
}
