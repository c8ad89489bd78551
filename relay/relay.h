// Relay: the engine. It owns the packet pool and its three lists, the two
// sockets, the two direction workers, the traffic counters and the error
// text, and runs Idle -> Armed (Start) -> Running (CaptureClient) -> Idle
// (Stop, from any state, as often as wanted).
//
// Threads. Every member function is for the front end's own thread (the
// window thread, or the command line's loop), called "the control thread"
// here. The two workers run from a successful capture until Stop joins
// them; they share with the control thread only the pool (one mutex, held
// for one list operation), the counters and settings (atomics) and the
// error text (its own mutex). A worker that ends on an error calls
// RelayEvents::WorkerFailed on its own thread and never waits for the
// control thread.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "pcap/packet_capture.h"
#include "relay/direction_link.h"
#include "relay/endpoints.h"
#include "relay/error_text.h"
#include "relay/figures.h"
#include "relay/impairments.h"
#include "relay/impairments_in_force.h"
#include "relay/packet_pool.h"
#include "relay/relay_events.h"
#include "relay/srt_counters.h"
#include "relay/srt_direction_view.h"
#include "relay/steps.h"
#include "relay/stranger_counts.h"
#include "relay/traffic_counters.h"
#include "sys/system.h"

namespace lagwell {

class Relay {
public:
    // The pool bounds the memory and what can be held at once: every
    // datagram read waits in it for its delay, so rate x delay of both
    // directions together must fit (1000: 1,000 datagrams/s held 1000 ms).
    static constexpr int kDefaultPoolPackets = 1000;
    static constexpr int kMinPoolPackets = 100;
    static constexpr int kMaxPoolPackets = 100000;
    // Asked for each socket's receive and send buffers at START, so that a
    // burst waits in the kernel while a worker is busy instead of being
    // lost; the kernel grants at most its limit (net.core.rmem_max).
    static constexpr int kSocketBufferBytes = 4 * 1024 * 1024;

    // The one place where a pool size the user gave is limited:
    // kMinPoolPackets..kMaxPoolPackets. The front ends pass what they read
    // through it before they make the relay.
    static int LimitPoolPackets(int packets);

    // system and events must outlive the relay. The pool of poolPackets is
    // created here, and so are the workers' wake-up events.
    Relay(System& system, RelayEvents& events, int poolPackets = kDefaultPoolPackets);
    // Stops a run (joins the workers, closes the sockets), then frees the
    // packets and closes the events.
    ~Relay();
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

    // START: clears the error text, opens the local socket (create, bind,
    // exclusively) and the remote one (create, connect), and asks for their
    // buffers (a debug line tells what the kernel granted; a refusal is no
    // failure). Success leaves the relay Armed; the front end then watches LocalSocket() and calls
    // CaptureClient when it is readable. A failure names its step, and what
    // was opened stays open until Stop. An address that is no dotted IPv4
    // address, or a port outside 0..65535, fails its step (bind or connect)
    // with EINVAL.
    StepResult Start(const RelayEndpoints& endpoints);

    // The socket to watch for the client's first datagram; -1 when not
    // Armed.
    int LocalSocket() const;
    bool IsArmed() const;
    bool IsRunning() const;

    // The client's first datagram: read with the sender's address into a
    // packet queued for the remote side (whatever the read gave), the local
    // socket connected to the sender, the counters reset and both workers
    // started. From then on only the captured sender's datagrams are
    // relayed: others that reached the local socket before it was connected
    // are skipped. Only acts when Armed. On a failure at the worker start the
    // relay has already stopped; after the other failures the caller shows
    // its box and then calls Stop.
    StepResult CaptureClient();

    // Back to Idle: workers joined, sockets closed, queued packets returned
    // to the free list. Safe in every state and more than once.
    void Stop();

    // The impairments, limited (Limited) on the way in. Workers pick up a
    // new value as they go, each its own direction's: each stage's rule says
    // when a change takes effect. An outage of a new serial starts now, or
    // when applied before the capture, at the capture.
    void SetImpairments(const Impairments& impairments);
    Impairments InForce() const;

    // The packet capture of the runs captured from now on (null: none, the
    // default). It is opened, begun and closed by the caller, and must stay
    // open until Stop has joined the workers; the client's first datagram
    // is recorded at the capture, the rest by the workers.
    void SetCapture(PacketCapture* capture) { m_capture = capture; }

    // Zeroes the totals and the last report's snapshot.
    void ResetCounters();
    // The figures of a report: the values in force, the list sizes, the
    // counts since the previous call (or reset) and the totals. Advances the
    // snapshot, so what a worker adds meanwhile shows in the next report.
    Figures TakeFigures();

    // The list sizes now, without touching the report's snapshot.
    QueueSizes PoolSizes() const;

    // True once an SRT conversation's peer has sent a shutdown in this run
    // (the SRT view read it, relayed or dropped).
    bool SrtShutdownRead() const;

    // The text of the last failure (a step's, or a worker's).
    std::string ErrorText() const;

    int PoolPackets() const { return m_poolPackets; }

private:
    void AskForSocketBuffers();
    void StartWorkers(const sockaddr_in& client, const Packet& first);
    void EngageSrtView(const Packet& first, int length);

    System& m_system;
    RelayEvents& m_events;
    const int m_poolPackets;

    PacketPool m_pool;
    TrafficCounters m_counters;
    TrafficFigures m_reported;   // control thread only: totals at the last report
    lagwell::ErrorText m_error;  // the class, not the member function above

    ImpairmentsInForce m_impairments;    // control thread sets; workers follow
    std::atomic<bool> m_running{false};  // control thread writes; workers read

    // Control thread only; the workers get their socket when they start.
    int m_localSocket = -1;
    int m_remoteSocket = -1;
    bool m_armed = false;
    sockaddr_in m_remote{};              // connected to at START
    PacketCapture* m_capture = nullptr;  // control thread sets; workers record
    // The workers' wake-up events, open for the relay's whole life; -1 when
    // they could not be opened (a worker then waits for its socket or the
    // time only).
    int m_clientWake = -1;
    int m_remoteWake = -1;
    // The link of each direction, made at each capture and used by the
    // worker that reads the direction from its start to its join.
    std::optional<DirectionLink> m_l2rLink;
    std::optional<DirectionLink> m_r2lLink;
    // The SRT view, when the client's first datagram was an SRT handshake:
    // the counters the workers add to and the reports load, and each
    // direction's view, made at the capture and used by the worker that
    // reads the direction, like the link shapes.
    SrtCounters m_srt;
    StrangerCounts m_strangers;  // the workers add, the control thread loads
    bool m_srtEngaged = false;   // control thread only
    std::optional<SrtDirectionView> m_l2rSrt;
    std::optional<SrtDirectionView> m_r2lSrt;
    std::thread m_localWorker;
    std::thread m_remoteWorker;
};

}  // namespace lagwell
