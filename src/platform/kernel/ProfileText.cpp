/*
 * Holds a profile as its decoded lines, each kept exactly as written, with the trailing '\r' of
 * CRLF files still attached. It also keeps the encoding, the line-break style and whether the text
 * ended in a line break, so parse then serialize gives back the same text. Every query and edit
 * reclassifies the lines with classify, and walk tracks which lines lie in the wanted section.
 * Section and key names are compared case-insensitively by upper-casing both. Edits touch only the
 * lines they change.
 */
#include "platform/kernel/ProfileText.h"

#include <unordered_set>

namespace platform::profile {

namespace {

// '\r' counts as blank, so trim also removes the CR left on lines of CRLF files.
bool isBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r';
}

std::u16string_view trim(std::u16string_view s) {
    while (!s.empty() && isBlank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && isBlank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// name and value are views into the raw line and are valid only while that string is unchanged.
struct Line {
    enum class Kind { other, section, entry };
    Kind kind = Kind::other;
    std::u16string_view name;
    std::u16string_view value;
};

// Blank lines, lines starting with ';', lines without '=' and lines with an empty key all classify
// as other. "  Key = a=b " gives name "Key" and value "a=b"; "[ A ] x" names section "A".
Line classify(std::u16string_view raw) {
    const std::u16string_view s = trim(raw);
    if (s.empty() || s.front() == u';') {
        return {};
    }
    if (s.front() == u'[') {
        // A missing closing bracket is forgiven: the rest of the line names the section.
        const std::u16string_view inner = s.substr(1);
        return {Line::Kind::section, trim(inner.substr(0, inner.find(u']'))), {}};
    }
    const std::size_t equals = s.find(u'=');
    if (equals == std::u16string_view::npos || trim(s.substr(0, equals)).empty()) {
        return {};
    }
    return {Line::Kind::entry, trim(s.substr(0, equals)), trim(s.substr(equals + 1))};
}

// Compares a name with one already upper-cased; the length check spares most conversions.
bool matches(std::u16string_view name, const String& upper) {
    return name.size() == upper.size() && text::upperCase(name) == upper;
}

// Walks the lines, telling `visit` each line's index, its meaning and whether it lies in a
// section of the given (upper-case) name.
template <typename Visit>
void walk(const std::vector<String>& lines, const String& section, Visit visit) {
    bool inside = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line line = classify(lines[i]);
        if (line.kind == Line::Kind::section) {
            inside = matches(line.name, section);
        }
        visit(i, line, inside);
    }
}

String entryLine(std::u16string_view key, std::u16string_view value) {
    String line(key);
    line += u'=';
    line += value;
    return line;
}

} // namespace

// Undecoded bytes are read as the ANSI code page. lines_.back() relies on splitLines returning at
// least one piece.
ProfileText ProfileText::parse(std::string_view bytes) {
    ProfileText profile;
    auto decoded = store::decode(bytes, store::Encoding::ansi);
    profile.encoding_ = decoded.encoding;
    const auto pieces = store::splitLines(decoded.text);
    profile.lines_.assign(pieces.begin(), pieces.end());
    if (profile.lines_.size() > 1) {
        // The style is taken from the first line alone, and only when there is a line break. For
        // example "a\r\nb\r\n" gives lines "a\r" and "b\r", CRLF, with a final newline.
        profile.crlf_ = profile.lines_.front().ends_with(u'\r');
    }
    profile.finalNewline_ = profile.lines_.back().empty();
    if (profile.finalNewline_) {
        profile.lines_.pop_back();
    }
    return profile;
}

std::string ProfileText::serialize() const {
    String text;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        text += lines_[i];
        // Only '\n' is added here, because CRLF lines still carry their '\r'.
        if (i + 1 < lines_.size() || finalNewline_) {
            text += u'\n';
        }
    }
    return store::encode(text, encoding_);
}

std::vector<String> ProfileText::sectionNames() const {
    std::vector<String> names;
    std::unordered_set<String> seen;
    for (const auto& raw : lines_) {
        const Line line = classify(raw);
        // Case-insensitive duplicates are dropped, and the spelling seen first is kept.
        if (line.kind == Line::Kind::section && seen.insert(text::upperCase(line.name)).second) {
            names.emplace_back(line.name);
        }
    }
    return names;
}

std::optional<std::vector<String>> ProfileText::keyNames(std::u16string_view section) const {
    bool found = false;
    std::vector<String> names;
    std::unordered_set<String> seen;
    walk(lines_, text::upperCase(section), [&](std::size_t, const Line& line, bool inside) {
        found = found || (inside && line.kind == Line::Kind::section);
        if (inside && line.kind == Line::Kind::entry &&
            seen.insert(text::upperCase(line.name)).second) {
            names.emplace_back(line.name);
        }
    });
    // nullopt when no header matches; a present but empty section gives an empty list. Keys are
    // merged from every same-named section.
    return found ? std::optional(std::move(names)) : std::nullopt;
}

std::optional<String> ProfileText::value(std::u16string_view section,
                                         std::u16string_view key) const {
    const String upperKey = text::upperCase(key);
    std::optional<String> result;
    walk(lines_, text::upperCase(section), [&](std::size_t, const Line& line, bool inside) {
        // The first match wins, even across duplicate sections.
        if (!result && inside && line.kind == Line::Kind::entry && matches(line.name, upperKey)) {
            std::u16string_view value = line.value;
            // Quotes are removed only when both ends use the same quote: "\"a b\"" gives "a b",
            // but "'x\"" is kept as it is.
            if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
                value.back() == value.front()) {
                value = value.substr(1, value.size() - 2);
            }
            result = String(value);
        }
    });
    return result;
}

bool ProfileText::setValue(std::u16string_view section, std::u16string_view key,
                           std::u16string_view value) {
    const String upperKey = text::upperCase(key);
    std::optional<std::size_t> existing;
    std::optional<std::size_t> lastOfFirstSection;
    bool pastFirstSection = false;
    walk(lines_, text::upperCase(section), [&](std::size_t i, const Line& line, bool inside) {
        if (!inside) {
            // This turns true at the first outside line after the first matching section began, so
            // later same-named sections do not move the insertion point.
            pastFirstSection = pastFirstSection || lastOfFirstSection.has_value();
            return;
        }
        if (!existing && line.kind == Line::Kind::entry && matches(line.name, upperKey)) {
            existing = i;
        }
        // The header counts as non-blank, so an empty section inserts right after its header. With
        // lines [A], x=1, blank, [B], setting y puts "y=2" after "x=1".
        if (!pastFirstSection && !trim(lines_[i]).empty()) {
            lastOfFirstSection = i;
        }
    });
    if (existing) {
        String& stored = lines_[*existing];
        // The line is rebuilt as name=value with the stored spelling of the key, so spaces around
        // '=' are not kept.
        String replacement = entryLine(classify(stored).name, value);
        if (stored.ends_with(u'\r')) {
            replacement += u'\r';
        }
        if (replacement == stored) {
            return false;
        }
        stored = std::move(replacement);
        return true;
    }
    if (lastOfFirstSection) {
        insertLine(*lastOfFirstSection + 1, entryLine(key, value));
        return true;
    }
    // A new section is set off by a blank line, unless the file is empty or already ends blank.
    if (!lines_.empty() && !trim(lines_.back()).empty()) {
        insertLine(lines_.size(), String());
    }
    insertLine(lines_.size(), u"[" + String(section) + u"]");
    insertLine(lines_.size(), entryLine(key, value));
    return true;
}

// Removes every matching entry in every same-named section.
bool ProfileText::deleteKey(std::u16string_view section, std::u16string_view key) {
    const String upperKey = text::upperCase(key);
    std::vector<String> kept;
    walk(lines_, text::upperCase(section), [&](std::size_t i, const Line& line, bool inside) {
        if (!(inside && line.kind == Line::Kind::entry && matches(line.name, upperKey))) {
            // Moving lines_[i] inside visit works only because walk classifies each line before
            // visiting it and never reads it again.
            kept.push_back(std::move(lines_[i]));
        }
    });
    const bool changed = kept.size() != lines_.size();
    lines_ = std::move(kept);
    return changed;
}

bool ProfileText::eraseSection(std::u16string_view section) {
    std::vector<String> kept;
    // The header and every line up to the next other header go, comments and blank lines included,
    // for each same-named section.
    walk(lines_, text::upperCase(section), [&](std::size_t i, const Line&, bool inside) {
        if (!inside) {
            kept.push_back(std::move(lines_[i]));
        }
    });
    const bool changed = kept.size() != lines_.size();
    lines_ = std::move(kept);
    return changed;
}

void ProfileText::insertLine(std::size_t at, String line) {
    if (crlf_) {
        line += u'\r';
    }
    if (at == lines_.size()) {
        // The old last line may have had no line break; it gets one in the file's style.
        if (!finalNewline_ && crlf_ && !lines_.empty() && !lines_.back().ends_with(u'\r')) {
            lines_.back() += u'\r';
        }
        finalNewline_ = true;
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
}

} // namespace platform::profile
