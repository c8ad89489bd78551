#include "relay/srt_handshake.h"

namespace lagwell {

namespace {

constexpr int kHandshakeVersion5 = 5;
constexpr std::uint32_t kExtensionHsReq = 1;
constexpr std::uint32_t kExtensionHsRsp = 2;
constexpr int kExtensionLatencyWords = 3;  // version, flags, delays
constexpr std::uint32_t kFlagTsbpdSend = 1;
constexpr std::uint32_t kFlagTsbpdReceive = 2;

}  // namespace

std::optional<SrtHandshakeDelays> ReadHandshakeDelays(const SrtHeader& header) {
    if (header.kind != SrtKind::kControl || header.type != SrtControlType::kHandshake) return std::nullopt;
    if (header.cifLength < kSrtHandshakeCifSize || SrtWordAt(header.cif) != kHandshakeVersion5) return std::nullopt;
    int at = kSrtHandshakeCifSize;
    while (at + 4 <= header.cifLength) {
        const std::uint32_t word = SrtWordAt(header.cif + at);
        const std::uint32_t type = word >> 16;
        const int contentBytes = static_cast<int>(word & 0xFFFF) * 4;
        const std::uint8_t* const content = header.cif + at + 4;
        if (contentBytes > header.cifLength - at - 4) return std::nullopt;
        if ((type == kExtensionHsReq || type == kExtensionHsRsp) && contentBytes >= 4 * kExtensionLatencyWords) {
            const std::uint32_t flags = SrtWordAt(content + 4);
            const std::uint32_t delays = SrtWordAt(content + 8);
            SrtHandshakeDelays found;
            found.response = type == kExtensionHsRsp;
            if (flags & kFlagTsbpdReceive) found.receiverMs = static_cast<int>(delays >> 16);
            if (flags & kFlagTsbpdSend) found.senderMs = static_cast<int>(delays & 0xFFFF);
            return found;
        }
        at += 4 + contentBytes;
    }
    return std::nullopt;
}

}  // namespace lagwell
