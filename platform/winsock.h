// The Winsock-shaped socket calls the relay makes, on POSIX sockets.
//
// The Berkeley calls whose behaviour is the same on both systems (bind,
// connect, setsockopt, shutdown, inet_addr, htons, sockaddr_in, AF_INET ...)
// are used as they stand, from the system headers included here. Calls whose
// Windows behaviour differs, or that exist only in Winsock, are ours:
//   - ws::recv refuses a datagram longer than the buffer with EMSGSIZE
//     instead of delivering it cut short;
//   - ws::send never raises SIGPIPE;
//   - ws::select_readable polls one socket without waiting and without the
//     FD_SETSIZE limit; a pending socket error counts as readable, so the next
//     ws::recv reports it;
//   - WSARecvMsg is the read that also reports the sender's address.
// Errors are reported through WSAGetLastError(), the errno of the calling
// thread. Every call may be made from any thread; a socket is used by one
// thread at a time.
#pragma once

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>

#include "platform/win_types.h"

using SOCKET = int;
constexpr SOCKET INVALID_SOCKET = -1;
constexpr int SOCKET_ERROR = -1;
constexpr int SD_BOTH = SHUT_RDWR;

// Socket error codes. Linux reports a closed peer port on a connected UDP
// socket as ECONNREFUSED; it belongs with the errors that end a connection.
constexpr int WSAECONNRESET = ECONNRESET;
constexpr int WSAECONNREFUSED = ECONNREFUSED;
constexpr int WSAENOTCONN = ENOTCONN;
constexpr int WSAETIMEDOUT = ETIMEDOUT;
constexpr int WSAEMSGSIZE = EMSGSIZE;
constexpr int WSAEWOULDBLOCK = EWOULDBLOCK;

// True for the errors after which a connected socket will not deliver again:
// reset, refused (closed peer port), not connected, timed out.
bool IsConnectionLostError(int err);

int WSAStartup(WORD versionRequested);  // nothing to start on Linux: 0
int WSACleanup();                       // 0
int WSAGetLastError();

// A new socket, close-on-exec; INVALID_SOCKET on failure.
SOCKET WSASocketW(int af, int type, int protocol);
int closesocket(SOCKET s);

struct WSABUF {
    unsigned long len;
    char* buf;
};
struct WSAMSG {
    sockaddr* name;  // filled with the sender's address
    int namelen;     // in: size of name; out: length of the address
    WSABUF* lpBuffers;
    unsigned long dwBufferCount;
    WSABUF Control;
    unsigned long dwFlags;
};
// Reads one datagram into the buffers; 0 on success with its size in
// *bytesReceived, SOCKET_ERROR on failure. A datagram longer than the buffers
// is refused with EMSGSIZE (and is gone), never delivered cut short.
using LPFN_WSARECVMSG = int (*)(SOCKET s, WSAMSG* msg, DWORD* bytesReceived, void* overlapped,
                                void* completionRoutine);

struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
extern const GUID WSAID_WSARECVMSG;
constexpr DWORD SIO_GET_EXTENSION_FUNCTION_POINTER = 0xC8000006;

// Only SIO_GET_EXTENSION_FUNCTION_POINTER with WSAID_WSARECVMSG is known:
// it writes the layer's WSARecvMsg into out (outLen must hold a pointer).
// Anything else fails with EINVAL. The socket must be open.
int WSAIoctl(SOCKET s, DWORD code, const void* in, DWORD inLen, void* out, DWORD outLen, DWORD* bytesReturned,
             void* overlapped, void* completionRoutine);

// Event bits of WSAAsyncSelect.
constexpr long FD_READ = 0x01;

// Window-thread only. With FD_READ: makes the socket non-blocking and, when a
// datagram waits, posts message to the window with wParam = the socket and
// lParam = FD_READ (error 0), once per arming. With mask 0 (or message 0):
// ends it for good, and messages of this arming not yet handled are dropped.
// The socket stays non-blocking. Closing the socket also ends it.
int WSAAsyncSelect(SOCKET s, HWND window, UINT message, long events);

namespace ws {

// 1 when a datagram (or a pending socket error) can be read at once, 0 when
// not, SOCKET_ERROR on failure. Never waits.
int select_readable(SOCKET s);

// Reads one datagram of at most len bytes; the byte count, 0 for an empty
// datagram, SOCKET_ERROR on failure (EMSGSIZE for a longer datagram, which is
// then gone).
int recv(SOCKET s, char* buf, int len, int flags);

// Sends len bytes; the count sent or SOCKET_ERROR. Never raises SIGPIPE.
int send(SOCKET s, const char* buf, int len, int flags);

}  // namespace ws
