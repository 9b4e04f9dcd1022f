#pragma once
// The script that describes the simulated tablet and the pen strokes it delivers.

#include <string>
#include <vector>

namespace wintabsim {

struct PenEvent {
    long x = 0; // screen pixels, y downwards
    long y = 0;
    unsigned pressure = 0;
    unsigned long buttons = 0;
    unsigned cursor = 1;
    int azimuth = 0;
    int altitude = 900;
    int twist = 0;
    unsigned sleepMs = 0; // a pause before this event instead of a packet when `pause` is set
    std::string waitFile; // a pause that lasts until this file exists, when not empty
    bool pause = false;
};

struct Script {
    std::u16string name = u"Simulated Pen Tablet";
    long pressureMin = 0;
    long pressureMax = 1023;
    long screenWidth = 1024;
    long screenHeight = 768;
    bool silent = false;
    bool failOpen = false;
    std::vector<std::string> faults; // entry points that throw
    std::vector<PenEvent> events;

    bool faultsIn(const char* entry) const;
};

// The script in FABRISK_WINTAB_SCRIPT, or the default device with no strokes. Lines that cannot
// be read are passed over.
Script loadScript();
Script parseScript(const std::string& text);

} // namespace wintabsim
