#include "platform/environment.h"

#include <stdlib.h>

namespace tessaly::platform {

// The C library's own table, which std::getenv reads; it passes the change on to the process's
// environment block, which child processes inherit.
bool SetEnvironment(const std::string& name, const std::string& value) {
    return _putenv_s(name.c_str(), value.c_str()) == 0;
}

bool UnsetEnvironment(const std::string& name) { return _putenv_s(name.c_str(), "") == 0; }

}  // namespace tessaly::platform
