#pragma once
// The values the suite's settings are built on: version, install folder, the user's
// application-data folder and the registry path of the suite's key.

#include "platform/kernel/Text.h"

extern String VersionText;
extern String InstallDir;
extern String AppDataDir;
// From the root key, hence the leading backslash.
extern String RegistryPath;

void ComputeSuitePaths();
// "Directory"\"DefaultDir" of the machine-wide key, else the fallback folder.
String GetInstallDir();
// The file-system path of a shell special folder, empty on any failure.
String GetSpecialFolder(int csidl);
