/*
 * Wraps the Win32 registry API. TRegistry keeps one open current key under a root and resolves key
 * paths either from the root (after a leading backslash) or from the current key, keeping the
 * resulting path text beside the handle. Typed reads and writes call RegQueryValueExW and
 * RegSetValueExW on the current key and throw ERegistryException on wrong types or failed writes;
 * ReadInteger also throws for an absent value. TRegIniFile opens its file-name key at construction
 * and treats each subkey as a section. It reads a section through a short-lived TRegistry rooted
 * at the section's handle, while SectionScope closes that handle on every exit path.
 */
#include "platform/vcl/Registry.h"

#include "platform/vcl/SysUtils.h"

#include <vector>

namespace {

// The names an enumeration call gives for indices 0, 1, ... until it fails (an empty list without
// an open key: the call fails at once).
template <typename Enumerate>
void collectNames(std::vector<String>& names, DWORD capacity, Enumerate enumerate) {
    names.clear();
    std::vector<WCHAR> name(capacity);
    for (DWORD i = 0;; ++i) {
        // The call overwrites length with the name's size, so it is reset to the capacity before
        // each index. A name too long for the buffer also makes the call fail, which ends the list
        // there.
        DWORD length = capacity;
        if (enumerate(i, name.data(), &length)) {
            return;
        }
        names.emplace_back(name.data(), length);
    }
}

// Replaces the first %s: "Invalid data type for '%s'" with "Size" gives "Invalid data type for
// 'Size'". Every format passed in this file contains %s.
String quoted(const String& format, const String& value) {
    const auto at = format.find(u"%s");
    return format.substr(0, at) + value + format.substr(at + 2);
}

// Drops trailing backslashes only, so "Software\App\\" becomes "Software\App". A leading backslash
// is handled by the callers.
String trimSeparators(String key) {
    while (!key.empty() && key.back() == u'\\') {
        key.pop_back();
    }
    return key;
}

} // namespace

TRegistry::~TRegistry() {
    CloseKey();
}

void TRegistry::SetRootKey(HKEY root) {
    // Setting the same root again keeps the current key open. A different root closes it, because
    // the open key and its path belong to the old root.
    if (root != root_) {
        CloseKey();
        root_ = root;
    }
}

void TRegistry::CloseKey() {
    if (current_) {
        RegCloseKey(current_);
        current_ = nullptr;
        // path_ is cleared together with the handle, so CurrentPath is empty whenever no key is
        // open.
        path_.clear();
    }
}

// Works from root_ when the key starts with a backslash or nothing is open yet, and from current_
// otherwise. Returns a new handle that the caller must close, or nullptr on any API failure. For
// example, with current path Software\App, "Settings\" gives Software\App\Settings,
// "\Software\Other" gives Software\Other, and "" gives Software\App.
HKEY TRegistry::openRelative(const String& key, bool canCreate, REGSAM access, String* fullPath) {
    const bool fromRoot = !key.empty() && key.front() == u'\\';
    const String relative = trimSeparators(fromRoot ? key.substr(1) : key);
    HKEY base = (fromRoot || !current_) ? root_ : current_;
    HKEY result = nullptr;
    LONG status = 0;
    if (canCreate) {
        status = RegCreateKeyExW(base, relative.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                 access, nullptr, &result, nullptr);
    } else {
        status = RegOpenKeyExW(base, relative.c_str(), 0, access, &result);
    }
    if (status != 0) {
        return nullptr;
    }
    if (fullPath) {
        const String parent = (fromRoot || !current_) ? String() : path_;
        *fullPath = parent.empty()     ? relative
                    : relative.empty() ? parent
                                       : parent + u"\\" + relative;
    }
    return result;
}

bool TRegistry::openAs(const String& key, bool canCreate, REGSAM access) {
    String full;
    // The new key is opened before the old one is closed. It may be opened relative to current_,
    // and a failed open must leave the current key and path untouched.
    HKEY opened = openRelative(key, canCreate, access, &full);
    if (!opened) {
        return false;
    }
    CloseKey();
    current_ = opened;
    path_ = full;
    return true;
}

bool TRegistry::OpenKey(const String& key, bool canCreate) {
    return openAs(key, canCreate, access_);
}

bool TRegistry::OpenKeyReadOnly(const String& key) {
    // Always uses KEY_READ and never creates a key, whatever Access() is set to.
    return openAs(key, false, KEY_READ);
}

bool TRegistry::KeyExists(const String& key) {
    // Probes with a temporary read-only handle that is closed at once, so the current key does not
    // change.
    HKEY k = openRelative(key, false, KEY_READ, nullptr);
    if (k) {
        RegCloseKey(k);
    }
    return k != nullptr;
}

bool TRegistry::DeleteKey(const String& key) {
    const bool fromRoot = !key.empty() && key.front() == u'\\';
    HKEY base = (fromRoot || !current_) ? root_ : current_;
    // RegDeleteKeyW removes only a key that has no subkeys. Any nonzero status, including a
    // missing key, gives false.
    return RegDeleteKeyW(base, trimSeparators(fromRoot ? key.substr(1) : key).c_str()) == 0;
}

bool TRegistry::ValueExists(const String& name) {
    DWORD type = 0;
    // Answers false when no key is open, without calling the API; DeleteValue behaves the same
    // way.
    return current_ &&
           RegQueryValueExW(current_, name.c_str(), nullptr, &type, nullptr, nullptr) == 0;
}

bool TRegistry::DeleteValue(const String& name) {
    return current_ && RegDeleteValueW(current_, name.c_str()) == 0;
}

TRegDataType TRegistry::GetDataType(const String& name) {
    DWORD type = 0;
    if (!current_ || RegQueryValueExW(current_, name.c_str(), nullptr, &type, nullptr, nullptr)) {
        return rdUnknown;
    }
    // Types other than these four, and any failed query, map to rdUnknown.
    switch (type) {
    case REG_SZ:
        return rdString;
    case REG_EXPAND_SZ:
        return rdExpandString;
    case REG_DWORD:
        return rdInteger;
    case REG_BINARY:
        return rdBinary;
    default:
        return rdUnknown;
    }
}

void TRegistry::GetKeyNames(std::vector<String>& names) {
    // The capacities 256 and 16384 fit the longest registry key name (255 characters) and value
    // name (16383 characters), plus the terminator.
    collectNames(names, 256, [&](DWORD i, LPWSTR name, DWORD* length) {
        return RegEnumKeyExW(current_, i, name, length, nullptr, nullptr, nullptr, nullptr);
    });
}

void TRegistry::GetValueNames(std::vector<String>& names) {
    collectNames(names, 16384, [&](DWORD i, LPWSTR name, DWORD* length) {
        return RegEnumValueW(current_, i, name, length, nullptr, nullptr, nullptr, nullptr);
    });
}

String TRegistry::ReadString(const String& name) {
    DWORD type = 0;
    DWORD size = 0;
    // A missing value, or no open key, gives an empty string instead of an exception. A present
    // value of any other type throws.
    if (!current_ || RegQueryValueExW(current_, name.c_str(), nullptr, &type, nullptr, &size)) {
        return String();
    }
    if (type != REG_SZ && type != REG_EXPAND_SZ) {
        throw ERegistryException(quoted(u"Invalid data type for '%s'", name));
    }
    // The first query reported the size in bytes, and the extra zeroed character keeps the buffer
    // terminated even if the data has no terminator. For example, "abc" stored with its zero is 8
    // bytes, so the buffer holds 5 characters.
    std::vector<WCHAR> buffer(size / sizeof(WCHAR) + 1, 0);
    if (RegQueryValueExW(current_, name.c_str(), nullptr, &type,
                         reinterpret_cast<LPBYTE>(buffer.data()), &size)) {
        throw ERegistryException(quoted(u"Invalid data type for '%s'", name));
    }
    String text(buffer.data(), size / sizeof(WCHAR));
    // Stored strings usually carry their terminating zero.
    while (!text.empty() && text.back() == 0) {
        text.pop_back();
    }
    return text;
}

namespace {

void putData(HKEY key, const String& name, DWORD type, const BYTE* data, DWORD size) {
    if (!key || RegSetValueExW(key, name.c_str(), 0, type, data, size)) {
        throw ERegistryException(quoted(u"Failed to set data for '%s'", name));
    }
}

} // namespace

void TRegistry::WriteString(const String& name, const String& value) {
    // The byte count includes the terminator: "abc" is written as (3 + 1) * 2 = 8 bytes.
    putData(current_, name, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
            static_cast<DWORD>((value.size() + 1) * sizeof(WCHAR)));
}

void TRegistry::WriteExpandString(const String& name, const String& value) {
    putData(current_, name, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
            static_cast<DWORD>((value.size() + 1) * sizeof(WCHAR)));
}

int TRegistry::ReadInteger(const String& name) {
    DWORD type = 0;
    DWORD value = 0;
    DWORD size = sizeof(value);
    // Unlike ReadString, a missing value or no open key throws here. The buffer is exactly four
    // bytes, so any longer value also fails.
    const LONG status = current_ ? RegQueryValueExW(current_, name.c_str(), nullptr, &type,
                                                    reinterpret_cast<LPBYTE>(&value), &size)
                                 : 1;
    if (status != 0 || type != REG_DWORD) {
        throw ERegistryException(quoted(u"Invalid data type for '%s'", name));
    }
    // Values above INT_MAX come back negative, for example 4294967295 as -1, matching
    // WriteInteger's cast the other way.
    return static_cast<int>(value);
}

void TRegistry::WriteInteger(const String& name, int value) {
    const DWORD v = static_cast<DWORD>(value);
    putData(current_, name, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof(v));
}

TRegIniFile::TRegIniFile(const String& fileName, REGSAM access)
    : TRegistry(access), fileName_(fileName) {
    // Opens or creates the file-name key under the default root HKEY_CURRENT_USER. The result is
    // not checked; if the open fails, no key is open and section paths resolve from the root.
    OpenKey(fileName, true);
}

namespace {

// Closes a section's subkey on every path.
class SectionScope {
public:
    explicit SectionScope(HKEY section) : section_(section) {}
    ~SectionScope() {
        if (section_) {
            RegCloseKey(section_);
        }
    }
    // Copying is deleted so the handle is closed exactly once.
    SectionScope(const SectionScope&) = delete;
    SectionScope& operator=(const SectionScope&) = delete;
    HKEY key() const { return section_; }

private:
    HKEY section_;
};

} // namespace

template <typename Read> bool TRegIniFile::readSection(const String& section, Read read) {
    // The section is opened read-only relative to the file key. The reader then roots at that
    // handle and reopens it with an empty path, getting its own handle, which its destructor
    // closes. If read throws, both handles are still closed.
    SectionScope scope(openRelative(section, false, KEY_READ, nullptr));
    if (!scope.key()) {
        return false;
    }
    TRegistry reader(KEY_READ);
    reader.SetRootKey(scope.key());
    if (!reader.OpenKey(u"", false)) {
        return false;
    }
    read(reader);
    return true;
}

String TRegIniFile::ReadString(const String& section, const String& ident, const String& fallback) {
    String value = fallback;
    readSection(section, [&](TRegistry& reader) {
        // Returns fallback when the section or the value is absent. A value of a non-string type
        // throws from the reader.
        if (reader.ValueExists(ident)) {
            value = reader.ReadString(ident);
        }
    });
    return value;
}

void TRegIniFile::WriteString(const String& section, const String& ident, const String& value) {
    // Creates the section when it is missing, using this object's access rights.
    SectionScope scope(openRelative(section, true, Access(), nullptr));
    if (!scope.key()) {
        throw ERegistryException(u"Failed to create key " + section);
    }
    TRegistry writer(Access());
    writer.SetRootKey(scope.key());
    // If this open fails, writer has no current key, and WriteString throws through putData.
    writer.OpenKey(u"", false);
    writer.WriteString(ident, value);
}

int TRegIniFile::ReadInteger(const String& section, const String& ident, int fallback) {
    int value = fallback;
    readSection(section, [&](TRegistry& reader) {
        if (!reader.ValueExists(ident)) {
            return;
        }
        // A string value is parsed, so "42" gives 42 and "x" gives fallback. Any other type goes
        // to ReadInteger, which throws unless the value is a REG_DWORD, so an expandable string
        // throws too.
        value = reader.GetDataType(ident) == rdString
                    ? StrToIntDef(reader.ReadString(ident), fallback)
                    : reader.ReadInteger(ident);
    });
    return value;
}

void TRegIniFile::WriteInteger(const String& section, const String& ident, int value) {
    // Integers are stored as strings, so 42 becomes "42" and ReadInteger parses it back.
    WriteString(section, ident, IntToStr(value));
}

void TRegIniFile::ReadSection(const String& section, std::vector<String>& idents) {
    // Cleared here as well, so an absent section yields an empty list.
    idents.clear();
    readSection(section, [&](TRegistry& reader) { reader.GetValueNames(idents); });
}

void TRegIniFile::ReadSections(std::vector<String>& sections) {
    GetKeyNames(sections);
}

void TRegIniFile::EraseSection(const String& section) {
    // Qualified because the two-argument DeleteKey below hides the inherited one. The result is
    // ignored.
    TRegistry::DeleteKey(section);
}

void TRegIniFile::DeleteKey(const String& section, const String& ident) {
    // Deletes a value, not a key. An absent section or value is ignored without error.
    SectionScope scope(openRelative(section, false, Access(), nullptr));
    if (scope.key()) {
        RegDeleteValueW(scope.key(), ident.c_str());
    }
}

bool TRegIniFile::ValueExists(const String& section, const String& ident) {
    SectionScope scope(openRelative(section, false, KEY_READ, nullptr));
    DWORD type = 0;
    return scope.key() &&
           RegQueryValueExW(scope.key(), ident.c_str(), nullptr, &type, nullptr, nullptr) == 0;
}
