// Registry hive text: whatever parses must write out and read back to the same hive, and the
// written form must be stable.
#include "platform/kernel/Hive.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using platform::registry::Hive;
    const Hive first = Hive::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string text = first.serialize();
    const Hive second = Hive::parse(text);
    if (!(second == first) || second.serialize() != text) {
        std::abort();
    }
    return 0;
}
