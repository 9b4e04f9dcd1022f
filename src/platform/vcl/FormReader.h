#pragma once
// Text form resources: `object Name: TClass` blocks of property lines and nested objects. The
// reader builds components through the class registry and binds events through the root's
// method table; the writer stores only what differs from the declared defaults.

#include "platform/vcl/Properties.h"

#include <string_view>

class EReadError : public Exception {
    using Exception::Exception;
};

namespace vcl {

// Reads a form into `root` (the outer object's properties are the root's own).
void readComponent(TComponent* root, std::u16string_view text, const MethodTable& methods = {});
String writeComponent(TComponent* root);

// Form resources compiled into the program, by name.
void registerFormResource(const String& name, std::u16string_view text);
// False when no resource has the name.
bool loadFormResource(TComponent* root, const String& name, const MethodTable& methods = {});

} // namespace vcl
