// CTessalyApp: turns a process start into one run of the main window. The USB library is
// checked before anything calls into it; without it the user is told to connect the splicer and
// the program ends without ever creating the main window.
#pragma once

#include "profile_app.h"

namespace tessaly::app {

inline constexpr const char* kErrorCaption = "Error";

class CTessalyApp : public CProfileApp {
public:
    CTessalyApp(int& argc, char** argv);

    // The start-up sequence and the modal run of the main window. Returns the process's exit
    // code: 0, also when the USB library is missing (the user has been told).
    int InitInstance();
};

}  // namespace tessaly::app
