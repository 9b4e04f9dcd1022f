/*
 * Keeps the single backend the framework draws through, choosing one from the environment on first
 * use when none has been installed. setBackend replaces it at any time.
 */
#include "platform/vcl/Backend.h"

#include <cstdlib>
#include <cstring>

namespace vcl {

namespace {
std::unique_ptr<Backend>& installed() {
    // Allocated and never freed, so the backend outlives static destructors that may still reach
    // it.
    static std::unique_ptr<Backend>* instance = new std::unique_ptr<Backend>;
    return *instance;
}
} // namespace

Backend& backend() {
    auto& current = installed();
    if (!current) {
        const char* chosen = std::getenv("FABRISK_DISPLAY");
        const bool display = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
        if ((chosen && std::strcmp(chosen, "sdl") == 0) || (!chosen && display)) {
            current = makeSdlBackend();
        }
        if (!current) {
            current = makeHeadlessBackend();
        }
    }
    return *current;
}

void setBackend(std::unique_ptr<Backend> backend) {
    installed() = std::move(backend);
}

} // namespace vcl
