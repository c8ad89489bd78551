// What the relay tests put in place of the front end and of parts of the
// operating system: a seam that records its debug lines and sockets and
// fails a chosen call, and events that count the workers' failures.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "relay/relay_events.h"
#include "support/sleep_ms.h"
#include "sys/system.h"

namespace lagwell {

namespace relaytest {

// The seam calls a test can make fail.
enum class Call { kOpen, kBind, kConnect };

// A real seam that also records what the engine asked of it. Every member
// may be called from any thread; one mutex guards the records.
class TestSystem : public System {
public:
    // The nth call (1 = the next) of the kind fails with error.
    void FailCall(Call call, int nth, int error) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_faults[call] = {m_calls[call] + nth, error};
    }
    // Every send on fd fails with error.
    void FailSendsOn(int fd, int error) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_failingSends[fd] = error;
    }

    int OpenUdpSocket() override {
        if (Faulted(Call::kOpen)) return -1;
        const int fd = System::OpenUdpSocket();
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (fd >= 0) m_open.insert(fd);
        return fd;
    }
    int Bind(int fd, const sockaddr_in& address) override {
        return Faulted(Call::kBind) ? -1 : System::Bind(fd, address);
    }
    int Connect(int fd, const sockaddr* address, socklen_t length) override {
        return Faulted(Call::kConnect) ? -1 : System::Connect(fd, address, length);
    }
    void Close(int fd) override {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (m_open.erase(fd) == 0) m_strayCloses.push_back(fd);
            ++m_closes;
        }
        System::Close(fd);
    }
    int SendBatch(int fd, const Datagram* datagrams, int count) override {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            const auto failing = m_failingSends.find(fd);
            if (failing != m_failingSends.end()) {
                errno = failing->second;
                return 0;
            }
        }
        return System::SendBatch(fd, datagrams, count);
    }
    void DebugLine(const std::string& line) override {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            std::string text = line;
            if (!text.empty() && text.back() == '\n') text.pop_back();
            m_debugLines.push_back(text);
        }
        System::DebugLine(line);
    }

    // Sockets the seam opened and nobody has closed yet.
    std::set<int> OpenSockets() const {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_open;
    }
    int Closes() const {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_closes;
    }
    // Closes of numbers the seam never opened (or closed twice).
    std::vector<int> StrayCloses() const {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_strayCloses;
    }
    // The debug lines so far, without their line end.
    std::vector<std::string> DebugLines() const {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_debugLines;
    }

private:
    struct Fault {
        int atCall;
        int error;
    };

    bool Faulted(Call call) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        const int count = ++m_calls[call];
        const auto fault = m_faults.find(call);
        if (fault == m_faults.end() || fault->second.atCall != count) return false;
        errno = fault->second.error;
        return true;
    }

    mutable std::mutex m_mutex;
    std::map<Call, int> m_calls;
    std::map<Call, Fault> m_faults;
    std::map<int, int> m_failingSends;
    std::set<int> m_open;
    std::vector<int> m_strayCloses;
    int m_closes = 0;
    std::vector<std::string> m_debugLines;
};

// Counts WorkerFailed calls, which come on the workers' own threads.
class RecordingEvents : public RelayEvents {
public:
    void WorkerFailed() override {
        const std::lock_guard<std::mutex> lock(m_mutex);
        ++m_failures;
        m_changed.notify_all();
    }
    int Failures() const {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_failures;
    }
    // True once count failures were reported, false after timeoutMs.
    bool WaitForFailures(int count, int timeoutMs) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_failures >= count; });
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_failures = 0;
};

// Polls done every millisecond until it holds; false after timeoutMs on the
// tick clock.
inline bool WaitUntil(System& system, const std::function<bool()>& done, int timeoutMs = 3000) {
    const Tick start = system.Now();
    while (!done()) {
        if (TickDiff(system.Now(), start) > timeoutMs) return done();
        SleepMs(1);
    }
    return true;
}

}  // namespace relaytest

}  // namespace lagwell
