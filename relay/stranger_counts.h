// Datagrams from other senders than the conversation's, read after the
// capture on each side and never relayed. Once the capture has connected
// the local socket, the kernel itself keeps other senders out, so what is
// counted here reached the socket before that (a second caller's handshake,
// say); the remote socket is connected from the start.
//
// Threads. Each side's worker adds to its own count and tells the first one
// in a debug line (the flag is exchanged, so once); the control thread
// loads, and zeroes at each capture.
#pragma once

#include <atomic>
#include <cstdint>

namespace lagwell {

struct StrangerSide {
    std::atomic<std::int64_t> count{0};
    std::atomic<bool> told{false};
};

struct StrangerCounts {
    StrangerSide client;  // on the local socket, the client's side (read as L->R)
    StrangerSide remote;  // on the remote socket (read as R->L)

    void Zero() {
        for (StrangerSide* side : {&client, &remote}) {
            side->count.store(0);
            side->told.store(false);
        }
    }
};

}  // namespace lagwell
