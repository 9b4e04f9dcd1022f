/*
 * Turns the text of a simulation script into a Script. Each line's first word picks a command. The
 * rest of the line fills device settings, the fault list, or a PenEvent for a packet, a timed
 * pause or a wait for a file. Lines that are empty, start with '#', name an unknown command, or
 * lack the required numbers are skipped and leave the defaults. loadScript reads the file named in
 * FABRISK_WINTAB_SCRIPT and passes its text to parseScript; faultsIn later looks up the entry
 * names collected from fault lines.
 */
#include "SimScript.h"

#include "platform/kernel/Text.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace wintabsim {

namespace {

// A whole number in decimal or with a 0x prefix.
template <typename T> bool readNumber(std::istream& words, T& value) {
    std::string token;
    if (!(words >> token)) {
        return false;
    }
    char* end = nullptr;
    // Base 0 also reads a leading 0 as octal, so "010" gives 8.
    const long long number = std::strtoll(token.c_str(), &end, 0);
    // The whole token must be a number: with "12px", value is left untouched and the line's later
    // optional fields are not read.
    if (*end != '\0') {
        return false;
    }
    // The number is narrowed to T without a range check.
    value = static_cast<T>(number);
    return true;
}

} // namespace

bool Script::faultsIn(const char* entry) const {
    // Exact, case-sensitive match against the names from fault lines.
    return std::find(faults.begin(), faults.end(), entry) != faults.end();
}

Script parseScript(const std::string& text) {
    Script script;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string command;
        // A comment only counts when '#' starts the first word.
        if (!(words >> command) || command[0] == '#') {
            continue;
        }
        if (command == "name") {
            std::string rest;
            std::getline(words >> std::ws, rest);
            // The file is read in binary mode, so a CRLF line keeps its '\r' until it is removed
            // here.
            if (!rest.empty() && rest.back() == '\r') {
                rest.pop_back();
            }
            script.name = platform::text::fromUtf8(rest);
        } else if (command == "pressure") {
            long low, high;
            // If either number is missing or high is below low, the earlier values stay.
            if (words >> low >> high && high >= low) {
                script.pressureMin = low;
                script.pressureMax = high;
            }
        } else if (command == "screen") {
            long width, height;
            if (words >> width >> height && width > 0 && height > 0) {
                script.screenWidth = width;
                script.screenHeight = height;
            }
        } else if (command == "silent") {
            script.silent = true;
        } else if (command == "fail-open") {
            script.failOpen = true;
        } else if (command == "fault") {
            std::string entry;
            if (words >> entry) {
                script.faults.push_back(entry);
            }
        } else if (command == "sleep") {
            PenEvent pause;
            if (words >> pause.sleepMs) {
                pause.pause = true;
                script.events.push_back(pause);
            }
        } else if (command == "wait-file") {
            PenEvent pause;
            // The path is the rest of the line, spaces included.
            std::getline(words >> std::ws, pause.waitFile);
            if (!pause.waitFile.empty()) {
                pause.pause = true;
                script.events.push_back(pause);
            }
        } else if (command == "packet") {
            PenEvent event;
            // x, y and pressure are required; a line without all three adds nothing.
            if (!(words >> event.x >> event.y >> event.pressure)) {
                continue;
            }
            // Optional fields, in order; the first one missing ends the line.
            readNumber(words, event.buttons) && readNumber(words, event.cursor) &&
                readNumber(words, event.azimuth) && readNumber(words, event.altitude) &&
                readNumber(words, event.twist);
            // The event is kept even when the optional fields stop early. For example, "packet 10
            // 20 500 0x1" sets buttons to 1 and leaves cursor 1 and altitude 900.
            script.events.push_back(event);
        }
    }
    return script;
}

Script loadScript() {
    const char* path = std::getenv("FABRISK_WINTAB_SCRIPT");
    // An unset or empty variable means the default device with no strokes.
    if (!path || !*path) {
        return Script{};
    }
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    // A file that cannot be opened gives no text, so parseScript returns the defaults.
    text << in.rdbuf();
    return parseScript(text.str());
}

} // namespace wintabsim
