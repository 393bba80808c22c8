/*
 * Uses setenv and unsetenv. Passing 1 to setenv replaces a value that is already there.
 */
#include "platform/environment.h"

#include <stdlib.h>

namespace tessaly::platform {

bool SetEnvironment(const std::string& name, const std::string& value) {
    return ::setenv(name.c_str(), value.c_str(), 1) == 0;
}

bool UnsetEnvironment(const std::string& name) { return ::unsetenv(name.c_str()) == 0; }

}  // namespace tessaly::platform
