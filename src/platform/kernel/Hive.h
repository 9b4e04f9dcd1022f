#pragma once
// One registry hive in memory, and its stored text form in the style of exported .reg files:
// [Key\Path] sections holding "Name"="text", @= for the default value, dword: and hex(N): values.
// Names compare without regard to case and keep the case they were created with.

#include "platform/kernel/Text.h"
#include "platform/kernel/WinTypes.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform::registry {

// Windows refuses keys nested deeper than this; so do we, and a file cannot make us recurse more.
inline constexpr std::size_t maxKeyDepth = 512;

struct HiveValue {
    String name;
    DWORD type = 0;
    std::vector<BYTE> data;
    friend bool operator==(const HiveValue&, const HiveValue&) = default;
};

// Key and value names the stored form keeps exactly: no control characters (a line break would
// split the entry) and no unpaired surrogates (UTF-8 cannot hold them).
bool storableName(std::u16string_view name);

class HiveKey {
public:
    explicit HiveKey(String name) : name_(std::move(name)) {}

    const String& name() const { return name_; }

    // Subkeys by upper-case name: the order Windows enumerates them in.
    const std::map<String, std::unique_ptr<HiveKey>>& subkeys() const { return subkeys_; }
    HiveKey* subkey(std::u16string_view name) const;
    HiveKey& addSubkey(std::u16string_view name, bool& created);
    bool removeSubkey(std::u16string_view name);

    // Values in the order they were first set.
    const std::vector<HiveValue>& values() const { return values_; }
    const HiveValue* value(std::u16string_view name) const;
    // A value that exists keeps its name's case and takes the new type and data.
    void setValue(std::u16string_view name, DWORD type, std::vector<BYTE> data);
    bool removeValue(std::u16string_view name);

    friend bool operator==(const HiveKey& a, const HiveKey& b);

private:
    String name_;
    std::map<String, std::unique_ptr<HiveKey>> subkeys_;
    std::vector<HiveValue> values_;
    std::unordered_map<String, std::size_t> valueIndex_; // upper-case name -> position in values_
};

// The names of a key path; empty names (leading, trailing or doubled separators) drop out.
using KeyPath = std::vector<String>;
KeyPath splitPath(std::u16string_view path);

class Hive {
public:
    HiveKey& root() { return root_; }
    const HiveKey& root() const { return root_; }

    const HiveKey* find(const KeyPath& path) const;
    HiveKey* find(const KeyPath& path);
    // Creates the missing keys along the path; `created` tells whether the last one is new.
    // Null for a path deeper than maxKeyDepth.
    HiveKey* create(const KeyPath& path, bool& created);

    // Reads whatever the bytes hold that makes sense, skipping lines that do not; never fails.
    static Hive parse(std::string_view bytes);
    // UTF-8 text that parse() reads back to an equal hive, empty keys included.
    std::string serialize() const;

    friend bool operator==(const Hive& a, const Hive& b) { return a.root_ == b.root_; }

private:
    HiveKey root_{String()};
};

} // namespace platform::registry
