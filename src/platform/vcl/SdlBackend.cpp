#include "platform/vcl/Backend.h"

namespace vcl {

std::unique_ptr<Backend> makeSdlBackend() {
    return nullptr;
}

} // namespace vcl
