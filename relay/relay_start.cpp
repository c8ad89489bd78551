// START: open the local socket (bound, for the client) and the remote one
// (connected to the remote endpoint). Control thread only, while no worker
// exists.
#include <arpa/inet.h>

#include <cerrno>
#include <cstdint>

#include "relay/failed_step.h"
#include "relay/relay.h"
#include "relay/text_format.h"

namespace {

// Only the low 16 bits of the port number reach the address. Text that
// inet_addr cannot read gives INADDR_NONE, passed on as it is: what bind or
// connect then report decides the step.
sockaddr_in MakeAddress(const std::string& address, int port) {
    sockaddr_in result{};
    result.sin_family = AF_INET;
    result.sin_port = htons(static_cast<std::uint16_t>(port & 0xFFFF));
    result.sin_addr.s_addr = ::inet_addr(address.c_str());
    return result;
}

}  // namespace

// At the first failure: the step, its text with the error number read right
// after the failed call, and whatever is already open stays open for Stop.
// A relay that is not Idle is stopped first, so no socket of an earlier
// START is left open.
StepResult Relay::Start(const RelayEndpoints& endpoints) {
    Stop();
    m_error.Set(std::string());

    m_localSocket = m_system.OpenUdpSocket();
    if (m_localSocket < 0) {
        const int error = errno;
        return FailedStep(m_error, Step::kCreateLocalSocket,
                          FormatText("Can't create socket for local port\r\nerr=%d.", error), error);
    }
    if (m_system.SetReuseAddress(m_localSocket) < 0) {
        const int error = errno;
        return FailedStep(m_error, Step::kReuseAddress,
                          FormatText("Can't set socket option 'REUSEADDR'\r\nerr=%d.", error), error);
    }
    if (m_system.Bind(m_localSocket, MakeAddress(endpoints.localAddress, endpoints.localPort)) < 0) {
        const int error = errno;
        return FailedStep(m_error, Step::kBindLocal, FormatText("Can't bind socket to local port\r\nerr=%d.", error),
                          error);
    }

    m_remoteSocket = m_system.OpenUdpSocket();
    if (m_remoteSocket < 0) {
        const int error = errno;
        return FailedStep(m_error, Step::kCreateRemoteSocket,
                          FormatText("Can't create socket for remote server\r\nerr=%d.", error), error);
    }
    const sockaddr_in remote = MakeAddress(endpoints.remoteAddress, endpoints.remotePort);
    if (m_system.Connect(m_remoteSocket, reinterpret_cast<const sockaddr*>(&remote), sizeof(remote)) < 0) {
        const int error = errno;
        return FailedStep(m_error, Step::kConnectRemote,
                          FormatText("Can't connect socket to remote server\r\nerr=%d.", error), error);
    }

    // The capture's single read happens only once the front end has seen a
    // datagram waiting; non-blocking, a wake-up without one cannot hold the
    // control thread. It cannot fail on the open socket just bound, and no
    // step was ever given to it.
    m_system.SetNonBlocking(m_localSocket);
    m_armed = true;
    return StepResult{};
}
