// A plain UDP socket on 127.0.0.1 for tests: a client or an echo endpoint.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/winsock.h"

// Binds a UDP socket to a loopback port that the system picks, which Port reads back, and sends
// and receives datagrams on it. The socket lives from the constructor to the destructor. A test
// either calls Receive itself or lets StartEcho's thread answer; both read the same socket, so
// doing both at once would split the datagrams between them.
class UdpPeer {
public:
    UdpPeer() {
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = Loopback(0);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    ~UdpPeer() {
        // The echo thread polls m_fd, so it is joined before the descriptor is closed.
        StopEcho();
        ::close(m_fd);
    }
    UdpPeer(const UdpPeer&) = delete;
    UdpPeer& operator=(const UdpPeer&) = delete;

    static sockaddr_in Loopback(int port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return a;
    }

    // A port that was free a moment ago.
    static int FreePort() {
        UdpPeer probe;
        return probe.Port();
    }

    int Port() const {
        sockaddr_in a{};
        socklen_t len = sizeof a;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
        return ntohs(a.sin_port);
    }

    void SendTo(int port, const std::string& payload) {
        sockaddr_in a = Loopback(port);
        ::sendto(m_fd, payload.data(), payload.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }

    // The next datagram within timeoutMs, or nothing.
    bool Receive(std::string& payload, int timeoutMs) {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) return false;
        char buf[2048];
        // An empty datagram gives n == 0 and counts as received with an empty payload.
        const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
        if (n < 0) return false;
        payload.assign(buf, static_cast<size_t>(n));
        return true;
    }

    // Sends every datagram back to its sender, on a thread of its own.
    void StartEcho() {
        // Set before the thread starts, or its loop could see false and end at once.
        m_echoing = true;
        m_echo = std::thread([this] {
            while (m_echoing) {
                pollfd p{m_fd, POLLIN, 0};
                // The 20 ms limit brings a silent socket's loop back to m_echoing, so that
                // StopEcho's join can return.
                if (::poll(&p, 1, 20) <= 0) continue;
                char buf[2048];
                sockaddr_in from{};
                socklen_t len = sizeof from;
                const ssize_t n = ::recvfrom(m_fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
                if (n >= 0) ::sendto(m_fd, buf, static_cast<size_t>(n), 0, reinterpret_cast<sockaddr*>(&from), len);
            }
        });
    }
    void StopEcho() {
        m_echoing = false;
        if (m_echo.joinable()) m_echo.join();
    }

private:
    int m_fd;
    std::atomic<bool> m_echoing{false};
    std::thread m_echo;
};
