// Relay: construction, Stop, the settings and the report's figures. Control
// thread only (see relay.h); the workers share only what WorkerShared names.
#include "relay/relay.h"

#include <algorithm>

namespace lagwell {

int Relay::LimitPoolPackets(int packets) { return std::clamp(packets, kMinPoolPackets, kMaxPoolPackets); }

Relay::Relay(System& system, RelayEvents& events, int poolPackets)
    : m_system(system),
      m_events(events),
      m_poolPackets(poolPackets),
      m_clientWake(system.OpenEvent()),
      m_remoteWake(system.OpenEvent()) {
    m_pool.Create(m_poolPackets);
}

// The workers are joined and the sockets closed before the packets and the
// events go.
Relay::~Relay() {
    Stop();
    m_pool.Clear();
    m_system.CloseEvent(m_clientWake);
    m_system.CloseEvent(m_remoteWake);
}

// The flag is cleared before the joins, so each worker ends within one pass;
// the sockets close only after both workers have ended; the queues are
// emptied last, when the workers have already returned what they held.
// Nothing here holds a lock across a join.
void Relay::Stop() {
    m_armed = false;
    m_running.store(false);
    // A waiting worker wakes for its event and finds `running` cleared.
    m_system.SignalEvent(m_clientWake);
    m_system.SignalEvent(m_remoteWake);
    if (m_localWorker.joinable()) m_localWorker.join();
    if (m_remoteWorker.joinable()) m_remoteWorker.join();
    for (int* socket : {&m_localSocket, &m_remoteSocket}) {
        if (*socket >= 0) {
            m_system.Close(*socket);
            *socket = -1;
        }
    }
    m_pool.ReturnQueued();
}

int Relay::LocalSocket() const { return m_armed ? m_localSocket : -1; }

bool Relay::IsArmed() const { return m_armed; }

bool Relay::IsRunning() const { return m_running.load(); }

// A new outage starts now while a run relays; before the capture, at the
// capture.
void Relay::SetImpairments(const Impairments& impairments) {
    Impairments limited = Limited(impairments);
    const Impairments inForce = m_impairments.Get();
    for (const Direction direction : kDirections) {
        Outage& outage = limited.Of(direction).outage;
        if (outage.serial == inForce.Of(direction).outage.serial) continue;
        outage.startUs = m_running.load() ? m_system.NowUs() : kOutageAtCapture;
    }
    m_impairments.Set(limited);
}

Impairments Relay::InForce() const { return m_impairments.Get(); }

void Relay::ResetCounters() {
    m_counters.Zero();
    m_srt.Zero();
    m_strangers.Zero();
    m_reported = TrafficFigures{};
}

// The snapshot stores the totals loaded for this report, never a fresh load,
// so whatever a worker adds meanwhile shows in the next report. The sizes
// come last, in one short hold of the pool's lock.
Figures Relay::TakeFigures() {
    Figures figures;
    figures.impairments = m_impairments.Get();
    figures.total = m_counters.Load();
    figures.last.l2r = Difference(figures.total.l2r, m_reported.l2r);
    figures.last.r2l = Difference(figures.total.r2l, m_reported.r2l);
    m_reported = figures.total;
    if (m_srtEngaged) figures.srt = m_srt.Load();
    figures.strangers = {m_strangers.client.count.load(), m_strangers.remote.count.load()};
    figures.fifo = m_pool.Sizes();
    return figures;
}

QueueSizes Relay::PoolSizes() const { return m_pool.Sizes(); }

bool Relay::SrtShutdownRead() const {
    return m_srtEngaged && (m_srt.l2r.shutdownRead.load() || m_srt.r2l.shutdownRead.load());
}

std::string Relay::ErrorText() const { return m_error.Get(); }

}  // namespace lagwell
