#pragma once
// Stored text files (registry hives, profile files) that several processes read and rewrite: reads
// see a whole file, writes replace it atomically under a lock so no writer loses another's change.

#include "platform/kernel/Text.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::store {

// Larger files are refused rather than read: no settings file comes near this.
inline constexpr std::size_t maxFileSize = std::size_t{64} << 20;

struct Snapshot {
    int error = 0; // errno of the failure; ENOENT for a missing file, EFBIG past maxFileSize
    std::string bytes;
    std::int64_t modifiedNs = 0; // the file's modification time, in ns since 1970
};

// The whole file, read under a shared lock.
Snapshot read(const std::string& path);

// What an edit makes of the current content (error ENOENT when there is none yet); nullopt
// leaves the file untouched.
using Edit = std::function<std::optional<std::string>(const Snapshot& current)>;

// Read-modify-write under an exclusive lock on "<path>.lock": the new content goes to a temporary
// file in the same folder, is synced and renamed over the target. Returns 0 or an errno value;
// EACCES also when the existing file is not writable by us, even if its folder is.
int update(const std::string& path, const Edit& edit, bool createFolders);

// Encodings of stored text. Files without a byte-order mark are UTF-8 when they decode as such.
enum class Encoding { utf8, utf8Bom, utf16le, ansi };

struct DecodedText {
    String text;
    Encoding encoding;
};

// `fallback` decides bytes that are neither marked nor valid UTF-8: ansi reads them in the ANSI
// code page, utf8 reads them as UTF-8 with U+FFFD for what is broken.
DecodedText decode(std::string_view bytes, Encoding fallback);
std::string encode(std::u16string_view text, Encoding encoding);

// The text between line feeds, carriage returns left on; joining the pieces with '\n' gives the
// text back exactly (a final line feed leaves an empty last piece).
std::vector<std::u16string_view> splitLines(std::u16string_view text);

} // namespace platform::store
