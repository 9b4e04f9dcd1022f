/*
 * Reads and writes a registry hive as text in the style of exported registry files, and holds the
 * key tree in memory. parse decodes the bytes to UTF-16, splits them into lines and walks them
 * with a current key: section lines create their key path, and value lines go through parseData,
 * which may consume continuation lines of a hex list. serialize walks the tree depth first from
 * the root, writing values in insertion order and subkeys in upper-case name order, then encodes
 * the result as UTF-8. Each HiveKey keeps its values in a vector plus an index from upper-case
 * name to position, and every change must keep the two in step.
 */
#include "platform/kernel/Hive.h"

#include "platform/kernel/Registry.h"
#include "platform/kernel/StoreFile.h"

#include <optional>

namespace platform::registry {

namespace {

using Lines = std::vector<std::u16string_view>;

bool isBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r';
}

std::u16string_view trimLeft(std::u16string_view s) {
    while (!s.empty() && isBlank(s.front())) {
        s.remove_prefix(1);
    }
    return s;
}

std::u16string_view trimRight(std::u16string_view s) {
    while (!s.empty() && isBlank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

int hexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') {
        return c - u'0';
    }
    if (c >= u'a' && c <= u'f') {
        return c - u'a' + 10;
    }
    if (c >= u'A' && c <= u'F') {
        return c - u'A' + 10;
    }
    return -1;
}

// Takes a whole hex number of 1 to 8 digits off the front of s.
std::optional<DWORD> takeHex(std::u16string_view& s) {
    DWORD value = 0;
    std::size_t n = 0;
    // The digit limit is checked only when a ninth digit is present, so "123456789" fails as a
    // whole rather than being read as eight digits with "9" left over.
    while (n < s.size() && hexDigit(s[n]) >= 0) {
        if (n == 8) {
            return std::nullopt;
        }
        value = (value << 4) | static_cast<DWORD>(hexDigit(s[n]));
        ++n;
    }
    if (n == 0) {
        return std::nullopt;
    }
    s.remove_prefix(n);
    return value;
}

bool takePrefix(std::u16string_view& s, std::u16string_view prefix) {
    if (s.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        // Only ASCII letters are folded to lower case and every prefix passed in is lower case, so
        // "DWORD:" and "Hex(" match as well.
        const char16_t c = s[i] >= u'A' && s[i] <= u'Z' ? s[i] + 32 : s[i];
        if (c != prefix[i]) {
            return false;
        }
    }
    s.remove_prefix(prefix.size());
    return true;
}

// A quoted string at the front of s, with \\ and \" unescaped; any other backslash stays as
// written, as hand-made files have them in paths. Null when the closing quote is missing.
std::optional<String> takeQuoted(std::u16string_view& s) {
    String out;
    // Starts at 1 to skip the opening quote, which the caller has already found at s[0].
    std::size_t i = 1;
    for (;;) {
        const std::size_t special = s.find_first_of(u"\\\"", i);
        if (special == std::u16string_view::npos) {
            return std::nullopt;
        }
        out.append(s.substr(i, special - i));
        if (s[special] == u'"') {
            s.remove_prefix(special + 1);
            return out;
        }
        const bool escape =
            special + 1 < s.size() && (s[special + 1] == u'\\' || s[special + 1] == u'"');
        out += s[special + escape];
        i = special + 1 + escape;
    }
}

// Empty items are skipped, so "01,,02," gives {1, 2}. An item with trailing text or a value above
// 0xFF fails the whole list; for example "1ff" reads as 0x1FF and is refused.
std::optional<std::vector<BYTE>> parseHexList(std::u16string_view s) {
    std::vector<BYTE> bytes;
    while (!s.empty()) {
        const std::size_t comma = s.find(u',');
        std::u16string_view item = trimRight(trimLeft(s.substr(0, comma)));
        s = comma == std::u16string_view::npos ? std::u16string_view() : s.substr(comma + 1);
        if (item.empty()) {
            continue;
        }
        const auto byte = takeHex(item);
        if (!byte || !item.empty() || *byte > 0xFF) {
            return std::nullopt;
        }
        bytes.push_back(static_cast<BYTE>(*byte));
    }
    return bytes;
}

// Only lines of hex digits and commas continue a hex value, so a file cut off after a trailing
// backslash cannot swallow the section or value that follows.
bool continuesHex(std::u16string_view line) {
    line = trimLeft(line);
    return !line.empty() && (hexDigit(line.front()) >= 0 || line.front() == u',');
}

std::vector<BYTE> utf16Bytes(std::u16string_view text) {
    // The vector starts zeroed and has room for one character more than the text, so its last two
    // bytes are the terminating zero; each character is stored low byte first.
    std::vector<BYTE> bytes((text.size() + 1) * 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        bytes[2 * i] = static_cast<BYTE>(text[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<BYTE>(text[i] >> 8);
    }
    return bytes;
}

// The data of a value line after '='; `next` is the index of the following line and moves past
// the continuation lines of a hex value.
std::optional<std::pair<DWORD, std::vector<BYTE>>>
parseData(std::u16string_view s, const Lines& lines, std::size_t& next) {
    s = trimLeft(s);
    if (!s.empty() && s.front() == u'"') {
        auto text = takeQuoted(s);
        if (!text) {
            return std::nullopt;
        }
        return std::pair{REG_SZ, utf16Bytes(*text)};
    }
    if (takePrefix(s, u"dword:")) {
        const auto number = takeHex(s);
        if (!number || !trimRight(s).empty()) {
            return std::nullopt;
        }
        std::vector<BYTE> bytes(4);
        for (int i = 0; i < 4; ++i) {
            // Little-endian: 0x12345678 is stored as 78 56 34 12.
            bytes[i] = static_cast<BYTE>(*number >> (8 * i));
        }
        return std::pair{REG_DWORD, std::move(bytes)};
    }
    if (!takePrefix(s, u"hex")) {
        return std::nullopt;
    }
    DWORD type = REG_BINARY;
    if (takePrefix(s, u"(")) {
        const auto number = takeHex(s);
        // The number in hex(N) becomes the value's type; without it the type stays REG_BINARY.
        if (!number || !takePrefix(s, u")")) {
            return std::nullopt;
        }
        type = *number;
    }
    if (!takePrefix(s, u":")) {
        return std::nullopt;
    }
    String list(trimRight(s));
    // Each trailing backslash is replaced by the next line's trimmed text, and next moves past it,
    // so the caller's loop does not read that line again.
    while (!list.empty() && list.back() == u'\\' && next < lines.size() &&
           continuesHex(lines[next])) {
        list.pop_back();
        list += trimRight(trimLeft(lines[next++]));
    }
    // A backslash with no continuation line after it, such as at the end of the file, is dropped
    // so the list still parses.
    if (!list.empty() && list.back() == u'\\') {
        list.pop_back();
    }
    auto bytes = parseHexList(list);
    if (!bytes) {
        return std::nullopt;
    }
    return std::pair{type, std::move(*bytes)};
}

void parseValueLine(std::u16string_view line, const Lines& lines, std::size_t& next, HiveKey& key) {
    String name;
    // line is never empty here: parse calls this only when the line starts with '"' or '@'.
    if (line.front() == u'@') {
        line.remove_prefix(1);
    } else {
        auto quoted = takeQuoted(line);
        if (!quoted) {
            return;
        }
        name = std::move(*quoted);
    }
    line = trimLeft(line);
    if (!takePrefix(line, u"=")) {
        return;
    }
    if (auto data = parseData(line, lines, next)) {
        key.setValue(name, data->first, std::move(data->second));
    }
}

// The key a section line names. A missing closing bracket is taken as a slip of the hand: the
// rest of the line is the path.
HiveKey* sectionKey(Hive& hive, std::u16string_view line) {
    line.remove_prefix(1);
    // The last ']' ends the path, so "[A]B]" names the key "A]B".
    const std::size_t close = line.rfind(u']');
    line = close == std::u16string_view::npos ? trimRight(line) : line.substr(0, close);
    bool created = false;
    // create gives null for a path deeper than maxKeyDepth, and parse then skips values until the
    // next section. "[]" gives an empty path, which is the root.
    return hive.create(splitPath(line), created);
}

String escaped(std::u16string_view text) {
    String out = u"\"";
    for (std::size_t start = 0;;) {
        const std::size_t special = text.find_first_of(u"\\\"", start);
        out.append(text.substr(start, special - start));
        if (special == std::u16string_view::npos) {
            break;
        }
        out += u'\\';
        out += text[special];
        start = special + 1;
    }
    out += u'"';
    return out;
}

// A REG_SZ whose bytes are exactly a storable text and its terminating zero.
std::optional<String> plainText(const HiveValue& value) {
    // A REG_SZ with an odd length, no terminating zero, or a zero or other control character
    // inside falls through to hex(1) in writeValue, so its exact bytes survive. For example, 41 00
    // 00 00 gives the text "A".
    if (value.type != REG_SZ || value.data.size() < 2 || value.data.size() % 2 != 0) {
        return std::nullopt;
    }
    String text(value.data.size() / 2 - 1, u'\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        text[i] = static_cast<char16_t>(value.data[2 * i] | (value.data[2 * i + 1] << 8));
    }
    if (value.data[value.data.size() - 2] != 0 || value.data.back() != 0 || !storableName(text)) {
        return std::nullopt;
    }
    return text;
}

void appendHex(String& out, unsigned value, int digits) {
    static constexpr char16_t digitChars[] = u"0123456789abcdef";
    // Always writes exactly `digits` digits, with leading zeros.
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
        out += digitChars[(value >> shift) & 0xF];
    }
}

void writeValue(String& out, const HiveValue& value) {
    const std::size_t lineStart = out.size();
    out += value.name.empty() ? String(u"@") : escaped(value.name);
    out += u'=';
    if (auto text = plainText(value)) {
        out += escaped(*text);
    } else if (value.type == REG_DWORD && value.data.size() == 4) {
        out += u"dword:";
        // The four bytes are rebuilt little-endian, the inverse of parseData.
        appendHex(out,
                  value.data[0] | (value.data[1] << 8) | (value.data[2] << 16) |
                      (static_cast<unsigned>(value.data[3]) << 24),
                  8);
    } else {
        out += u"hex";
        if (value.type != REG_BINARY) {
            out += u'(';
            String number;
            appendHex(number, value.type, 8);
            // Leading zeros are removed: type 7 gives "00000007" and is written as "7", while type
            // 0 has no nonzero digit and is written as "0".
            const std::size_t first = number.find_first_not_of(u'0');
            out += first == String::npos ? String(u"0") : number.substr(first);
            out += u')';
        }
        out += u':';
        // Wrapped like exported files: lines of about 80 columns, continued with a backslash.
        std::size_t column = out.size() - lineStart;
        for (std::size_t i = 0; i < value.data.size(); ++i) {
            appendHex(out, value.data[i], 2);
            column += 2;
            if (i + 1 < value.data.size()) {
                out += u',';
                ++column;
                // A break comes only after a comma, so every wrapped line ends in ",\" and the
                // next one starts with two spaces and a hex digit, which continuesHex accepts;
                // column restarts at 2 for that indent.
                if (column > 76) {
                    out += u"\\\n  ";
                    column = 2;
                }
            }
        }
    }
    out += u'\n';
}

// `path` is the key's full path; it is one buffer for the whole walk, so deep keys with long
// names cost no more than their own lines.
void writeKey(String& out, const HiveKey& key, String& path, bool isRoot) {
    // The root's path is empty, so its section "[]" is written only when it holds values; all
    // other keys get a section even when empty, so they survive a round trip.
    if (!isRoot || !key.values().empty()) {
        out += u'[';
        out += path;
        out += u"]\n";
        for (const auto& value : key.values()) {
            writeValue(out, value);
        }
        out += u'\n';
    }
    const std::size_t length = path.size();
    for (const auto& [upper, subkey] : key.subkeys()) {
        // Children of the root take no leading backslash, so their paths start with the key name.
        if (!isRoot) {
            path += u'\\';
        }
        path += subkey->name();
        writeKey(out, *subkey, path, false);
        // Cutting the path back to its old length restores the parent's path for the next sibling.
        path.resize(length);
    }
}

} // namespace

bool storableName(std::u16string_view name) {
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char16_t c = name[i];
        // Control characters and a low surrogate without a preceding high surrogate are refused; a
        // high surrogate must be followed by a low one, and the pair is skipped together.
        if (c < 0x20 || (c >= 0xDC00 && c <= 0xDFFF)) {
            return false;
        }
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 == name.size() || name[i + 1] < 0xDC00 || name[i + 1] > 0xDFFF) {
                return false;
            }
            ++i;
        }
    }
    return true;
}

HiveKey* HiveKey::subkey(std::u16string_view name) const {
    const auto it = subkeys_.find(text::upperCase(name));
    return it == subkeys_.end() ? nullptr : it->second.get();
}

HiveKey& HiveKey::addSubkey(std::u16string_view name, bool& created) {
    // operator[] makes an empty slot for a new name, which is how a key that did not exist is told
    // apart from one that did.
    auto& slot = subkeys_[text::upperCase(name)];
    created = !slot;
    if (!slot) {
        slot = std::make_unique<HiveKey>(String(name));
    }
    return *slot;
}

bool HiveKey::removeSubkey(std::u16string_view name) {
    return subkeys_.erase(text::upperCase(name)) > 0;
}

const HiveValue* HiveKey::value(std::u16string_view name) const {
    const auto it = valueIndex_.find(text::upperCase(name));
    return it == valueIndex_.end() ? nullptr : &values_[it->second];
}

void HiveKey::setValue(std::u16string_view name, DWORD type, std::vector<BYTE> data) {
    // The index recorded is values_.size(), the position the new value takes after the push_back
    // below.
    const auto [it, added] = valueIndex_.try_emplace(text::upperCase(name), values_.size());
    if (added) {
        values_.push_back({String(name), type, std::move(data)});
        return;
    }
    values_[it->second].type = type;
    values_[it->second].data = std::move(data);
}

bool HiveKey::removeValue(std::u16string_view name) {
    const auto it = valueIndex_.find(text::upperCase(name));
    if (it == valueIndex_.end()) {
        return false;
    }
    const std::size_t removed = it->second;
    valueIndex_.erase(it);
    values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(removed));
    // Every value after the removed one moves down one place. For example, with A, B, C at 0, 1,
    // 2, removing B leaves C at 1.
    for (auto& entry : valueIndex_) {
        if (entry.second > removed) {
            --entry.second;
        }
    }
    return true;
}

bool operator==(const HiveKey& a, const HiveKey& b) {
    // Names compare with their case and values compare in their order, so the same values set in
    // another order make the keys unequal.
    if (a.name_ != b.name_ || a.values_ != b.values_ || a.subkeys_.size() != b.subkeys_.size()) {
        return false;
    }
    // Both maps are ordered by upper-case name, so stepping through them together pairs subkeys of
    // the same name.
    for (auto i = a.subkeys_.begin(), j = b.subkeys_.begin(); i != a.subkeys_.end(); ++i, ++j) {
        if (i->first != j->first || !(*i->second == *j->second)) {
            return false;
        }
    }
    return true;
}

KeyPath splitPath(std::u16string_view path) {
    KeyPath names;
    std::size_t start = 0;
    // Using <= lets a segment that ends at the end of the string be taken. For example, "\A\\B\"
    // gives {"A", "B"}.
    while (start <= path.size()) {
        std::size_t end = path.find(u'\\', start);
        if (end == std::u16string_view::npos) {
            end = path.size();
        }
        if (end > start) {
            names.emplace_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return names;
}

const HiveKey* Hive::find(const KeyPath& path) const {
    const HiveKey* key = &root_;
    for (const auto& name : path) {
        key = key->subkey(name);
        if (!key) {
            return nullptr;
        }
    }
    return key;
}

HiveKey* Hive::find(const KeyPath& path) {
    // The non-const overload reuses the const walk; the const_cast is sound because this Hive is
    // not const.
    return const_cast<HiveKey*>(static_cast<const Hive*>(this)->find(path));
}

HiveKey* Hive::create(const KeyPath& path, bool& created) {
    created = false;
    // The depth check comes before any key is made, so a path that is too deep leaves the hive
    // unchanged.
    if (path.size() > maxKeyDepth) {
        return nullptr;
    }
    HiveKey* key = &root_;
    for (const auto& name : path) {
        // created reflects only the last step; an empty path leaves it false and returns the root.
        key = &key->addSubkey(name, created);
    }
    return key;
}

Hive Hive::parse(std::string_view bytes) {
    auto decoded = store::decode(bytes, store::Encoding::utf8);
    if (decoded.encoding == store::Encoding::utf16le) {
        // Unpaired surrogates become U+FFFD now, so that what we write back reads back the same.
        decoded.text = text::fromUtf8(text::toUtf8(decoded.text));
    }
    const Lines lines = store::splitLines(decoded.text);
    Hive hive;
    HiveKey* key = nullptr; // values before the first section, or under one too deep, have no key
    // next moves past a line before that line is parsed, so parseData sees the index of the
    // following line and can advance it over continuation lines.
    for (std::size_t next = 0; next < lines.size();) {
        const std::u16string_view line = trimLeft(lines[next++]);
        if (line.empty()) {
            continue;
        }
        if (line.front() == u'[') {
            key = sectionKey(hive, line);
        } else if (key && (line.front() == u'"' || line.front() == u'@')) {
            parseValueLine(line, lines, next, *key);
        }
    }
    return hive;
}

std::string Hive::serialize() const {
    String out;
    String path;
    writeKey(out, root_, path, true);
    return text::toUtf8(out);
}

} // namespace platform::registry
