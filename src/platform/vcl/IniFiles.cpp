/*
 * Reads and writes ini-style settings through one interface. TCustomIniFile builds integer,
 * boolean and existence operations on the string and section calls a subclass provides. TIniFile
 * maps those calls onto profile-file functions and throws EIniFileException when a write or a
 * section erase fails. TRegistryIniFile forwards every call to its TRegIniFile member, including
 * the integer and value-exists ones, so those use the registry's own versions rather than text.
 * Key and section lists arrive as zero-separated buffers, which are grown until they fit and then
 * split here.
 */
#include "platform/vcl/IniFiles.h"

#include "platform/kernel/Profile.h"
#include "platform/vcl/SysUtils.h"

#include <algorithm>

namespace {

// Splits a list of zero-terminated names ending in an empty one.
std::vector<String> splitList(const std::vector<WCHAR>& buffer, DWORD length) {
    std::vector<String> names;
    const WCHAR* p = buffer.data();
    const WCHAR* end = p + length;
    // Stops at the empty name that ends the list, or at length when the buffer holds no such end.
    while (p < end && *p) {
        const WCHAR* start = p;
        while (p < end && *p) {
            ++p;
        }
        names.emplace_back(start, p);
        // Steps over the terminating zero to the next name's first character.
        ++p;
    }
    return names;
}

// Grows the buffer until the list fits, as the profile calls only say they cut it.
std::vector<String> profileList(LPCWSTR section, const String& file) {
    // Tries 4096 characters, then 16384, 65536 and so on, four times larger each round.
    for (DWORD size = 4096;; size *= 4) {
        std::vector<WCHAR> buffer(size, 0);
        // A non-null section lists that section's key names (the key argument is null); a null
        // section lists the section names.
        const DWORD got =
            section
                ? GetPrivateProfileStringW(section, nullptr, u"", buffer.data(), size, file.c_str())
                : GetPrivateProfileSectionNamesW(buffer.data(), size, file.c_str());
        // A list that was cut comes back with a length of size - 2, so got + 2 < size means it
        // fit. 2^24 itself does not pass the cap test, so the last buffer tried is 2^26 characters
        // and its contents are split even if cut.
        if (got + 2 < size || size > (1u << 24)) {
            return splitList(buffer, got);
        }
    }
}

} // namespace

int TCustomIniFile::ReadInteger(const String& section, const String& ident, int fallback) {
    // Reading with an empty fallback means a missing key and text that is not a number both end in
    // the caller's fallback.
    return StrToIntDef(ReadString(section, ident, u""), fallback);
}

void TCustomIniFile::WriteInteger(const String& section, const String& ident, int value) {
    WriteString(section, ident, IntToStr(value));
}

bool TCustomIniFile::ReadBool(const String& section, const String& ident, bool fallback) {
    // Any non-zero number reads as true, and text that is not a number reads as the fallback.
    return ReadInteger(section, ident, fallback ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(const String& section, const String& ident, bool value) {
    // Written as "1" or "0" so the value reads back through ReadInteger.
    WriteString(section, ident, value ? u"1" : u"0");
}

bool TCustomIniFile::SectionExists(const String& section) {
    std::vector<String> idents;
    // A section that exists but has no keys reads as absent.
    ReadSection(section, idents);
    return !idents.empty();
}

bool TCustomIniFile::ValueExists(const String& section, const String& ident) {
    std::vector<String> idents;
    ReadSection(section, idents);
    // Key names compare without regard to case.
    return std::any_of(idents.begin(), idents.end(),
                       [&](const String& i) { return platform::text::equalsNoCase(i, ident); });
}

String TIniFile::ReadString(const String& section, const String& ident, const String& fallback) {
    // A fixed buffer of 2048 characters; this read does not grow it the way the list reads do.
    std::vector<WCHAR> buffer(2048, 0);
    const DWORD got =
        GetPrivateProfileStringW(section.c_str(), ident.c_str(), fallback.c_str(), buffer.data(),
                                 static_cast<DWORD>(buffer.size()), FileName().c_str());
    // got counts the characters copied, without the terminating zero.
    return String(buffer.data(), got);
}

void TIniFile::WriteString(const String& section, const String& ident, const String& value) {
    if (!WritePrivateProfileStringW(section.c_str(), ident.c_str(), value.c_str(),
                                    FileName().c_str())) {
        throw EIniFileException(u"Unable to write to " + FileName());
    }
}

void TIniFile::ReadSection(const String& section, std::vector<String>& idents) {
    idents = profileList(section.c_str(), FileName());
}

void TIniFile::ReadSections(std::vector<String>& sections) {
    sections = profileList(nullptr, FileName());
}

void TIniFile::EraseSection(const String& section) {
    // A null key erases the whole section.
    if (!WritePrivateProfileStringW(section.c_str(), nullptr, nullptr, FileName().c_str())) {
        throw EIniFileException(u"Unable to write to " + FileName());
    }
}

void TIniFile::DeleteKey(const String& section, const String& ident) {
    // A null value deletes the key; the result is not checked, so this never throws.
    WritePrivateProfileStringW(section.c_str(), ident.c_str(), nullptr, FileName().c_str());
}

TRegistryIniFile::TRegistryIniFile(const String& fileName, REGSAM access)
    : TCustomIniFile(fileName), registry_(fileName, access) {}

String TRegistryIniFile::ReadString(const String& section, const String& ident,
                                    const String& fallback) {
    return registry_.ReadString(section, ident, fallback);
}

void TRegistryIniFile::WriteString(const String& section, const String& ident,
                                   const String& value) {
    registry_.WriteString(section, ident, value);
}

// Uses the registry's own integer read instead of parsing text as the base class does.
int TRegistryIniFile::ReadInteger(const String& section, const String& ident, int fallback) {
    return registry_.ReadInteger(section, ident, fallback);
}

void TRegistryIniFile::WriteInteger(const String& section, const String& ident, int value) {
    registry_.WriteInteger(section, ident, value);
}

void TRegistryIniFile::ReadSection(const String& section, std::vector<String>& idents) {
    registry_.ReadSection(section, idents);
}

void TRegistryIniFile::ReadSections(std::vector<String>& sections) {
    registry_.ReadSections(sections);
}

void TRegistryIniFile::EraseSection(const String& section) {
    registry_.EraseSection(section);
}

void TRegistryIniFile::DeleteKey(const String& section, const String& ident) {
    registry_.DeleteKey(section, ident);
}

bool TRegistryIniFile::ValueExists(const String& section, const String& ident) {
    return registry_.ValueExists(section, ident);
}
