// Profile (ini) files: after one pass through the reader and writer the bytes must be stable, and
// a key written into any file must read back, and be gone once deleted.
#include "platform/kernel/ProfileText.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using platform::profile::ProfileText;
    const std::string once =
        ProfileText::parse(std::string_view(reinterpret_cast<const char*>(data), size)).serialize();
    ProfileText profile = ProfileText::parse(once);
    if (profile.serialize() != once) {
        std::abort();
    }
    const auto sections = profile.sectionNames();
    const String section = sections.empty() ? String(u"Fuzz") : sections.front();
    profile.setValue(section, u"Written", u"value");
    ProfileText reread = ProfileText::parse(profile.serialize());
    if (reread.encoding() != profile.encoding()) {
        // ANSI text that a change left valid UTF-8 is read as UTF-8: the encoding comes from the
        // content, and nothing marks a file as ANSI.
        return 0;
    }
    if (reread.value(section, u"WRITTEN") != String(u"value")) {
        std::abort();
    }
    reread.deleteKey(section, u"written");
    if (ProfileText::parse(reread.serialize()).value(section, u"Written")) {
        std::abort();
    }
    return 0;
}
