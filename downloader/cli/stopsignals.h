#pragma once

// SIGINT and SIGTERM as readable events instead of handlers: the constructor blocks both in
// the calling thread, and so in every thread started after it (build it first in main), and
// opens a signalfd that becomes readable when one arrives. The stop sequence then runs on the
// main loop, never in a signal handler.
class StopSignals
{
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    bool IsOk() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }
    // Reads the pending signals; true when one of the two was there.
    bool Take();

private:
    int m_fd;
};
