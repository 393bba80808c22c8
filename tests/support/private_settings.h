// Settings of a test program kept apart from everyone's. Linux: QSettings keeps them under
// XDG_CONFIG_HOME, which the tests point at a temporary folder. Windows: they live in the
// registry, so this process's current-user key is replaced by one named after that folder, which
// other processes given the same folder (a settings probe) share.
#pragma once

#include <string>

namespace tessaly::testing {

void KeepSettingsIn(const std::string& configHome);

}  // namespace tessaly::testing
