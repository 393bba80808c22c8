#include "platform/interrupt.h"

#include <windows.h>

#include <atomic>

namespace tessaly::platform {
namespace {

std::atomic<StopRequestHandler> g_handler{nullptr};
std::atomic<bool> g_stopArrived{false};

BOOL WINAPI OnConsoleEvent(DWORD event) {
    const StopRequestHandler handler = g_handler.load();
    if (handler == nullptr) return FALSE;
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        g_stopArrived.store(true);
        handler();
        return TRUE;
    case CTRL_CLOSE_EVENT:
        // Returning lets Windows end the process at once: wait instead, so that the run ends
        // as for Ctrl-C (a partial file removed, the link closed); main's exit ends this thread,
        // and Windows its own grace period.
        g_stopArrived.store(true);
        handler();
        Sleep(INFINITE);
        return TRUE;
    default:  // log-off and shutdown reach services only
        return FALSE;
    }
}

}  // namespace

void CatchStopRequests(StopRequestHandler handler) {
    g_stopArrived.store(false);
    g_handler.store(handler);
    // A process started with CREATE_NEW_PROCESS_GROUP, or by one that ignores Ctrl-C, ignores
    // it too until told otherwise.
    SetConsoleCtrlHandler(nullptr, FALSE);
    SetConsoleCtrlHandler(&OnConsoleEvent, TRUE);
}

void ReleaseStopRequests() {
    SetConsoleCtrlHandler(&OnConsoleEvent, FALSE);
    g_handler.store(nullptr);
}

bool StopRequestArrived() { return g_stopArrived.load(); }

void IgnoreFileSizeSignal() {}

}  // namespace tessaly::platform
