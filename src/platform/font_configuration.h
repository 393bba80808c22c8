// The system's font configuration, which the window can load on a thread of its own while the
// rest of its start-up runs. Linux: fontconfig's, which Qt would otherwise load on the window
// thread when it first needs a font. Windows: the system keeps its fonts; there is nothing to load.
#pragma once

namespace tessaly::platform {

void LoadFontConfiguration();

}  // namespace tessaly::platform
