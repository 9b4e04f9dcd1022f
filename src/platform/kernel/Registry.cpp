/*
 * Implements the Windows registry calls over text hive files, one list of files per root: the user
 * root has one file, and the machine root has a per-user overlay read first with the machine file
 * beneath it. Each call resolves its handle or predefined key to a Target, then loads a View that
 * holds the key as every file of the root has it. Reads merge those layers, and each file is
 * parsed again only when its bytes have changed. Changes go through editRoot or removeEverywhere,
 * which rerun a Change on freshly read bytes under the file's lock and write only when the Change
 * reports a change.
 */
#include "platform/kernel/Registry.h"

#include "platform/kernel/Handles.h"
#include "platform/kernel/Hive.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/StoreFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

using platform::registry::Hive;
using platform::registry::HiveKey;
using platform::registry::HiveValue;
using platform::registry::KeyPath;

namespace {

// Windows error codes are DWORDs, while the registry calls return LONG.
constexpr LONG status(DWORD code) {
    return static_cast<LONG>(code);
}

// HKEY_CURRENT_USER resolves to user and HKEY_LOCAL_MACHINE to machine; no other predefined key
// gets a root.
enum class Root { machine, user };

// A variable that is set but empty reads the same as one that is unset.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The environment override, when set, replaces the built-in machine folder.
std::string machineFolder() {
    const std::string folder = environment("FABRISK_REGISTRY_DIR");
    return folder.empty() ? "/etc/brivonne/registry" : folder;
}

// Empty when there is no home to keep the user's hive in.
std::string userFolder() {
    // The override wins, so user.reg and machine-overlay.reg then sit in the same folder as
    // machine.reg. XDG_CONFIG_HOME counts only when it is an absolute path, and HOME is the last
    // fallback.
    if (std::string folder = environment("FABRISK_REGISTRY_DIR"); !folder.empty()) {
        return folder;
    }
    if (std::string config = environment("XDG_CONFIG_HOME"); config.starts_with('/')) {
        return config + "/brivonne/registry";
    }
    if (std::string home = environment("HOME"); !home.empty()) {
        return home + "/.config/brivonne/registry";
    }
    return "";
}

// An empty folder gives an empty path, which loadHive reads as an empty hive and editHive refuses
// as access denied.
std::string userFile(const char* name) {
    const std::string folder = userFolder();
    return folder.empty() ? "" : folder + "/" + name;
}

// The files behind a root, the one read first at the front.
std::vector<std::string> hiveFiles(Root root) {
    // The order sets precedence: for the machine root, the overlay at the front is consulted first
    // and machine.reg at the back is written first.
    if (root == Root::user) {
        return {userFile("user.reg")};
    }
    return {userFile("machine-overlay.reg"), machineFolder() + "/machine.reg"};
}

LONG fileStatus(int error) {
    // A file too big to read (EFBIG) is reported as a corrupt database; every other errno goes
    // through the shared errno mapping.
    return status(error == EFBIG ? ERROR_BADDB : platform::kernel::errorFromErrno(error));
}

bool denied(int error) {
    // These errnos mean the file may not be written, and only they send a machine change on to the
    // overlay.
    return error == EACCES || error == EPERM || error == EROFS;
}

// modifiedNs stays 0 for an absent file, so such a layer never raises a key's last write time.
struct LoadedHive {
    std::shared_ptr<const Hive> hive;
    std::int64_t modifiedNs = 0;
};

// The last parse of each file with the bytes it came from: a file read again costs a parse only
// when its bytes changed.
struct HiveCache {
    std::mutex lock;
    // Keyed by file path, each entry holds the bytes last parsed and their hive. The shared_ptr
    // lets a View keep using a hive after its entry is replaced or the cache is cleared.
    std::map<std::string, std::pair<std::string, std::shared_ptr<const Hive>>> entries;
};

HiveCache& hiveCache() {
    static HiveCache* cache = new HiveCache; // never destroyed: keys may be used during exit
    return *cache;
}

// An empty path or a missing file both succeed with the shared empty hive. Any other read error
// fails the whole load. The hive is parsed under the cache lock only when no cached bytes match.
LONG loadHive(const std::string& file, LoadedHive& out) {
    static const auto empty = std::make_shared<const Hive>();
    out = {empty, 0};
    if (file.empty()) {
        return ERROR_SUCCESS;
    }
    auto snapshot = platform::store::read(file);
    if (snapshot.error == ENOENT) {
        return ERROR_SUCCESS;
    }
    if (snapshot.error) {
        return fileStatus(snapshot.error);
    }
    out.modifiedNs = snapshot.modifiedNs;
    auto& cache = hiveCache();
    std::lock_guard guard(cache.lock);
    auto it = cache.entries.find(file);
    if (it == cache.entries.end() || it->second.first != snapshot.bytes) {
        // On reaching eight entries the whole cache is dropped, so the next read of every file
        // parses again.
        if (cache.entries.size() >= 8) {
            cache.entries.clear(); // more files than the three hives: the folders changed
        }
        auto hive = std::make_shared<const Hive>(Hive::parse(snapshot.bytes));
        // insert_or_assign overwrites a stale entry for the same path, and the bytes are moved in
        // only after Hive::parse has used them.
        it = cache.entries.insert_or_assign(file, std::pair{std::move(snapshot.bytes), hive}).first;
    }
    out.hive = it->second.second;
    return ERROR_SUCCESS;
}

// access holds the rights of the handle the key came from; a predefined root carries
// KEY_ALL_ACCESS.
struct Target {
    Root root;
    KeyPath path;
    REGSAM access;
};

// A key as every file of its root holds it; the first file that has a value or subkey wins.
struct View {
    Target target;
    struct Layer {
        std::string file;
        LoadedHive loaded;
        const HiveKey* key = nullptr;
    };
    std::vector<Layer> layers;

    // True when any layer holds the key, even if the other files lack it.
    bool exists() const {
        return std::any_of(layers.begin(), layers.end(), [](const Layer& l) { return l.key; });
    }
    const HiveValue* value(std::u16string_view name) const {
        // Layers run in hiveFiles order, so for the machine root a value in the overlay hides the
        // same value in machine.reg.
        for (const auto& layer : layers) {
            if (const HiveValue* found = layer.key ? layer.key->value(name) : nullptr) {
                return found;
            }
        }
        return nullptr;
    }
    // The bottom file's values in their order, each replaced by the one a file above holds.
    std::vector<const HiveValue*> values() const {
        std::vector<const HiveValue*> out;
        std::unordered_map<String, std::size_t> position;
        // Walks from the bottom layer up. Names are matched by their upper-case form, so a value
        // from above takes the slot of the same name below, and new names are appended. Example:
        // machine.reg has A, B and the overlay has b, C; the result is A, b, C.
        for (auto layer = layers.rbegin(); layer != layers.rend(); ++layer) {
            if (!layer->key) {
                continue;
            }
            for (const auto& value : layer->key->values()) {
                const auto [it, added] =
                    position.try_emplace(platform::text::upperCase(value.name), out.size());
                if (added) {
                    out.push_back(&value);
                } else {
                    out[it->second] = &value;
                }
            }
        }
        return out;
    }
    std::vector<const HiveKey*> subkeys() const {
        // The std::map keys come from HiveKey::subkeys, and try_emplace keeps the top layer's key.
        // The result is sorted by that key, and this order is the index order RegEnumKeyExW hands
        // out; indices shift whenever a file gains or loses a subkey.
        std::map<String, const HiveKey*> merged;
        for (const auto& layer : layers) {
            if (!layer.key) {
                continue;
            }
            for (const auto& [upper, subkey] : layer.key->subkeys()) {
                merged.try_emplace(upper, subkey.get());
            }
        }
        std::vector<const HiveKey*> out;
        for (const auto& entry : merged) {
            out.push_back(entry.second);
        }
        return out;
    }
    FILETIME lastWriteTime() const {
        // Only file times count, so every key in the same files reports the same time. With every
        // file absent, newest stays 0 and the result is the 1970 epoch.
        std::int64_t newest = 0;
        for (const auto& layer : layers) {
            newest = std::max(newest, layer.loaded.modifiedNs);
        }
        // FILETIME counts 100 ns intervals from 1601.
        const auto ticks = static_cast<std::uint64_t>(newest / 100) + 116444736000000000ULL;
        // The 64-bit tick count is split into its low and high DWORDs.
        return {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    }
};

LONG loadView(View& view) {
    // The first file that fails to load fails the view. Otherwise each file gets a layer, whose
    // key is null when that file lacks the path.
    for (auto& file : hiveFiles(view.target.root)) {
        View::Layer layer{std::move(file), {}, nullptr};
        if (const LONG error = loadHive(layer.file, layer.loaded)) {
            return error;
        }
        layer.key = layer.loaded.hive->find(view.target.path);
        view.layers.push_back(std::move(layer));
    }
    return ERROR_SUCCESS;
}

// A change to one hive: returns its status and says whether the hive needs writing.
using Change = std::function<LONG(Hive& hive, bool& changed)>;

// Applies `change` to the file under its lock. `fileError` is the errno that kept the file from
// being read or written, 0 when the file was fine.
LONG editHive(const std::string& file, const Change& change, int& fileError) {
    // No path means no home to write in, reported as EACCES so editRoot treats it like any other
    // refused write.
    fileError = file.empty() ? EACCES : 0;
    if (fileError) {
        return status(ERROR_ACCESS_DENIED);
    }
    LONG result = ERROR_SUCCESS;
    // Inside the update, a snapshot that could not be read starts from an empty hive. Returning
    // nullopt leaves the file as it was, and returned bytes replace it.
    fileError = platform::store::update(
        file,
        [&](const platform::store::Snapshot& current) -> std::optional<std::string> {
            Hive hive = current.error ? Hive() : Hive::parse(current.bytes);
            bool changed = false;
            result = change(hive, changed);
            if (result != ERROR_SUCCESS || !changed) {
                return std::nullopt;
            }
            return hive.serialize();
        },
        true);
    // An error on the file itself wins over the status the Change returned.
    return fileError ? fileStatus(fileError) : result;
}

// Changes to the machine hive go to the user's overlay when the machine hive may not be written.
LONG editRoot(Root root, const Change& change) {
    const auto files = hiveFiles(root);
    int fileError = 0;
    // machine.reg is tried first. Only a refusal listed in denied retries on the overlay, so a
    // Change may run twice and must not depend on its first run.
    const LONG result = editHive(files.back(), change, fileError);
    if (root == Root::user || !denied(fileError)) {
        return result;
    }
    return editHive(files.front(), change, fileError);
}

// Removes something from every file of the root that holds it; a file we may not write keeps it
// and the call fails, since an overlay cannot hide what lies beneath.
LONG removeEverywhere(const View& view, const std::function<bool(const HiveKey&)>& holds,
                      const Change& remove) {
    // Goes by the layers loaded earlier and stops at the first file that fails, so files edited
    // before that point keep their removal. found reflects only that earlier load.
    bool found = false;
    for (const auto& layer : view.layers) {
        if (!layer.key || !holds(*layer.key)) {
            continue;
        }
        found = true;
        int fileError = 0;
        if (const LONG result = editHive(layer.file, remove, fileError)) {
            return result;
        }
    }
    return found ? ERROR_SUCCESS : status(ERROR_FILE_NOT_FOUND);
}

// A handle names its key by root and path, so a key deleted and created again under the same path
// is the same key to an open handle.
class KeyObject : public platform::kernel::Object {
public:
    KeyObject(Root root, KeyPath path, REGSAM access)
        : root(root), path(std::move(path)), access(access) {}
    const Root root;
    const KeyPath path;
    const REGSAM access;
};

// Accepts both zero- and sign-extended forms. Example: HKEY_LOCAL_MACHINE on 64-bit is
// 0xFFFFFFFF80000002, giving high 0xFFFFFFFF and number 0x80000002, inside the range 0x80000000 to
// 0x80000006.
bool predefined(HKEY key, DWORD& number) {
    const std::uint64_t bits = reinterpret_cast<std::uintptr_t>(key);
    const std::uint64_t high = bits >> 32;
    number = static_cast<DWORD>(bits);
    return number >= 0x80000000 && number <= 0x80000006 && (high == 0 || high == 0xFFFFFFFF);
}

// The key a handle names, checked for the rights the call needs.
LONG resolve(HKEY key, REGSAM needed, Target& target) {
    DWORD number = 0;
    if (predefined(key, number)) {
        // Other predefined keys pass predefined() but have no hive behind them.
        if (key != HKEY_CURRENT_USER && key != HKEY_LOCAL_MACHINE) {
            return status(ERROR_INVALID_HANDLE);
        }
        target = {key == HKEY_CURRENT_USER ? Root::user : Root::machine, {}, KEY_ALL_ACCESS};
        return ERROR_SUCCESS;
    }
    const auto object = std::dynamic_pointer_cast<KeyObject>(platform::kernel::findHandle(key));
    if (!object) {
        return status(ERROR_INVALID_HANDLE);
    }
    // A needed of 0 always passes, which is how resolveSubkey accepts a handle with any rights.
    if ((object->access & needed) != needed) {
        return status(ERROR_ACCESS_DENIED);
    }
    // Rights are checked only against the handle object, never against the files.
    target = {object->root, object->path, object->access};
    return ERROR_SUCCESS;
}

// The key a handle names (any rights) followed by a subkey path; leading, trailing and doubled
// backslashes in the subkey are ignored.
LONG resolveSubkey(HKEY key, LPCWSTR subKey, Target& target) {
    if (const LONG error = resolve(key, 0, target)) {
        return error;
    }
    // Subkey names are appended to the handle's path, so a path relative to an open key becomes
    // absolute within its root.
    for (auto& name : platform::registry::splitPath(platform::text::view(subKey))) {
        target.path.push_back(std::move(name));
    }
    // Depth is checked after the whole path is joined, counting the handle's own path.
    return target.path.size() > platform::registry::maxKeyDepth ? status(ERROR_INVALID_PARAMETER)
                                                                : ERROR_SUCCESS;
}

HKEY openHandle(Root root, KeyPath path, REGSAM access) {
    // desired is stored as given and becomes the handle's rights for every later call.
    auto object = std::make_shared<KeyObject>(root, std::move(path), access);
    return reinterpret_cast<HKEY>(platform::kernel::addHandle(std::move(object)));
}

// Hands out the name of one entry of an enumeration; null stands for the end of it.
LONG copyName(const String* name, LPWSTR buffer, LPDWORD length) {
    // A null name is how the enumerations signal an index past the end.
    if (!name) {
        return status(ERROR_NO_MORE_ITEMS);
    }
    if (!buffer || !length) {
        return status(ERROR_INVALID_PARAMETER);
    }
    // Input *length must leave room for the terminator; output excludes it. Example: "Run" needs
    // *length of 4 or more and sets it to 3. On ERROR_MORE_DATA *length is left as it was.
    if (*length <= name->size()) {
        return status(ERROR_MORE_DATA);
    }
    std::copy(name->begin(), name->end(), buffer);
    buffer[name->size()] = u'\0';
    *length = static_cast<DWORD>(name->size());
    return ERROR_SUCCESS;
}

// Type and data as RegQueryValueExW hands them out: sizes only when data is null, ERROR_MORE_DATA
// with the size needed when the buffer is short.
LONG copyData(const HiveValue& value, LPDWORD type, LPBYTE data, LPDWORD size) {
    // The type is written before the size check, so it is set even when ERROR_MORE_DATA follows.
    // Example: 8 bytes of data with *size 4 and a buffer set *size to 8 and return
    // ERROR_MORE_DATA.
    if (data && !size) {
        return status(ERROR_INVALID_PARAMETER);
    }
    if (type) {
        *type = value.type;
    }
    if (!size) {
        return ERROR_SUCCESS;
    }
    const auto needed = static_cast<DWORD>(value.data.size());
    const bool fits = *size >= needed;
    *size = needed;
    if (!data) {
        return ERROR_SUCCESS;
    }
    if (!fits) {
        return status(ERROR_MORE_DATA);
    }
    std::copy(value.data.begin(), value.data.end(), data);
    return ERROR_SUCCESS;
}

// The class (keys carry none) and last write time (the newest of the key's files) a caller asks
// for.
void describeKey(const View& view, LPWSTR keyClass, LPDWORD classLength, PFILETIME lastWriteTime) {
    // An empty class is written only when a buffer with room for at least the terminator is given.
    if (keyClass && classLength && *classLength > 0) {
        keyClass[0] = u'\0';
    }
    if (classLength) {
        *classLength = 0;
    }
    if (lastWriteTime) {
        *lastWriteTime = view.lastWriteTime();
    }
}

// Resolves the handle and reads its key; a key deleted since it was opened fails.
LONG openView(HKEY key, REGSAM needed, View& view) {
    if (const LONG error = resolve(key, needed, view.target)) {
        return error;
    }
    if (const LONG error = loadView(view)) {
        return error;
    }
    // Since handles hold paths, a key missing from every file now means it was deleted after the
    // handle was opened.
    return view.exists() ? ERROR_SUCCESS : status(ERROR_KEY_DELETED);
}

// Reads the subkey of a handle's key, which need not exist.
LONG openSubkeyView(HKEY key, LPCWSTR subKey, View& view) {
    // No rights are checked here, and a key that does not exist still loads as a view with null
    // layers.
    if (const LONG error = resolveSubkey(key, subKey, view.target)) {
        return error;
    }
    return loadView(view);
}

} // namespace

LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM desired, PHKEY result) {
    if (!result) {
        return status(ERROR_INVALID_PARAMETER);
    }
    *result = nullptr;
    View view;
    // No rights are needed on the parent handle to open a subkey; options are ignored.
    if (const LONG error = openSubkeyView(key, subKey, view)) {
        return error;
    }
    if (!view.exists()) {
        return status(ERROR_FILE_NOT_FOUND);
    }
    *result = openHandle(view.target.root, std::move(view.target.path), desired);
    return ERROR_SUCCESS;
}

LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD options, REGSAM desired,
                     const SECURITY_ATTRIBUTES*, PHKEY result, LPDWORD disposition) {
    if (!result) {
        return status(ERROR_INVALID_PARAMETER);
    }
    *result = nullptr;
    // Only the non-volatile option is accepted.
    if (options != REG_OPTION_NON_VOLATILE) {
        return status(ERROR_INVALID_PARAMETER); // volatile keys are not kept apart from others
    }
    View view;
    if (const LONG error = openSubkeyView(key, subKey, view)) {
        return error;
    }
    bool created = false;
    // An existing key opens without any rights check on the parent handle.
    if (!view.exists()) {
        Target parent;
        if (const LONG error = resolve(key, KEY_CREATE_SUB_KEY, parent)) {
            return error;
        }
        // Every component must be storable, including those that already exist.
        if (!std::all_of(view.target.path.begin(), view.target.path.end(), [](const String& name) {
                return platform::registry::storableName(name);
            })) {
            return status(ERROR_INVALID_PARAMETER);
        }
        const LONG error = editRoot(view.target.root, [&](Hive& hive, bool& changed) -> LONG {
            // created comes from whichever run of the Change last executed, so after a retry on
            // the overlay it reflects the overlay.
            hive.create(view.target.path, created);
            changed = created;
            return ERROR_SUCCESS;
        });
        if (error) {
            return error;
        }
    }
    if (disposition) {
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    }
    *result = openHandle(view.target.root, std::move(view.target.path), desired);
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
    DWORD number = 0;
    // Predefined keys are not in the handle table, and closing them succeeds with no effect.
    if (predefined(key, number)) {
        return ERROR_SUCCESS;
    }
    // The type check keeps this call from closing a handle that is not a registry key.
    if (!std::dynamic_pointer_cast<KeyObject>(platform::kernel::findHandle(key)) ||
        !platform::kernel::removeHandle(key)) {
        return status(ERROR_INVALID_HANDLE);
    }
    return ERROR_SUCCESS;
}

LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD, LPDWORD type, LPBYTE data,
                      LPDWORD dataSize) {
    View view;
    if (const LONG error = openView(key, KEY_QUERY_VALUE, view)) {
        return error;
    }
    const HiveValue* value = view.value(platform::text::view(valueName));
    return value ? copyData(*value, type, data, dataSize) : status(ERROR_FILE_NOT_FOUND);
}

LONG RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD, DWORD type, const BYTE* data,
                    DWORD dataSize) {
    const std::u16string_view name = platform::text::view(valueName);
    // Null data with a size of zero is accepted and stores an empty value.
    if ((!data && dataSize > 0) || !platform::registry::storableName(name)) {
        return status(ERROR_INVALID_PARAMETER);
    }
    View view;
    if (const LONG error = openView(key, KEY_SET_VALUE, view)) {
        return error;
    }
    // The bytes are copied once outside the Change, so a second run on the overlay stores the same
    // data.
    const std::vector<BYTE> bytes(data, data + dataSize);
    return editRoot(view.target.root, [&](Hive& hive, bool& changed) -> LONG {
        HiveKey* stored = hive.find(view.target.path);
        // The path is looked up again in the freshly read hive, since the file may have changed
        // since the view was loaded.
        if (!stored) {
            // With one file the key was deleted meanwhile; with two, the file written may lack
            // a key the other one holds.
            if (view.layers.size() == 1) {
                return status(ERROR_KEY_DELETED);
            }
            bool created = false;
            stored = hive.create(view.target.path, created);
        }
        // changed is always set, so the file is rewritten even when the value was already the
        // same.
        stored->setValue(name, type, bytes);
        changed = true;
        return ERROR_SUCCESS;
    });
}

LONG RegDeleteValueW(HKEY key, LPCWSTR valueName) {
    const std::u16string_view name = platform::text::view(valueName);
    View view;
    if (const LONG error = openView(key, KEY_SET_VALUE, view)) {
        return error;
    }
    // The value must go from every file that holds it; one left in an unwritable machine.reg fails
    // the call.
    return removeEverywhere(
        view, [&](const HiveKey& k) { return k.value(name) != nullptr; },
        [&](Hive& hive, bool& changed) -> LONG {
            HiveKey* stored = hive.find(view.target.path);
            changed = stored && stored->removeValue(name);
            return ERROR_SUCCESS;
        });
}

LONG RegDeleteKeyW(HKEY key, LPCWSTR subKey) {
    if (!subKey) {
        return status(ERROR_INVALID_PARAMETER);
    }
    View view;
    if (const LONG error = openSubkeyView(key, subKey, view)) {
        return error;
    }
    // An empty path comes from an empty subkey, or one made only of backslashes, on a predefined
    // root.
    if (view.target.path.empty()) {
        return status(ERROR_ACCESS_DENIED); // a hive's root cannot go
    }
    if (!view.exists()) {
        return status(ERROR_FILE_NOT_FOUND);
    }
    // Subkeys are merged across files, so a subkey in either file blocks the delete.
    if (!view.subkeys().empty()) {
        return status(ERROR_ACCESS_DENIED);
    }
    KeyPath parentPath = view.target.path;
    const String name = std::move(parentPath.back());
    parentPath.pop_back();
    return removeEverywhere(
        view, [](const HiveKey&) { return true; },
        [&](Hive& hive, bool& changed) -> LONG {
            HiveKey* parent = hive.find(parentPath);
            const HiveKey* doomed = parent ? parent->subkey(name) : nullptr;
            // Checked again on the fresh hive, since the view may be out of date.
            if (doomed && !doomed->subkeys().empty()) {
                return status(ERROR_ACCESS_DENIED); // a subkey arrived meanwhile
            }
            changed = doomed && parent->removeSubkey(name);
            return ERROR_SUCCESS;
        });
}

LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD, LPWSTR keyClass,
                   LPDWORD classLength, PFILETIME lastWriteTime) {
    View view;
    // Each call reloads and re-sorts the merged list, so index is read against the files as they
    // are now.
    if (const LONG error = openView(key, KEY_ENUMERATE_SUB_KEYS, view)) {
        return error;
    }
    const auto subkeys = view.subkeys();
    if (const LONG error = copyName(index < subkeys.size() ? &subkeys[index]->name() : nullptr,
                                    name, nameLength)) {
        return error;
    }
    // The class and time given are those of the enumerating key's files, the same files its
    // subkeys live in.
    describeKey(view, keyClass, classLength, lastWriteTime);
    return ERROR_SUCCESS;
}

LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD, LPDWORD type,
                   LPBYTE data, LPDWORD dataSize) {
    View view;
    if (const LONG error = openView(key, KEY_QUERY_VALUE, view)) {
        return error;
    }
    const auto values = view.values();
    // The name is copied before the data, so it is filled even when copyData then reports
    // ERROR_MORE_DATA.
    if (const LONG error =
            copyName(index < values.size() ? &values[index]->name : nullptr, name, nameLength)) {
        return error;
    }
    // Index is known to be in range here, because copyName succeeded only for a non-null name.
    return copyData(*values[index], type, data, dataSize);
}

LONG RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, LPDWORD classLength, LPDWORD, LPDWORD subKeys,
                      LPDWORD maxSubKeyLength, LPDWORD maxClassLength, LPDWORD values,
                      LPDWORD maxValueNameLength, LPDWORD maxValueLength,
                      LPDWORD securityDescriptorSize, PFILETIME lastWriteTime) {
    View view;
    // The call needs KEY_QUERY_VALUE even though it also counts subkeys.
    if (const LONG error = openView(key, KEY_QUERY_VALUE, view)) {
        return error;
    }
    const auto subkeyList = view.subkeys();
    const auto valueList = view.values();
    DWORD longestSubkey = 0;
    DWORD longestName = 0;
    DWORD longestData = 0;
    for (const HiveKey* subkey : subkeyList) {
        // Name lengths are counted in characters without the terminator; data lengths in bytes.
        longestSubkey = std::max(longestSubkey, static_cast<DWORD>(subkey->name().size()));
    }
    for (const HiveValue* value : valueList) {
        longestName = std::max(longestName, static_cast<DWORD>(value->name.size()));
        longestData = std::max(longestData, static_cast<DWORD>(value->data.size()));
    }
    // Classes and security descriptors are not kept, so their sizes are 0. Outputs whose pointer
    // is null are skipped.
    const std::pair<LPDWORD, DWORD> outputs[] = {
        {subKeys, static_cast<DWORD>(subkeyList.size())},
        {maxSubKeyLength, longestSubkey},
        {maxClassLength, 0},
        {values, static_cast<DWORD>(valueList.size())},
        {maxValueNameLength, longestName},
        {maxValueLength, longestData},
        {securityDescriptorSize, 0},
    };
    for (const auto& [output, value] : outputs) {
        if (output) {
            *output = value;
        }
    }
    describeKey(view, keyClass, classLength, lastWriteTime);
    return ERROR_SUCCESS;
}
