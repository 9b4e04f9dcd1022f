/*
 * Declares the ini-style stores. TCustomIniFile is the interface, with pure string and section
 * primitives and typed helpers built on them. TIniFile implements it on profile files, and
 * TRegistryIniFile implements it on a TRegIniFile member, throwing EIniFileException only from
 * TIniFile's writes and section erases.
 */
#pragma once
// Ini-style stores: TIniFile over profile files, and TRegistryIniFile over a registry key whose
// subkeys are the sections and whose values are the entries.

#include "platform/vcl/Registry.h"

#include <memory>
#include <vector>

// Thrown by TIniFile when writing a value or erasing a section fails.
class EIniFileException : public Exception {
    using Exception::Exception;
};

class TCustomIniFile : public TObject {
public:
    explicit TCustomIniFile(const String& fileName) : fileName_(fileName) {}
    // For TIniFile the profile file's path; for TRegistryIniFile the registry key's path.
    const String& FileName() const { return fileName_; }

    virtual String ReadString(const String& section, const String& ident,
                              const String& fallback) = 0;
    virtual void WriteString(const String& section, const String& ident, const String& value) = 0;
    // Text that is not a number reads as the fallback.
    virtual int ReadInteger(const String& section, const String& ident, int fallback);
    virtual void WriteInteger(const String& section, const String& ident, int value);
    // Not virtual, but it goes through ReadInteger, so a subclass's integer override also decides
    // booleans.
    bool ReadBool(const String& section, const String& ident, bool fallback);
    // Writes "1" or "0" through WriteString.
    void WriteBool(const String& section, const String& ident, bool value);
    virtual void ReadSection(const String& section, std::vector<String>& idents) = 0;
    virtual void ReadSections(std::vector<String>& sections) = 0;
    virtual void EraseSection(const String& section) = 0;
    virtual void DeleteKey(const String& section, const String& ident) = 0;
    // Not virtual: true when ReadSection lists at least one key, so an empty section counts as
    // absent.
    bool SectionExists(const String& section);
    // By default lists the section and compares names without regard to case; TRegistryIniFile
    // overrides it.
    virtual bool ValueExists(const String& section, const String& ident);

private:
    String fileName_;
};

// Keeps the base class's text-based ReadInteger, WriteInteger and ValueExists.
class TIniFile : public TCustomIniFile {
public:
    explicit TIniFile(const String& fileName) : TCustomIniFile(fileName) {}
    String ClassName() const override { return u"TIniFile"; }
    String ReadString(const String& section, const String& ident, const String& fallback) override;
    void WriteString(const String& section, const String& ident, const String& value) override;
    void ReadSection(const String& section, std::vector<String>& idents) override;
    void ReadSections(std::vector<String>& sections) override;
    void EraseSection(const String& section) override;
    void DeleteKey(const String& section, const String& ident) override;
};

class TRegistryIniFile : public TCustomIniFile {
public:
    // Opens (creating) the key under HKEY_CURRENT_USER, as the framework does; callers switch the
    // root and open another key through RegIniFile.
    explicit TRegistryIniFile(const String& fileName, REGSAM access = KEY_ALL_ACCESS);
    String ClassName() const override { return u"TRegistryIniFile"; }
    // Direct access to the underlying registry object; this store's later calls go through that
    // same object.
    TRegIniFile* RegIniFile() { return &registry_; }

    String ReadString(const String& section, const String& ident, const String& fallback) override;
    void WriteString(const String& section, const String& ident, const String& value) override;
    int ReadInteger(const String& section, const String& ident, int fallback) override;
    void WriteInteger(const String& section, const String& ident, int value) override;
    void ReadSection(const String& section, std::vector<String>& idents) override;
    void ReadSections(std::vector<String>& sections) override;
    void EraseSection(const String& section) override;
    void DeleteKey(const String& section, const String& ident) override;
    bool ValueExists(const String& section, const String& ident) override;

private:
    // Every TRegistryIniFile operation forwards to this member.
    TRegIniFile registry_;
};
