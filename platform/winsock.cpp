/*
 * Carries Winsock-style calls out on POSIX descriptors and leaves failures in errno, where
 * WSAGetLastError picks them up. Both ways of reading, ws::recv and the WSARecvMsg pointer
 * obtained through WSAIoctl, end in ReceiveDatagram, so they treat interruptions and oversized
 * datagrams alike. Closing a socket first calls the hook that ends its read notification.
 */
#include "platform/winsock.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "platform/async_select_hook.h"

// While this is null, closesocket has nobody to tell and just closes.
void (*g_pfnEndReadNotification)(SOCKET s) = nullptr;

// Our own identifier for the one extension function this layer hands out.
const GUID WSAID_WSARECVMSG = {0x4c61e7d2, 0x93b5, 0x4f0a, {0x8e, 0x16, 0x57, 0xc2, 0x0b, 0xd9, 0x3a, 0x64}};

namespace {

// One datagram through recvmsg. A datagram longer than the buffers is
// consumed by the call either way; Windows refuses it with WSAEMSGSIZE instead
// of handing over its beginning, and so do we.
ssize_t ReceiveDatagram(SOCKET s, msghdr* header, int flags) {
    ssize_t n;
    do {
        n = ::recvmsg(s, header, flags);
    } while (n < 0 && errno == EINTR);
    // With 1000 bytes of buffer and a 1500-byte datagram, recvmsg returns 1000 and sets MSG_TRUNC;
    // the caller gets -1 and EMSGSIZE instead.
    if (n >= 0 && (header->msg_flags & MSG_TRUNC) != 0) {
        errno = EMSGSIZE;
        return -1;
    }
    return n;
}

// Completes before it returns; the overlapped arguments are ignored. On failure the WSAMSG keeps
// the values the caller put in.
int WSARecvMsg(SOCKET s, WSAMSG* msg, DWORD* bytesReceived, void* /*overlapped*/, void* /*completionRoutine*/) {
    if (msg == nullptr || (msg->lpBuffers == nullptr && msg->dwBufferCount != 0) ||
        (msg->name != nullptr && msg->namelen < 0)) {
        errno = EINVAL;
        return SOCKET_ERROR;
    }
    std::vector<iovec> buffers(msg->dwBufferCount);
    for (unsigned long i = 0; i < msg->dwBufferCount; ++i) {
        buffers[i].iov_base = msg->lpBuffers[i].buf;
        buffers[i].iov_len = msg->lpBuffers[i].len;
    }
    msghdr header{};
    header.msg_name = msg->name;
    // The length goes in as the room at name and comes back as the address length, so a caller
    // reusing the WSAMSG must set namelen again before the next read.
    header.msg_namelen = msg->name != nullptr ? static_cast<socklen_t>(msg->namelen) : 0;
    header.msg_iov = buffers.data();
    header.msg_iovlen = buffers.size();
    // Without a control buffer msg_control stays null, and Control.len is reported as 0 below.
    if (msg->Control.buf != nullptr && msg->Control.len > 0) {
        header.msg_control = msg->Control.buf;
        header.msg_controllen = msg->Control.len;
    }
    const ssize_t n = ReceiveDatagram(s, &header, 0);
    if (n < 0) {
        return SOCKET_ERROR;
    }
    if (msg->name != nullptr) {
        msg->namelen = static_cast<int>(header.msg_namelen);
    }
    msg->Control.len = header.msg_control != nullptr ? header.msg_controllen : 0;
    msg->dwFlags = static_cast<unsigned long>(header.msg_flags);
    if (bytesReceived != nullptr) {
        *bytesReceived = static_cast<DWORD>(n);
    }
    return 0;
}

bool IsOpen(SOCKET s) { return s >= 0 && ::fcntl(s, F_GETFD) != -1; }

}  // namespace

// EMSGSIZE and EWOULDBLOCK are not in the list: they concern one read, not the connection.
bool IsConnectionLostError(int err) {
    return err == ECONNRESET || err == ECONNREFUSED || err == ENOTCONN || err == ETIMEDOUT;
}

int WSAStartup(WORD /*versionRequested*/) { return 0; }

int WSACleanup() { return 0; }

// Read it right after the failed call, before another library call can overwrite errno.
int WSAGetLastError() { return errno; }

SOCKET WSASocketW(int af, int type, int protocol) {
    const int s = ::socket(af, type | SOCK_CLOEXEC, protocol);
    return s < 0 ? INVALID_SOCKET : s;
}

int closesocket(SOCKET s) {
    // The read watcher must go before the number can be reused by a new
    // socket, or it would watch that one.
    if (g_pfnEndReadNotification != nullptr) {
        g_pfnEndReadNotification(s);
    }
    // Not retried on EINTR: Linux has released the number by then, and a second close could hit a
    // descriptor another thread has just opened.
    return ::close(s) == 0 ? 0 : SOCKET_ERROR;
}

int WSAIoctl(SOCKET s, DWORD code, const void* in, DWORD inLen, void* out, DWORD outLen, DWORD* bytesReturned,
             void* /*overlapped*/, void* /*completionRoutine*/) {
    if (!IsOpen(s)) {
        errno = EBADF;
        return SOCKET_ERROR;
    }
    const LPFN_WSARECVMSG function = &WSARecvMsg;
    // The order matters: in and inLen are checked before memcmp reads a whole GUID from it.
    if (code != SIO_GET_EXTENSION_FUNCTION_POINTER || in == nullptr || inLen < sizeof(GUID) ||
        std::memcmp(in, &WSAID_WSARECVMSG, sizeof(GUID)) != 0 || out == nullptr || outLen < sizeof(function)) {
        errno = EINVAL;
        return SOCKET_ERROR;
    }
    std::memcpy(out, &function, sizeof(function));
    if (bytesReturned != nullptr) {
        *bytesReturned = sizeof(function);
    }
    return 0;
}

namespace ws {

int select_readable(SOCKET s) {
    // poll skips negative descriptors and would report nothing waiting, so the failure has to be
    // raised here.
    if (s < 0) {
        errno = EBADF;
        return SOCKET_ERROR;
    }
    pollfd watched{s, POLLIN, 0};
    int n;
    do {
        n = ::poll(&watched, 1, 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        return SOCKET_ERROR;
    }
    // poll reports a closed descriptor in revents, not through its return value.
    if ((watched.revents & POLLNVAL) != 0) {
        errno = EBADF;
        return SOCKET_ERROR;
    }
    // A pending error or a hang-up also makes the next recv return at once.
    return (watched.revents & (POLLIN | POLLERR | POLLHUP)) != 0 ? 1 : 0;
}

int recv(SOCKET s, char* buf, int len, int flags) {
    // Cast to size_t, a length of -1 would become the largest possible size.
    if (len < 0) {
        errno = EINVAL;
        return SOCKET_ERROR;
    }
    iovec buffer{buf, static_cast<size_t>(len)};
    msghdr header{};
    header.msg_iov = &buffer;
    header.msg_iovlen = 1;
    const ssize_t n = ReceiveDatagram(s, &header, flags);
    return n < 0 ? SOCKET_ERROR : static_cast<int>(n);
}

int send(SOCKET s, const char* buf, int len, int flags) {
    if (len < 0) {
        errno = EINVAL;
        return SOCKET_ERROR;
    }
    ssize_t n;
    do {
        // On a broken connection MSG_NOSIGNAL leaves just the EPIPE error, with no signal to end
        // the process.
        n = ::send(s, buf, static_cast<size_t>(len), flags | MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n < 0 ? SOCKET_ERROR : static_cast<int>(n);
}

}  // namespace ws
