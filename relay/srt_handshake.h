// The latency an SRT conversation agrees in its handshake: the TSBPD delays
// of the HSREQ or HSRSP extension of a version 5 handshake (draft "The SRT
// Protocol", handshake extension message):
//
//    0                   1                   2                   3
//    0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1
//   +-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+
//   |   Extension Type (1, 2)       |   Extension Length (words)    |
//   +-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+
//   |                          SRT Version                          |
//   |                  SRT Flags (TSBPDSND 1, TSBPDRCV 2, ...)      |
//   |    Receiver TSBPD Delay (ms)  |    Sender TSBPD Delay (ms)    |
//   +-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+
//
// Extensions follow the 48-byte handshake CIF one after another; each is
// read only when it lies whole inside the datagram. An older handshake
// (version 4) agrees its latency in later control packets, not read here.
#pragma once

#include <optional>

#include "relay/srt_header.h"

namespace lagwell {

struct SrtHandshakeDelays {
    // HSRSP: the responder's answer, the latencies in force; HSREQ: the
    // initiator's proposal.
    bool response = false;
    // The latency of the data the handshake's sender receives (its flag
    // TSBPDRCV set), and of the data it sends (TSBPDSND), in ms.
    std::optional<int> receiverMs;
    std::optional<int> senderMs;

    bool operator==(const SrtHandshakeDelays&) const = default;
};

// The delays of a handshake with an HSREQ or HSRSP extension; none for any
// other packet.
std::optional<SrtHandshakeDelays> ReadHandshakeDelays(const SrtHeader& header);

}  // namespace lagwell
