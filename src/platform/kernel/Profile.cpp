/*
 * Implements the Windows profile calls on top of ProfileText. Each read calls load, which parses a
 * fresh snapshot of the file, so nothing is cached between calls. Writes go through store::update
 * with a callback that edits the parsed text and returns the new bytes, or nullopt to leave the
 * file alone. copyString and copyList fill caller buffers and give the Windows results when the
 * text is cut.
 */
#include "platform/kernel/Profile.h"

#include "platform/kernel/LastError.h"
#include "platform/kernel/Paths.h"
#include "platform/kernel/ProfileText.h"
#include "platform/kernel/StoreFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>

using platform::profile::ProfileText;
using platform::text::view;

namespace {

// The file as it is now; nullopt, with the last error set, when it cannot be read.
std::optional<ProfileText> load(LPCWSTR fileName) {
    if (!fileName) {
        return platform::kernel::fail(ERROR_INVALID_PARAMETER, std::nullopt);
    }
    const auto snapshot = platform::store::read(platform::paths::toNative(view(fileName)));
    if (snapshot.error) {
        // The snapshot's errno becomes the last error; callers treat nullopt like an empty file.
        return platform::kernel::failWithErrno(snapshot.error, std::nullopt);
    }
    return ProfileText::parse(snapshot.bytes);
}

DWORD copyString(std::u16string_view text, LPWSTR buffer, DWORD size) {
    if (!buffer || size == 0) {
        return 0;
    }
    // "hello" into a buffer of 4 gives "hel" and returns 3; a null buffer or a zero size writes
    // nothing and returns 0.
    const auto length = static_cast<DWORD>(std::min<std::size_t>(text.size(), size - 1));
    std::copy_n(text.begin(), length, buffer);
    buffer[length] = u'\0';
    return length;
}

// Zero-terminated strings and one more zero. A list that does not fit is cut, still ending in
// two zeros, and the result is then size - 2, as Windows reports it.
DWORD copyList(const std::vector<String>& items, LPWSTR buffer, DWORD size) {
    if (!buffer || size == 0) {
        return 0;
    }
    String all;
    for (const auto& item : items) {
        all += item;
        all += u'\0';
    }
    // The list fits when it plus its final zero does. For example {"ab","c"} is "ab\0c\0" (5
    // characters): a buffer of 6 takes it all and 5 is returned, while a buffer of 5 gets "ab\0\0"
    // and 3 is returned.
    if (all.size() < size) {
        std::copy(all.begin(), all.end(), buffer);
        buffer[all.size()] = u'\0';
        // An empty list still ends in two zeros when the buffer has room for both.
        if (all.empty() && size > 1) {
            buffer[1] = u'\0';
        }
        return static_cast<DWORD>(all.size());
    }
    // With room for only one character, just a terminator is written.
    if (size < 2) {
        buffer[0] = u'\0';
        return 0;
    }
    std::copy_n(all.begin(), size - 2, buffer);
    buffer[size - 2] = u'\0';
    buffer[size - 1] = u'\0';
    return size - 2;
}

} // namespace

DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer,
                               DWORD size, LPCWSTR fileName) {
    // The file is read even for list requests; a missing file gives an empty list or the default,
    // and the error stays set from load.
    const auto profile = load(fileName);
    if (!section) {
        return copyList(profile ? profile->sectionNames() : std::vector<String>(), buffer, size);
    }
    if (!key) {
        auto keys = profile ? profile->keyNames(view(section)) : std::nullopt;
        return copyList(keys.value_or(std::vector<String>()), buffer, size);
    }
    // A value that is present but empty is returned as empty rather than replaced by the default.
    if (auto value = profile ? profile->value(view(section), view(key)) : std::nullopt) {
        return copyString(*value, buffer, size);
    }
    std::u16string_view fallback = view(defaultValue);
    // Only trailing spaces of the default are dropped; leading ones are kept.
    while (!fallback.empty() && fallback.back() == u' ') {
        fallback.remove_suffix(1);
    }
    return copyString(fallback, buffer, size);
}

UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR fileName) {
    // A null section or key returns the default without reading the file.
    const auto profile = section && key ? load(fileName) : std::nullopt;
    const auto value = profile ? profile->value(view(section), view(key)) : std::nullopt;
    if (!value || value->empty()) {
        return static_cast<UINT>(defaultValue);
    }
    // The leading decimal number, as far as it goes; text without one reads as 0.
    std::size_t i = 0;
    const bool negative = (*value)[0] == u'-';
    if (negative || (*value)[0] == u'+') {
        ++i;
    }
    std::int64_t number = 0;
    for (; i < value->size() && (*value)[i] >= u'0' && (*value)[i] <= u'9'; ++i) {
        // The cap at INT32_MAX + 1 keeps the sum from overflowing and still lets "-2147483648"
        // through. "42abc" reads as 42, "abc" as 0, "99999999999" as INT32_MAX, and "-5" comes
        // back as 0xFFFFFFFB.
        number = std::min<std::int64_t>(number * 10 + ((*value)[i] - u'0'), INT32_MAX + 1LL);
    }
    number = std::clamp<std::int64_t>(negative ? -number : number, INT32_MIN, INT32_MAX);
    return static_cast<UINT>(static_cast<INT>(number));
}

DWORD GetPrivateProfileSectionNamesW(LPWSTR buffer, DWORD size, LPCWSTR fileName) {
    // Null section and key make GetPrivateProfileStringW list the section names.
    return GetPrivateProfileStringW(nullptr, nullptr, nullptr, buffer, size, fileName);
}

BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName) {
    if (!section && !key && !value) {
        return TRUE; // asks to flush a cache; every write here reaches the file at once
    }
    if (!section || !fileName) {
        return platform::kernel::fail(ERROR_INVALID_PARAMETER, FALSE);
    }
    const int error = platform::store::update(
        platform::paths::toNative(view(fileName)),
        [&](const platform::store::Snapshot& current) -> std::optional<std::string> {
            // Any read error counts as a missing file, and a set then builds a new file from an
            // empty profile.
            const bool missing = current.error != 0;
            if (missing && (!key || !value)) {
                // Deleting from a missing file creates no file.
                return std::nullopt; // nothing to remove from a file that is not there
            }
            ProfileText profile = missing ? ProfileText() : ProfileText::parse(current.bytes);
            const bool changed = !key     ? profile.eraseSection(view(section))
                                 : !value ? profile.deleteKey(view(section), view(key))
                                          : profile.setValue(view(section), view(key), view(value));
            // An edit that changes nothing returns nullopt, so the file is left unwritten.
            if (!changed) {
                return std::nullopt;
            }
            return profile.serialize();
        },
        false);
    if (error) {
        // The folder must exist, as on Windows.
        return platform::kernel::fail(error == ENOENT ? ERROR_PATH_NOT_FOUND
                                                      : platform::kernel::errorFromErrno(error),
                                      FALSE);
    }
    return TRUE;
}
