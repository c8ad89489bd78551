// Shared pieces of the relay tests: UDP endpoints on 127.0.0.1 standing in
// for the SRT client and the remote endpoint, and a fixture owning a live
// (modeless, offscreen) dialog whose message boxes are recorded and answered.
// Everything runs on the test's thread, which is the window thread; only the
// relay's own workers run elsewhere.
#pragma once

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/LagwellDlg.h"
#include "platform/app.h"
#include "platform/message_box.h"
#include "platform/message_pump.h"
#include "platform/system.h"
#include "res/lagwell_resources.h"

namespace relaytest {

inline sockaddr_in Loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A blocking UDP socket bound to 127.0.0.1 on a port of the system's choice.
class UdpEndpoint {
public:
    UdpEndpoint() {
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const sockaddr_in address = Loopback(0);
        EXPECT_EQ(::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    }
    ~UdpEndpoint() { Close(); }
    UdpEndpoint(const UdpEndpoint&) = delete;
    UdpEndpoint& operator=(const UdpEndpoint&) = delete;

    int Fd() const { return m_fd; }
    std::uint16_t Port() const;
    void ConnectTo(std::uint16_t port) {
        const sockaddr_in address = Loopback(port);
        EXPECT_EQ(::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    }
    // Gives the socket away (to the relay, which closes it).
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

    void Send(const std::vector<std::uint8_t>& bytes) const {
        EXPECT_EQ(::send(m_fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    }
    void SendTo(std::uint16_t port, const std::vector<std::uint8_t>& bytes) const {
        const sockaddr_in address = Loopback(port);
        EXPECT_EQ(::sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&address),
                           sizeof(address)),
                  static_cast<ssize_t>(bytes.size()));
    }
    // The next datagram, or false when none came within timeoutMs.
    bool Receive(std::vector<std::uint8_t>& bytes, int timeoutMs = 2000) const {
        pollfd pfd{m_fd, POLLIN, 0};
        if (::poll(&pfd, 1, timeoutMs) <= 0) {
            return false;
        }
        bytes.resize(2048);
        const ssize_t n = ::recv(m_fd, bytes.data(), bytes.size(), 0);
        if (n < 0) {
            return false;
        }
        bytes.resize(static_cast<size_t>(n));
        return true;
    }
    bool HasDatagram() const {
        pollfd pfd{m_fd, POLLIN, 0};
        return ::poll(&pfd, 1, 0) > 0;
    }

private:
    int m_fd = -1;
};

// The port a socket is bound to.
inline std::uint16_t PortOf(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

inline std::uint16_t UdpEndpoint::Port() const { return PortOf(m_fd); }

// A port on 127.0.0.1 that was free a moment ago.
inline std::uint16_t FreePort() { return UdpEndpoint().Port(); }

// A datagram of the given size whose bytes depend on seed and position.
inline std::vector<std::uint8_t> Payload(size_t size, unsigned seed) {
    std::vector<std::uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>((i * 131 + seed * 7 + 3) & 0xFF);
    }
    return bytes;
}

// A datagram carrying a 32-bit number (sequence number or tick) first.
inline std::vector<std::uint8_t> Numbered(std::uint32_t number, size_t size = 8) {
    std::vector<std::uint8_t> bytes(size, 0x5A);
    for (int i = 0; i < 4; ++i) {
        bytes[static_cast<size_t>(i)] = static_cast<std::uint8_t>(number >> (8 * i));
    }
    return bytes;
}
inline std::uint32_t NumberOf(const std::vector<std::uint8_t>& bytes) {
    std::uint32_t number = 0;
    for (int i = 0; i < 4 && i < static_cast<int>(bytes.size()); ++i) {
        number |= static_cast<std::uint32_t>(bytes[static_cast<size_t>(i)]) << (8 * i);
    }
    return number;
}

inline CWinApp& TestApp() {
    static CWinApp app(L"lagwell-test");
    return app;
}

class RelayDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        RegisterLagwellResources();
        m_savedTickOffset = GetTickCountOffset();
        SetMessageBoxHandler([this](const MessageBoxRecord& box) {
            boxes.push_back(box);
            return IDOK;
        });
        dlg = std::make_unique<CLagwellDlg>(CString(L"relay-test"));
        ASSERT_TRUE(dlg->Create());
    }

    void TearDown() override {
        if (dlg->GetSafeHwnd() != nullptr) {
            dlg->DestroyWindow();
        }
        dlg.reset();
        SetMessageBoxHandler({});
        SetTickCountOffset(m_savedTickOffset);
    }

    size_t FreeCount() {
        std::lock_guard<std::mutex> lock(dlg->m_mutexLists);
        return dlg->m_listFree.size();
    }
    size_t QueuedCount(bool localToRemote) {
        std::lock_guard<std::mutex> lock(dlg->m_mutexLists);
        return (localToRemote ? dlg->m_listLocalToRemote : dlg->m_listRemoteToLocal).size();
    }

    // Handles window messages until done() or timeoutMs.
    bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 5000) {
        return PumpMessagesUntil(done, timeoutMs);
    }
    bool PumpUntilBox(size_t count, DWORD timeoutMs = 5000) {
        return PumpUntil([&] { return boxes.size() >= count; }, timeoutMs);
    }

    std::unique_ptr<CLagwellDlg> dlg;
    std::vector<MessageBoxRecord> boxes;

private:
    DWORD m_savedTickOffset = 0;
};

// The two workers on sockets the test made: client <-> m_sockLocal and
// m_sockRemote <-> peer, all connected on 127.0.0.1, started as the capture
// starts them (the dialog's own thread members, so StopRelay joins them).
class WorkerTest : public RelayDialogTest {
protected:
    void SetUp() override {
        RelayDialogTest::SetUp();
        UdpEndpoint local;
        UdpEndpoint remote;
        client.ConnectTo(local.Port());
        local.ConnectTo(client.Port());
        peer.ConnectTo(remote.Port());
        remote.ConnectTo(peer.Port());
        dlg->m_sockLocal = local.Release();
        dlg->m_sockRemote = remote.Release();
        // As WSAAsyncSelect leaves the local socket, and the remote one alike.
        for (int fd : {dlg->m_sockLocal, dlg->m_sockRemote}) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        }
    }

    void StartWorkers() {
        dlg->m_bRunning.store(true);
        dlg->m_threadLocal = std::thread(&CLagwellDlg::WorkLoop, dlg.get(), true);
        dlg->m_threadRemote = std::thread(&CLagwellDlg::WorkLoop, dlg.get(), false);
    }

    UdpEndpoint client;
    UdpEndpoint peer;
};

}  // namespace relaytest
