// How a page of the main window takes part in closing it. Before the window stops its
// connection monitor or ends, it asks every page that implements this interface; one refusal
// keeps the window open (a firmware upload in progress must not lose its page, its picture or
// its link under it).
#pragma once

#include <QString>

namespace tessaly::app {

class CCloseGuard {
public:
    virtual ~CCloseGuard() = default;

    // True when the window may close now. A page that refuses either puts the reason in `why`,
    // and the window shows it in a message box owned by the page (caption: the application's
    // name, OK button), or leaves `why` empty when it has told the user itself. Called on the
    // window thread.
    virtual bool CanClose(QString* why) = 0;

protected:
    CCloseGuard() = default;
    CCloseGuard(const CCloseGuard&) = default;
    CCloseGuard& operator=(const CCloseGuard&) = default;
};

}  // namespace tessaly::app
