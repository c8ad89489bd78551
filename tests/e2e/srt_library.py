"""A paced SRT caller made with the SRT library itself (the libsrt that
srt-live-transmit runs on), for a figure srt-live-transmit does not print:
how many loss reports (NAKs) the sender received. The library does the
protocol; this only connects, sends and reads the library's statistics."""
import ctypes
import socket
import struct

LIBRARY = "libsrt-gnutls.so.1.5"  # from srt-tools' dependency libsrt1.5-gnutls
SRTO_LATENCY = 23
# struct CBytePerfMon (srt.h) opens with msTimeStamp, pktSentTotal and
# pktRecvTotal (64 bits each), then pktSndLossTotal, pktRcvLossTotal,
# pktRetransTotal, pktSentACKTotal, pktRecvACKTotal, pktSentNAKTotal and
# pktRecvNAKTotal (an int each).
RECV_NAK_OFFSET = 3 * 8 + 6 * 4
STATS_ROOM = 4096  # more than the whole struct


class LibrarySender:
    """A caller connected to 127.0.0.1:port with the latency given; write()
    sends one live message, as srt-live-transmit does with each chunk."""

    def __init__(self, port, latency):
        self.lib = ctypes.CDLL(LIBRARY)
        self.lib.srt_startup()
        self.sock = self.lib.srt_create_socket()
        value = ctypes.c_int(latency)
        self.lib.srt_setsockflag(self.sock, SRTO_LATENCY, ctypes.byref(value), ctypes.sizeof(value))
        address = struct.pack("=H", socket.AF_INET) + struct.pack("!H", port) + socket.inet_aton("127.0.0.1")
        address += bytes(8)
        if self.lib.srt_connect(self.sock, address, len(address)) != 0:
            self.close()
            raise ConnectionError(f"SRT connect to 127.0.0.1:{port} failed")

    def write(self, piece):
        self.lib.srt_send(self.sock, piece, len(piece))

    def flush(self):
        pass

    def received_naks(self):
        stats = ctypes.create_string_buffer(STATS_ROOM)
        self.lib.srt_bstats(self.sock, stats, 0)
        return struct.unpack_from("=i", stats.raw, RECV_NAK_OFFSET)[0]

    def close(self):
        if self.sock is not None:
            self.lib.srt_close(self.sock)
            self.lib.srt_cleanup()
            self.sock = None
