#pragma once
// The whole kernel layer, for units that use many of its parts.

#include "platform/kernel/Files.h"
#include "platform/kernel/Handles.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/Memory.h"
#include "platform/kernel/Messages.h"
#include "platform/kernel/Modules.h"
#include "platform/kernel/Mutexes.h"
#include "platform/kernel/Paths.h"
#include "platform/kernel/Profile.h"
#include "platform/kernel/Registry.h"
#include "platform/kernel/SystemInfo.h"
#include "platform/kernel/Text.h"
#include "platform/kernel/WinTypes.h"
