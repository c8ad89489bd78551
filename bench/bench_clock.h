// Clocks and loopback sockets the benchmark's parts share.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>

namespace lagwell {

namespace bench {

inline std::int64_t NowNs(clockid_t clock) {
    timespec now{};
    ::clock_gettime(clock, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}
inline std::int64_t MonotonicNs() { return NowNs(CLOCK_MONOTONIC); }
// The sink's kernel timestamps are on this clock, so the sender stamps with it.
inline std::int64_t RealtimeNs() { return NowNs(CLOCK_REALTIME); }

inline void SleepUntilNs(std::int64_t monotonicNs) {
    timespec until{static_cast<time_t>(monotonicNs / 1000000000LL), static_cast<long>(monotonicNs % 1000000000LL)};
    ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
}

inline sockaddr_in Loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

inline std::uint16_t PortOf(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

// A port on 127.0.0.1 that was free a moment ago.
inline std::uint16_t FreePort() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const sockaddr_in any = Loopback(0);
    ::bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof(any));
    const std::uint16_t port = PortOf(fd);
    ::close(fd);
    return port;
}

}  // namespace bench

}  // namespace lagwell
