/*
 * Drives a pen-tablet driver loaded at run time. The constructor loads the library and binds its
 * entry points by name. Open reshapes the driver's default context to send packet messages in
 * screen coordinates and reads the pressure range. ProcessPacket turns each packet message into
 * current and previous pen state plus a mask of changed fields. The object owns the module and the
 * context and releases both in its destructor.
 */
#include "tablet/Tablet.h"

#include "platform/kernel/Modules.h"
#include "platform/vcl/Metrics.h"
#include "platform/vcl/Registry.h"
#include "platform/vcl/SysUtils.h"

#include <string>

namespace {

// GetProcAddress yields null for a name the library lacks, so that entry stays null and callers
// test it before use.
template <typename Entry> void bind(HMODULE module, const char* name, Entry& entry) {
    entry = reinterpret_cast<Entry>(GetProcAddress(module, name));
}

bool sameOrientation(const ORIENTATION& a, const ORIENTATION& b) {
    return a.orAzimuth == b.orAzimuth && a.orAltitude == b.orAltitude && a.orTwist == b.orTwist;
}

} // namespace

TTablet::TTablet() {
    Module = LoadLibraryW(u"Wintab32.dll");
    if (Module) {
        bindEntryPoints();
    }
}

TTablet::~TTablet() {
    // Closing needs both a context and the close entry point; the library is freed only
    // afterwards, since that entry point lives in it.
    if (Context && WTClose) {
        try {
            WTClose(Context);
        } catch (...) {
            // A faulting driver must not take the owner down with it.
        }
    }
    if (Module) {
        FreeLibrary(Module);
    }
}

void TTablet::bindEntryPoints() {
    bind(Module, "WTInfoW", WTInfoW);
    bind(Module, "WTOpenW", WTOpenW);
    bind(Module, "WTClose", WTClose);
    bind(Module, "WTPacketsGet", WTPacketsGet);
    bind(Module, "WTPacket", WTPacket);
    bind(Module, "WTEnable", WTEnable);
    bind(Module, "WTOverlap", WTOverlap);
    bind(Module, "WTConfig", WTConfig);
    bind(Module, "WTGetW", WTGetW);
    bind(Module, "WTSetW", WTSetW);
    bind(Module, "WTExtGet", WTExtGet);
    bind(Module, "WTExtSet", WTExtSet);
    bind(Module, "WTSave", WTSave);
    bind(Module, "WTRestore", WTRestore);
    bind(Module, "WTPacketsPeek", WTPacketsPeek);
    bind(Module, "WTDataGet", WTDataGet);
    bind(Module, "WTDataPeek", WTDataPeek);
    bind(Module, "WTQueueSizeGet", WTQueueSizeGet);
    bind(Module, "WTQueueSizeSet", WTQueueSizeSet);
    bind(Module, "WTMgrOpen", WTMgrOpen);
    bind(Module, "WTMgrClose", WTMgrClose);
    bind(Module, "WTMgrContextEnum", WTMgrContextEnum);
    bind(Module, "WTMgrContextOwner", WTMgrContextOwner);
    bind(Module, "WTMgrDefContext", WTMgrDefContext);
    bind(Module, "WTMgrDeviceConfig", WTMgrDeviceConfig);
    bind(Module, "WTMgrExt", WTMgrExt);
    bind(Module, "WTMgrCsrEnable", WTMgrCsrEnable);
    bind(Module, "WTMgrCsrButtonMap", WTMgrCsrButtonMap);
    bind(Module, "WTMgrCsrPressureBtnMarks", WTMgrCsrPressureBtnMarks);
    bind(Module, "WTMgrCsrPressureResponse", WTMgrCsrPressureResponse);
    bind(Module, "WTMgrCsrExt", WTMgrCsrExt);
    bind(Module, "WTQueuePacketsEx", WTQueuePacketsEx);
    bind(Module, "WTMgrConfigReplaceExW", WTMgrConfigReplaceExW);
    bind(Module, "WTMgrPacketHookExW", WTMgrPacketHookExW);
    bind(Module, "WTMgrPacketUnhook", WTMgrPacketUnhook);
    bind(Module, "WTMgrPacketHookNext", WTMgrPacketHookNext);
    bind(Module, "WTMgrCsrPressureBtnMarksEx", WTMgrCsrPressureBtnMarksEx);
}

bool TTablet::Open(HWND window, const char16_t* registryPath) {
    if (!Module) {
        return false;
    }
    try {
        // Category 0 with a null buffer asks whether the driver answers at all; a zero reply ends
        // Open with false.
        if (!WTInfoW || WTInfoW(0, 0, nullptr) == 0) {
            return false;
        }
        LOGCONTEXTW context{};
        WTInfoW(WTI_DEFCONTEXT, 0, &context);
        context.lcOptions |= CXO_SYSTEM | CXO_MESSAGES;
        // Requesting exactly PACKETDATA makes each packet match the 32-byte PACKET layout that
        // ProcessPacket reads.
        context.lcPktData = PACKETDATA;
        context.lcMoveMask = PACKETDATA;
        context.lcPktMode = 0;
        context.lcBtnUpMask = context.lcBtnDnMask;
        context.lcOutOrgX = 0;
        context.lcOutOrgY = 0;
        context.lcOutExtX = GetSystemMetrics(SM_CXSCREEN);
        // A negative Y extent flips the vertical axis so the origin is top-left like the screen;
        // on a 1920x1080 screen the extents are 1920 and -1080.
        context.lcOutExtY = -GetSystemMetrics(SM_CYSCREEN);
        // A missing entry point or a failed open leaves Context null while Open goes on and
        // returns true; IsReady reports that case.
        Context = WTOpenW ? WTOpenW(window, &context, TRUE) : nullptr;

        AXIS pressure{};
        WTInfoW(WTI_DEVICES, DVC_NPRESSURE, &pressure);
        MaxNPressure = pressure.axMax - pressure.axMin;

        if (registryPath) {
            TRegIniFile store(registryPath);
            // The device's range, written as text, is the default, so a missing entry keeps it;
            // non-numeric text makes StrToInt throw and Open return false with the context already
            // open.
            const String stored = store.ReadString(
                u"Common", u"MaxNPressure",
                platform::text::fromUtf8(std::to_string(static_cast<unsigned>(MaxNPressure))));
            MaxNPressure = StrToInt(stored);
        }
        return true;
    } catch (...) {
        return false;
    }
}

String TTablet::GetDeviceName() {
    if (!WTInfoW) {
        return String();
    }
    try {
        WCHAR name[100] = {};
        WTInfoW(WTI_DEVICES, DVC_NAME, name);
        name[99] = 0;
        return String(name);
    } catch (...) {
        return String();
    }
}

int TTablet::ProcessPacket(const TMessage& message) {
    if (!Module || !Context || !WTPacket) {
        return 0;
    }
    try {
        PACKET packet{};
        // A packet message carries the context in LParam and the packet serial in WParam.
        if (!WTPacket(reinterpret_cast<HCTX>(message.LParam), static_cast<UINT>(message.WParam),
                      &packet)) {
            return 0;
        }
        // Current state moves to the Prev fields before being overwritten, so the first packet is
        // compared with the zeroed initial state.
        PrevCursor = Cursor;
        PrevButtons = Buttons;
        PrevPos = Pos;
        PrevNPressure = NPressure;
        PrevOrient = Orient;
        Cursor = packet.pkCursor;
        Buttons = packet.pkButtons & 0xFFFF;
        Pos = POINT{packet.pkX, packet.pkY};
        NPressure = packet.pkNormalPressure;
        Orient = packet.pkOrientation;

        // Each field that differs adds its PK_ bit: a horizontal move alone gives 0x0080, and with
        // a pressure change 0x0480.
        int changed = 0;
        changed |= Cursor != PrevCursor ? PK_CURSOR : 0;
        changed |= Buttons != PrevButtons ? PK_BUTTONS : 0;
        changed |= Pos.x != PrevPos.x ? PK_X : 0;
        changed |= Pos.y != PrevPos.y ? PK_Y : 0;
        changed |= NPressure != PrevNPressure ? PK_NORMAL_PRESSURE : 0;
        changed |= !sameOrientation(Orient, PrevOrient) ? PK_ORIENTATION : 0;
        return changed;
    } catch (...) {
        return 0;
    }
}
