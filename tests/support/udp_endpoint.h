// A UDP endpoint on 127.0.0.1 for the tests: the SRT client, the remote
// endpoint, a stranger. Blocking, on a port of the system's choice; every
// wait is bounded. No Qt, so the seam and relay tests can use it too.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace lagwell {

namespace testsupport {

inline sockaddr_in Loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// The port a socket is bound to.
inline std::uint16_t PortOf(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

using Bytes = std::vector<std::uint8_t>;

inline Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A datagram of the given size whose bytes depend on seed and position.
inline Bytes Payload(size_t size, unsigned seed) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 131 + seed * 7 + 3) & 0xFF);
    return bytes;
}

// A datagram carrying a 32-bit number (a sequence number or a tick) first.
inline Bytes Numbered(std::uint32_t number, size_t size = 8) {
    Bytes bytes(size, 0x5A);
    for (int i = 0; i < 4; ++i) bytes[static_cast<size_t>(i)] = static_cast<std::uint8_t>(number >> (8 * i));
    return bytes;
}
inline std::uint32_t NumberOf(const Bytes& bytes) {
    std::uint32_t number = 0;
    for (int i = 0; i < 4 && i < static_cast<int>(bytes.size()); ++i)
        number |= static_cast<std::uint32_t>(bytes[static_cast<size_t>(i)]) << (8 * i);
    return number;
}

class UdpEndpoint {
public:
    UdpEndpoint() {
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const sockaddr_in address = Loopback(0);
        EXPECT_EQ(::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    }
    ~UdpEndpoint() {
        StopEcho();
        Close();
    }
    UdpEndpoint(const UdpEndpoint&) = delete;
    UdpEndpoint& operator=(const UdpEndpoint&) = delete;

    // A port on 127.0.0.1 that was free a moment ago.
    static std::uint16_t FreePort() { return UdpEndpoint().Port(); }

    int Fd() const { return m_fd; }
    std::uint16_t Port() const { return PortOf(m_fd); }

    void ConnectTo(std::uint16_t port) {
        const sockaddr_in address = Loopback(port);
        EXPECT_EQ(::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    }
    // Gives the socket away (to a relay or worker, which closes it).
    int Release() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void Close() {
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }

    void Send(const Bytes& bytes) const {
        EXPECT_EQ(::send(m_fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    }
    void SendTo(std::uint16_t port, const Bytes& bytes) const {
        const sockaddr_in address = Loopback(port);
        EXPECT_EQ(
            ::sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&address), sizeof(address)),
            static_cast<ssize_t>(bytes.size()));
    }
    void SendTo(std::uint16_t port, const std::string& text) const { SendTo(port, ToBytes(text)); }

    // The next datagram, or false when none came within timeoutMs.
    bool Receive(Bytes& bytes, int timeoutMs = 2000) const {
        pollfd pfd{m_fd, POLLIN, 0};
        if (::poll(&pfd, 1, timeoutMs) <= 0) return false;
        bytes.resize(2048);
        const ssize_t n = ::recv(m_fd, bytes.data(), bytes.size(), 0);
        if (n < 0) return false;
        bytes.resize(static_cast<size_t>(n));
        return true;
    }
    bool Receive(std::string& text, int timeoutMs = 2000) const {
        Bytes bytes;
        if (!Receive(bytes, timeoutMs)) return false;
        text.assign(bytes.begin(), bytes.end());
        return true;
    }
    bool HasDatagram() const {
        pollfd pfd{m_fd, POLLIN, 0};
        return ::poll(&pfd, 1, 0) > 0;
    }

    // Answers every datagram with itself, on a thread of its own, until
    // StopEcho or destruction.
    void StartEcho() {
        m_echoing.store(true);
        m_echo = std::thread([this] {
            Bytes buffer(2048);
            while (m_echoing.load()) {
                pollfd pfd{m_fd, POLLIN, 0};
                if (::poll(&pfd, 1, 20) <= 0) continue;
                sockaddr_in from{};
                socklen_t length = sizeof(from);
                const ssize_t n =
                    ::recvfrom(m_fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
                if (n >= 0)
                    ::sendto(m_fd, buffer.data(), static_cast<size_t>(n), 0, reinterpret_cast<sockaddr*>(&from),
                             length);
            }
        });
    }
    void StopEcho() {
        m_echoing.store(false);
        if (m_echo.joinable()) m_echo.join();
    }

private:
    int m_fd = -1;
    std::atomic<bool> m_echoing{false};
    std::thread m_echo;
};

}  // namespace testsupport

}  // namespace lagwell
