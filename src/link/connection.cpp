// The connection step and the monitor loop.
#include "link/connection.h"

#include <thread>

#include "base/log.h"

namespace tessaly {

PollResult PollConnection(CLibUSB& link, DeviceIdentity& identity, StatusSink* sink,
                          OpenError* openError) {
    struct usb_device* dev = link.FindDevice();
    // A splicer plugged out and in again between two polls is another device: its old handle
    // is dead, so it is lost, and the next poll opens the new one.
    if (dev == nullptr || (link.IsOpen() && !link.IsOpenOn(dev))) {
        if (!link.IsOpen()) return PollResult::NotFound;
        Log(LogLevel::Info, "connection: the splicer has gone");
        link.CloseDevice();
        if (sink) {
            sink->SetIcon(StatusSink::Icon::NotConnected);
            sink->SetText(kNotConnectedText);
        }
        identity.Clear();
        return PollResult::Lost;
    }
    if (link.IsOpen()) return PollResult::StillOpen;
    if (link.OpenDevice(dev, openError) == nullptr) return PollResult::OpenFailed;
    identity.Clear();
    if (IdentifySplicer(link, identity)) {
        Log(LogLevel::Info, "connection: %s", ConnectedStatusText(identity).c_str());
        if (sink) {
            sink->SetText(ConnectedStatusText(identity));
            sink->SetIcon(StatusSink::Icon::Connected);
        }
        return PollResult::Identified;
    }
    // Failed queries may mean the splicer was unplugged under them (and perhaps plugged in
    // again): look again before calling it a splicer that does not identify itself.
    if (!link.IsOpenOn(link.FindDevice())) {
        Log(LogLevel::Info, "connection: the splicer left during its identification");
        link.CloseDevice();
        identity.Clear();
        return PollResult::Lost;
    }
    Log(LogLevel::Warning, "connection: the splicer did not identify itself (two queries); the link stays open");
    return PollResult::Unidentified;
}

void CConnectionMonitor::DefaultWait::Sleep(std::chrono::milliseconds step) {
    std::this_thread::sleep_for(step);
}

CConnectionMonitor::CConnectionMonitor(CLibUSB& link, DeviceIdentity& identity, StatusSink& sink,
                                       MonitorWait* wait)
    : m_link(link), m_identity(identity), m_sink(sink), m_wait(wait ? *wait : m_defaultWait) {}

bool CConnectionMonitor::Run(const StopToken& stop) {
    if (m_bRunning.exchange(true)) return false;
    m_sink.SetIcon(StatusSink::Icon::NotConnected);
    m_sink.SetText(kNotConnectedText);
    for (;;) {
        OpenError error;
        const PollResult result = PollConnection(m_link, m_identity, &m_sink, &error);
        m_sink.Polled(result, error);
        for (int step = 0; step < kMonitorStepsPerPoll; ++step) {
            if (stop.StopRequested()) {
                m_link.CloseDevice();
                m_bRunning.store(false);
                return true;
            }
            m_wait.Sleep(kMonitorStep);
        }
    }
}

}  // namespace tessaly
