#pragma once
// A profile (ini) file as lines of text, read and changed by the Windows rules: [Section] lines,
// key=value entries, sections and keys matched without regard to case, every other line (comments,
// blank lines, junk) kept exactly as it was. Sections of the same name read as one.

#include "platform/kernel/StoreFile.h"
#include "platform/kernel/Text.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::profile {

class ProfileText {
public:
    // A new, empty file: UTF-8 without a byte-order mark, lines ending in CR LF.
    ProfileText() = default;

    // Never fails: lines that are neither sections nor entries are kept but mean nothing.
    static ProfileText parse(std::string_view bytes);
    // The bytes of the file in the encoding it was read in; unchanged lines come back unchanged.
    std::string serialize() const;

    store::Encoding encoding() const { return encoding_; }

    // Each section name once, in the spelling of its first appearance.
    std::vector<String> sectionNames() const;
    // Each key of the section once; nullopt when there is no such section.
    std::optional<std::vector<String>> keyNames(std::u16string_view section) const;
    // The first entry's value, trimmed of blanks and of one pair of surrounding quotes.
    std::optional<String> value(std::u16string_view section, std::u16string_view key) const;

    // Each returns whether the text changed. A new key goes after the last line of the first
    // section so named; a new section goes at the end of the file.
    bool setValue(std::u16string_view section, std::u16string_view key, std::u16string_view value);
    bool deleteKey(std::u16string_view section, std::u16string_view key);
    bool eraseSection(std::u16string_view section);

private:
    void insertLine(std::size_t at, String line);

    std::vector<String> lines_; // the text between line feeds; a carriage return stays on
    bool finalNewline_ = true;
    bool crlf_ = true;
    store::Encoding encoding_ = store::Encoding::utf8;
};

} // namespace platform::profile
