#pragma once
// TRegistry: a current key under a chosen root, with typed reads and writes that raise
// ERegistryException with the framework's messages; TRegIniFile reads it as sections (subkeys)
// and entries (values).

#include "platform/kernel/Registry.h"
#include "platform/vcl/Classes.h"

#include <vector>

class ERegistryException : public Exception {
    using Exception::Exception;
};

enum TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

class TRegistry : public TObject {
public:
    explicit TRegistry(REGSAM access = KEY_ALL_ACCESS) : access_(access) {}
    ~TRegistry() override;
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;
    String ClassName() const override { return u"TRegistry"; }

    HKEY RootKey() const { return root_; }
    // Closes the current key first.
    void SetRootKey(HKEY root);
    REGSAM Access() const { return access_; }
    void SetAccess(REGSAM access) { access_ = access; }
    HKEY CurrentKey() const { return current_; }
    const String& CurrentPath() const { return path_; }

    // A key starting with '\' is taken from the root, otherwise from the current key.
    bool OpenKey(const String& key, bool canCreate);
    bool OpenKeyReadOnly(const String& key);
    void CloseKey();
    bool KeyExists(const String& key);
    bool DeleteKey(const String& key);
    bool ValueExists(const String& name);
    bool DeleteValue(const String& name);
    TRegDataType GetDataType(const String& name);
    void GetKeyNames(std::vector<String>& names);
    void GetValueNames(std::vector<String>& names);

    String ReadString(const String& name);
    void WriteString(const String& name, const String& value);
    void WriteExpandString(const String& name, const String& value);
    int ReadInteger(const String& name);
    void WriteInteger(const String& name, int value);

protected:
    // The key (relative to the current one, or from the root after '\'), opened or created.
    HKEY openRelative(const String& key, bool canCreate, REGSAM access, String* fullPath);

private:
    bool openAs(const String& key, bool canCreate, REGSAM access);

    HKEY root_ = HKEY_CURRENT_USER;
    HKEY current_ = nullptr;
    String path_;
    REGSAM access_;
};

class TRegIniFile : public TRegistry {
public:
    explicit TRegIniFile(const String& fileName, REGSAM access = KEY_ALL_ACCESS);
    String ClassName() const override { return u"TRegIniFile"; }
    const String& FileName() const { return fileName_; }

    String ReadString(const String& section, const String& ident, const String& fallback);
    void WriteString(const String& section, const String& ident, const String& value);
    int ReadInteger(const String& section, const String& ident, int fallback);
    void WriteInteger(const String& section, const String& ident, int value);
    void ReadSection(const String& section, std::vector<String>& idents);
    void ReadSections(std::vector<String>& sections);
    void EraseSection(const String& section);
    void DeleteKey(const String& section, const String& ident);
    bool ValueExists(const String& section, const String& ident);

private:
    // Runs `read` on a reader of the section's subkey; false when the section is absent.
    template <typename Read> bool readSection(const String& section, Read read);

    String fileName_;
};
