// Setting and removing this process's environment variables (its children inherit them), so
// that std::getenv sees the change on both systems.
#pragma once

#include <string>

namespace tessaly::platform {

// False when the system refused. On Windows an empty value removes the variable, which every
// reader here takes the same way as unset.
bool SetEnvironment(const std::string& name, const std::string& value);
bool UnsetEnvironment(const std::string& name);

}  // namespace tessaly::platform
