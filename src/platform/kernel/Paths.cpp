/*
 * Maps Windows paths to native ones and reports two native folders. toNative picks a root from how
 * the path starts (a drive letter, a leading '\', a leading '/', or none) and joinComponents
 * appends the rest with its separators normalized. executableFolder reads the /proc/self/exe link.
 * GetTempPathW reports TMPDIR or /tmp in Windows form.
 */
#include "platform/kernel/Paths.h"

#include "platform/kernel/LastError.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace platform::paths {

namespace {

constexpr char16_t currentDrive = u'C';

bool isDriveLetter(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// The letter is upper-cased before the lookup; an unset or empty variable gives "/". For example
// FABRISK_DRIVE_D=/mnt/data gives "/mnt/data/".
std::string driveRoot(char16_t letter) {
    const char upper = static_cast<char>(letter >= u'a' ? letter - 32 : letter);
    const std::string variable = std::string("FABRISK_DRIVE_") + upper;
    const char* root = std::getenv(variable.c_str());
    if (!root || !*root) {
        return "/";
    }
    std::string folder(root);
    if (folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

// Joins the path's components with single '/' after the given prefix.
std::string joinComponents(std::string prefix, std::u16string_view rest) {
    std::string out = std::move(prefix);
    const std::string tail = text::toUtf8(rest);
    for (char c : tail) {
        if (c == '\\' || c == '/') {
            if (!out.empty() && out.back() == '/') {
                continue;
            }
            out += '/';
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

std::string toNative(std::u16string_view path) {
    if (path.size() >= 2 && isDriveLetter(path[0]) && path[1] == u':') {
        // "c:foo" is handled the same as "c:\foo", below the drive's root.
        return joinComponents(driveRoot(path[0]), path.substr(2));
    }
    if (!path.empty() && path[0] == u'\\') {
        // A UNC-style "\\server\share" therefore becomes "server/share" under drive C's root.
        return joinComponents(driveRoot(currentDrive), path);
    }
    if (!path.empty() && path[0] == u'/') {
        return joinComponents("/", path);
    }
    return joinComponents("", path);
}

std::string executableFolder() {
    char buffer[4096];
    // readlink does not add a terminator, so n is used as the length; on failure "." is returned.
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) {
        return ".";
    }
    std::string path(buffer, static_cast<std::size_t>(n));
    const auto slash = path.rfind('/');
    // An executable directly in "/" gives "/" rather than an empty string.
    return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

} // namespace platform::paths

DWORD GetTempPathW(DWORD bufferLength, LPWSTR buffer) {
    const char* folder = std::getenv("TMPDIR");
    String path = platform::text::fromUtf8(folder && *folder ? folder : "/tmp");
    // Trailing slashes are trimmed, but the root itself is kept, so TMPDIR=/var/tmp/ gives
    // "/var/tmp\" and "/" gives "/\".
    while (path.size() > 1 && path.back() == u'/') {
        path.pop_back();
    }
    path += u'\\';
    const auto length = static_cast<DWORD>(path.size());
    // "/tmp\" has length 5: a 5-character buffer gets 6 back (the size needed), while a
    // 6-character buffer receives the text and gets 5.
    if (!buffer || bufferLength <= length) {
        return length + 1; // the size needed, terminator included
    }
    std::memcpy(buffer, path.c_str(), (path.size() + 1) * sizeof(char16_t));
    return length;
}
