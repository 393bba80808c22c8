// The one signal guard of tessaly-cli. For a verb that stops cooperatively, SIGINT, SIGTERM,
// SIGHUP and SIGPIPE (on Windows Ctrl-C, Ctrl-Break and closing the console) only ask for a
// stop: they set one token, which the verb's job sees at its next exchange, and pass the request
// on to a job that keeps a token of its own (the upload's worker, the connection monitor). Other
// verbs keep the default dispositions: a signal ends them at once.
#pragma once

#include "job.h"

namespace tessaly::cli {

// A job's own stop request, made from the signal handler: it must only set flags.
class StopTarget {
public:
    virtual void RequestStop() = 0;

protected:
    ~StopTarget() = default;
};

template <class Job>
class StopTargetOf final : public StopTarget {
public:
    explicit StopTargetOf(Job& job) : m_job(job) {}
    void RequestStop() override { m_job.RequestStop(); }

private:
    Job& m_job;
};

// Installs the handlers for the life of the object (one at a time) and clears the token.
class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Set by the first stop signal (SIGINT, SIGTERM, SIGHUP, SIGPIPE).
    static const StopToken& Token();
    // Passes stop requests on to `target` while it is set (null: to none). A request that came
    // before is passed on at once.
    static void PassOnTo(StopTarget* target);
    // Passes a request that came before on again: for a job that clears its own token when it
    // starts.
    static void PassOnAgain();
};

// Passes stop requests on to a job for the life of the object.
class PassStopsOn {
public:
    explicit PassStopsOn(StopTarget& target) { StopSignals::PassOnTo(&target); }
    ~PassStopsOn() { StopSignals::PassOnTo(nullptr); }
    PassStopsOn(const PassStopsOn&) = delete;
    PassStopsOn& operator=(const PassStopsOn&) = delete;
};

}  // namespace tessaly::cli
