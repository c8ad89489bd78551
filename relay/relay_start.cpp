// START: open the local socket (bound, for the client) and the remote one
// (connected to the remote endpoint). Control thread only, while no worker
// exists.
#include <arpa/inet.h>

#include <cerrno>
#include <cstdint>

#include "relay/endpoints.h"
#include "relay/failed_step.h"
#include "relay/relay.h"
#include "relay/text_format.h"

namespace lagwell {

namespace {

constexpr int kMaxPort = 65535;

// The address and port as a socket address; false when the text is no
// dotted IPv4 address (ParseDottedIpv4) or the port is outside 0..65535.
bool MakeAddress(const std::string& address, int port, sockaddr_in& result) {
    if (port < 0 || port > kMaxPort) return false;
    result = sockaddr_in{};
    result.sin_family = AF_INET;
    result.sin_port = htons(static_cast<std::uint16_t>(port));
    return ParseDottedIpv4(address, result.sin_addr);
}

}  // namespace

// At the first failure: the step, its text with the error number read right
// after the failed call, and whatever is already open stays open for Stop.
// An address or port that cannot be one fails its step with EINVAL before
// anything is bound or connected. A relay that is not Idle is stopped first,
// so no socket of an earlier START is left open.
StepResult Relay::Start(const RelayEndpoints& endpoints) {
    Stop();
    m_error.Set(std::string());

    m_localSocket = m_system.OpenUdpSocket();
    if (m_localSocket < 0) {
        const int error = errno;
        return FailedStep(m_error, Step::kCreateLocalSocket,
                          FormatText("Can't create socket for local port\r\nerr=%d.", error), error);
    }
    // Bound exclusively: a second relay on the same port fails here with
    // EADDRINUSE instead of sharing the port and taking the client's
    // datagrams. A closed UDP port is free again at once without address
    // reuse, so STOP then START on the same port still works.
    sockaddr_in local{};
    const bool localValid = MakeAddress(endpoints.localAddress, endpoints.localPort, local);
    if (!localValid || m_system.Bind(m_localSocket, local) < 0) {
        const int error = localValid ? errno : EINVAL;
        return FailedStep(m_error, Step::kBindLocal, FormatText("Can't bind socket to local port\r\nerr=%d.", error),
                          error);
    }

    m_remoteSocket = m_system.OpenUdpSocket();
    if (m_remoteSocket < 0) {
        const int error = errno;
        return FailedStep(m_error, Step::kCreateRemoteSocket,
                          FormatText("Can't create socket for remote server\r\nerr=%d.", error), error);
    }
    sockaddr_in remote{};
    const bool remoteValid = MakeAddress(endpoints.remoteAddress, endpoints.remotePort, remote);
    if (!remoteValid ||
        m_system.Connect(m_remoteSocket, reinterpret_cast<const sockaddr*>(&remote), sizeof(remote)) < 0) {
        const int error = remoteValid ? errno : EINVAL;
        return FailedStep(m_error, Step::kConnectRemote,
                          FormatText("Can't connect socket to remote server\r\nerr=%d.", error), error);
    }
    m_remote = remote;

    // The capture's single read happens only once the front end has seen a
    // datagram waiting; non-blocking, a wake-up without one cannot hold the
    // control thread. It cannot fail on the open socket just bound, and no
    // step was ever given to it.
    m_system.SetNonBlocking(m_localSocket);
    AskForSocketBuffers();
    m_armed = true;
    return StepResult{};
}

// Room for the bursts that come while a worker is busy. The kernel may grant
// less (its limit) and the relay runs with what it grants, so a refusal is
// no failure and has no step; the debug line tells what was granted.
void Relay::AskForSocketBuffers() {
    int granted[2][2] = {{0, 0}, {0, 0}};
    const int sockets[2] = {m_localSocket, m_remoteSocket};
    for (int i = 0; i < 2; ++i) {
        m_system.SetSocketBuffers(sockets[i], kSocketBufferBytes);
        m_system.SocketBuffers(sockets[i], granted[i][0], granted[i][1]);
    }
    m_system.DebugLine(FormatText("SocketBuffers asked %d, local rcv=%d snd=%d, remote rcv=%d snd=%d",
                                  kSocketBufferBytes, granted[0][0], granted[0][1], granted[1][0], granted[1][1]));
}

}  // namespace lagwell
