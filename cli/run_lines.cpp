/*
 * Turns endpoints, a failed START step and the last figures into finished lines of text; nothing
 * is printed here, and the lines carry no newline. Addresses pass through AddressAndPort, which
 * makes them fit for a terminal. StartFailureLine picks the wording by step and takes the reason
 * from Why for bind and connect, from strerror otherwise. SummaryLines runs SummaryLine once for
 * each direction.
 */
#include "cli/run_lines.h"

#include <QString>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/terminal_text.h"

namespace lagwell {

namespace {

// Wide enough for any address a socket takes, and for a line that stays one.
constexpr int kWidestAddress = 60;

std::string AddressAndPort(const std::string& address, int port) {
    // Only the address is escaped and cut; the port is added afterwards, so a long address can't
    // push it off.
    const QString shown =
        ToTerminalCell(QString::fromUtf8(address.data(), static_cast<qsizetype>(address.size())), kWidestAddress).text;
    return shown.toStdString() + ":" + std::to_string(port);
}

// Why an address could not be bound (bind) or set to send to (connect).
std::string Why(int error, bool bind) {
    switch (error) {
        case EINVAL:
            return "it is no dotted IPv4 address (four numbers 0..255) with a port 0..65535";
        case EADDRINUSE:
            return "another program (or another relay) holds that port";
        case EADDRNOTAVAIL:
            return "this machine has no such address";
        case ENETUNREACH:
            return "this machine has no route to that network";
        // The bind flag matters only here: a refused connect has nothing to do with low ports, so
        // it leaves the switch for strerror's text.
        case EACCES:
            if (bind) return "a port below 1024 needs the right to bind it";
            break;
        default:
            break;
    }
    return std::strerror(error);
}

// The causes a datagram read is dropped for, each counted on its own.
struct DropCause {
    const char* name;
    std::int64_t DirectionFigures::*count;
};
// SummaryLine takes both its sum and its list of causes from this table, so a cause added here
// shows up in both.
constexpr DropCause kDropCauses[] = {
    {"drop pattern", &DirectionFigures::mapDrops},
    {"queue", &DirectionFigures::queueDrops},
};

// With 8 read, 1 lost to the drop pattern and 1 to the queue, the line ends in "dropped 2 (drop
// pattern 1, queue 1), loss 25.00 %".
std::string SummaryLine(const char* direction, const DirectionFigures& d) {
    std::int64_t dropped = 0;
    std::string causes;
    for (const DropCause& cause : kDropCauses) {
        dropped += d.*cause.count;
        causes += std::string(causes.empty() ? "" : ", ") + cause.name + " " + std::to_string(d.*cause.count);
    }
    std::string loss = "-";
    // With none read the division would be by zero, so the dash stays.
    if (d.rdPacks > 0) {
        char percent[32];
        std::snprintf(percent, sizeof percent, "%.2f %%",
                      100.0 * static_cast<double>(dropped) / static_cast<double>(d.rdPacks));
        loss = percent;
    }
    return std::string("lagwell-cli: ") + direction + " summary: read " + std::to_string(d.rdPacks) + ", written " +
           std::to_string(d.wrPacks) + ", dropped " + std::to_string(dropped) + " (" + causes + "), loss " + loss;
}

}  // namespace

std::string WaitingLine(const RelayEndpoints& endpoints) {
    return "lagwell-cli: waiting for the client on " + AddressAndPort(endpoints.localAddress, endpoints.localPort);
}

std::string StartFailureLine(const StepResult& failed, const RelayEndpoints& endpoints) {
    const std::string local = AddressAndPort(endpoints.localAddress, endpoints.localPort) + ", the local address";
    const std::string remote = AddressAndPort(endpoints.remoteAddress, endpoints.remotePort) + ", the remote address";
    std::string what;
    // The reason comes from the errno value kept in failed, not from errno itself, which later
    // calls may have changed.
    switch (failed.step) {
        case Step::kCreateLocalSocket:
            what = "could not open a UDP socket for " + local + ": " + std::strerror(failed.error);
            break;
        case Step::kBindLocal:
            what = "could not listen on " + local + ": " + Why(failed.error, true);
            break;
        case Step::kCreateRemoteSocket:
            what = "could not open a UDP socket for " + remote + ": " + std::strerror(failed.error);
            break;
        case Step::kConnectRemote:
            what = "could not reach " + remote + ": " + Why(failed.error, false);
            break;
        // A step without words of its own is told by its number.
        default:
            what =
                "failed at step " + std::to_string(static_cast<int>(failed.step)) + ": " + std::strerror(failed.error);
            break;
    }
    return "lagwell-cli: START " + what;
}

std::vector<std::string> SummaryLines(const Figures& last) {
    return {SummaryLine("L->R", last.total.l2r), SummaryLine("R->L", last.total.r2l)};
}

}  // namespace lagwell
