#pragma once
// A pen tablet through its run-time loaded driver: a message-sending system context on a window,
// the device's name and maximum normal pressure, and the pen state of each packet message.

#include "platform/kernel/Messages.h"
#include "platform/kernel/Text.h"
#include "platform/wintab/Wintab.h"

class TTablet {
public:
    TTablet();
    virtual ~TTablet();
    TTablet(const TTablet&) = delete;
    TTablet& operator=(const TTablet&) = delete;

    // Opens the context on `window`; with a registry path, "Common"\"MaxNPressure" under
    // HKEY_CURRENT_USER overrides the device's maximum. False when the driver is missing, does
    // not answer, or a step fails.
    bool Open(HWND window, const char16_t* registryPath);
    bool IsReady() const { return Module && Context; }
    String GetDeviceName();
    // Fetches the packet of a packet message and returns the mask of fields that changed.
    int ProcessPacket(const TMessage& message);

    HMODULE Module = nullptr;
    HCTX Context = nullptr;

    // The driver's entry points, bound by name in this order; absent ones stay null.
    WTInfoWFunc WTInfoW = nullptr;
    WTOpenWFunc WTOpenW = nullptr;
    WTCloseFunc WTClose = nullptr;
    FARPROC WTPacketsGet = nullptr;
    WTPacketFunc WTPacket = nullptr;
    FARPROC WTEnable = nullptr;
    FARPROC WTOverlap = nullptr;
    FARPROC WTConfig = nullptr;
    FARPROC WTGetW = nullptr;
    FARPROC WTSetW = nullptr;
    FARPROC WTExtGet = nullptr;
    FARPROC WTExtSet = nullptr;
    FARPROC WTSave = nullptr;
    FARPROC WTRestore = nullptr;
    FARPROC WTPacketsPeek = nullptr;
    FARPROC WTDataGet = nullptr;
    FARPROC WTDataPeek = nullptr;
    FARPROC WTQueueSizeGet = nullptr;
    FARPROC WTQueueSizeSet = nullptr;
    FARPROC WTMgrOpen = nullptr;
    FARPROC WTMgrClose = nullptr;
    FARPROC WTMgrContextEnum = nullptr;
    FARPROC WTMgrContextOwner = nullptr;
    FARPROC WTMgrDefContext = nullptr;
    FARPROC WTMgrDeviceConfig = nullptr;
    FARPROC WTMgrExt = nullptr;
    FARPROC WTMgrCsrEnable = nullptr;
    FARPROC WTMgrCsrButtonMap = nullptr;
    FARPROC WTMgrCsrPressureBtnMarks = nullptr;
    FARPROC WTMgrCsrPressureResponse = nullptr;
    FARPROC WTMgrCsrExt = nullptr;
    FARPROC WTQueuePacketsEx = nullptr;
    FARPROC WTMgrConfigReplaceExW = nullptr;
    FARPROC WTMgrPacketHookExW = nullptr;
    FARPROC WTMgrPacketUnhook = nullptr;
    FARPROC WTMgrPacketHookNext = nullptr;
    FARPROC WTMgrCsrPressureBtnMarksEx = nullptr;

    int MaxNPressure = 0;

    // The pen state of the last packet and of the one before; zero before the first packet.
    UINT PrevCursor = 0;
    UINT Cursor = 0;
    DWORD PrevButtons = 0;
    DWORD Buttons = 0;
    POINT PrevPos{};
    POINT Pos{};
    UINT PrevNPressure = 0;
    UINT NPressure = 0;
    ORIENTATION PrevOrient{};
    ORIENTATION Orient{};

private:
    void bindEntryPoints();
};
