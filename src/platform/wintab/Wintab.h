#pragma once
// The pen-tablet driver interface (version 1.x): the records, constants and entry-point types a
// program uses with a driver it loads at run time. Layouts follow the published interface, so a
// driver built from this header and a program built from it agree byte for byte.

#include "platform/kernel/WinTypes.h"

struct HCTX__;
using HCTX = HCTX__*;
using WTPKT = DWORD;
using FIX32 = DWORD;

inline constexpr UINT WTI_INTERFACE = 1;
inline constexpr UINT WTI_STATUS = 2;
inline constexpr UINT WTI_DEFCONTEXT = 3;
inline constexpr UINT WTI_DEFSYSCTX = 4;
inline constexpr UINT WTI_DEVICES = 100;
inline constexpr UINT WTI_CURSORS = 200;

inline constexpr UINT DVC_NAME = 1;
inline constexpr UINT DVC_X = 12;
inline constexpr UINT DVC_Y = 13;
inline constexpr UINT DVC_NPRESSURE = 15;
inline constexpr UINT DVC_ORIENTATION = 17;

inline constexpr UINT CXO_SYSTEM = 0x0001;
inline constexpr UINT CXO_PEN = 0x0002;
inline constexpr UINT CXO_MESSAGES = 0x0004;

inline constexpr WTPKT PK_CONTEXT = 0x0001;
inline constexpr WTPKT PK_STATUS = 0x0002;
inline constexpr WTPKT PK_TIME = 0x0004;
inline constexpr WTPKT PK_CHANGED = 0x0008;
inline constexpr WTPKT PK_SERIAL_NUMBER = 0x0010;
inline constexpr WTPKT PK_CURSOR = 0x0020;
inline constexpr WTPKT PK_BUTTONS = 0x0040;
inline constexpr WTPKT PK_X = 0x0080;
inline constexpr WTPKT PK_Y = 0x0100;
inline constexpr WTPKT PK_Z = 0x0200;
inline constexpr WTPKT PK_NORMAL_PRESSURE = 0x0400;
inline constexpr WTPKT PK_TANGENT_PRESSURE = 0x0800;
inline constexpr WTPKT PK_ORIENTATION = 0x1000;

inline constexpr UINT WT_DEFBASE = 0x7FF0;
inline constexpr UINT WT_PACKET = WT_DEFBASE + 0;

inline constexpr int LCNAMELEN = 40;

struct LOGCONTEXTW {
    WCHAR lcName[LCNAMELEN];
    UINT lcOptions;
    UINT lcStatus;
    UINT lcLocks;
    UINT lcMsgBase;
    UINT lcDevice;
    UINT lcPktRate;
    WTPKT lcPktData;
    WTPKT lcPktMode;
    WTPKT lcMoveMask;
    DWORD lcBtnDnMask;
    DWORD lcBtnUpMask;
    LONG lcInOrgX;
    LONG lcInOrgY;
    LONG lcInOrgZ;
    LONG lcInExtX;
    LONG lcInExtY;
    LONG lcInExtZ;
    LONG lcOutOrgX;
    LONG lcOutOrgY;
    LONG lcOutOrgZ;
    LONG lcOutExtX;
    LONG lcOutExtY;
    LONG lcOutExtZ;
    FIX32 lcSensX;
    FIX32 lcSensY;
    FIX32 lcSensZ;
    BOOL lcSysMode;
    int lcSysOrgX;
    int lcSysOrgY;
    int lcSysExtX;
    int lcSysExtY;
    FIX32 lcSysSensX;
    FIX32 lcSysSensY;
};
using LPLOGCONTEXTW = LOGCONTEXTW*;

struct AXIS {
    LONG axMin;
    LONG axMax;
    UINT axUnits;
    FIX32 axResolution;
};

struct ORIENTATION {
    int orAzimuth;
    int orAltitude;
    int orTwist;
};

// The packet of the six fields PK_CURSOR | PK_BUTTONS | PK_X | PK_Y | PK_NORMAL_PRESSURE |
// PK_ORIENTATION (mask 0x15E0), in the interface's field order.
struct PACKET {
    UINT pkCursor;
    DWORD pkButtons;
    LONG pkX;
    LONG pkY;
    UINT pkNormalPressure;
    ORIENTATION pkOrientation;
};
static_assert(sizeof(PACKET) == 32, "the six requested fields make a 32-byte packet");

inline constexpr WTPKT PACKETDATA =
    PK_CURSOR | PK_BUTTONS | PK_X | PK_Y | PK_NORMAL_PRESSURE | PK_ORIENTATION;

using WTInfoWFunc = UINT (*)(UINT category, UINT index, LPVOID output);
using WTOpenWFunc = HCTX (*)(HWND window, LPLOGCONTEXTW context, BOOL enable);
using WTCloseFunc = BOOL (*)(HCTX context);
using WTPacketFunc = BOOL (*)(HCTX context, UINT serial, LPVOID packet);
