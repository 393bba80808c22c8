// CTessalyApp: turns a process start into one run of the main window. The USB library is
// checked before anything calls into it; without it the user is told to connect the splicer and
// the program ends without ever creating the main window.
#pragma once

#include <thread>

#include "window/shell/profile_app.h"

namespace tessaly::app {

inline constexpr const char* kErrorCaption = "Error";

// The system's font configuration (fontconfig's files: a few milliseconds of parsing that the
// window's first text waits for) loaded on a thread of its own while QApplication connects to
// the display. fontconfig keeps its one current configuration behind an atomic pointer, so Qt's
// own FcInit finds it loaded and returns at once.
class CFontConfigPreload {
public:
    // False while the environment holds a variable that the display connection removes from it
    // (a start-up notification id or an activation token): the loader reads the environment, and
    // reading it while another thread changes it is undefined.
    static bool CanLoadAside();

protected:
    CFontConfigPreload();
    ~CFontConfigPreload();
    CFontConfigPreload(const CFontConfigPreload&) = delete;
    CFontConfigPreload& operator=(const CFontConfigPreload&) = delete;

    // Returns once the load begun by the constructor has ended.
    void WaitForFontConfig();

private:
    std::thread m_loader;
};

// The preload is the first base so that it starts before QApplication's constructor.
class CTessalyApp : private CFontConfigPreload, public CProfileApp {
public:
    // Returns with the font configuration loaded: no thread of the start-up outlives it.
    CTessalyApp(int& argc, char** argv);

    // The start-up sequence and the modal run of the main window. Returns the process's exit
    // code: 0, also when the USB library is missing (the user has been told).
    int InitInstance();
};

}  // namespace tessaly::app
