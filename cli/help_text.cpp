#include "cli/help_text.h"

#include <cstddef>

#include "relay/impairments.h"

namespace lagwell {

namespace {

constexpr const char* kBeforeImpairments =
    "Usage: lagwell-cli [options]\n"
    "  or:  lagwell-cli --list [--json]\n"
    "  or:  lagwell-cli --plot RUN.jsonl OUT.svg\n"
    "\n"
    "Relays the UDP conversation of an SRT client and a remote SRT endpoint,\n"
    "holding every datagram for the delay and dropping the given number per\n"
    "1000 in Lagwell's fixed burst pattern, without a window. It runs the\n"
    "window's relay engine with the section's values, replaced by the values\n"
    "given below, starts it as START does and reports once a second.\n"
    "The client is learned from the first datagram that reaches the local port.\n"
    "\n"
    "Options:\n"
    "  --section NAME       settings section to load (default \"#1\"), the same\n"
    "                       sections as the window's command line\n"
    "  --local ADDR:PORT    local interface address and port (dotted IPv4, 0..65535)\n"
    "  --remote ADDR:PORT   remote endpoint address and port\n";

constexpr const char* kAfterImpairments =
    "  --drop-slots LIST    the slots of each cycle of 1000 datagrams that drop,\n"
    "                       in place of --drop's bursts: slots 0..999 and ranges\n"
    "                       a-b, comma-separated, like 0,5-9,500\n"
    "  --duration SECONDS   stop this long after START (default: run until\n"
    "                       SIGINT or SIGTERM)\n"
    "  --pool N             packets in the relay's pool, 100..100000 (default: the\n"
    "                       section's PoolPackets, or 1000). Every datagram waits\n"
    "                       in the pool for its delay: rate x delay of both ways\n"
    "                       together must fit, or the run stops with \"no free\n"
    "                       packets\" (1000 holds 1,000 datagrams/s for 1000 ms)\n"
    "  --json               one JSON object per report instead of the seven lines\n"
    "  --srt                after each text report, what SRT did: per direction\n"
    "                       the data and retransmissions, ACKs, NAKs and the\n"
    "                       losses they listed, the RTT the peers measure, and\n"
    "                       each datagram Lagwell dropped followed to its end\n"
    "                       (recovered, given up, pending) with recovery times\n"
    "  --save               write the section as the window does (at START and\n"
    "                       STOP); without it the saved set-ups are never changed\n"
    "  --control            read commands from standard input while the relay\n"
    "                       runs, one a line: delay MS, drop N, jitter MS, seed\n"
    "                       N, rate KBIT, queue MS, each as its flag takes it;\n"
    "                       drop-slots LIST (none: back to the drop count's\n"
    "                       bursts); reset (the statistics, as the window's\n"
    "                       button); stop (as SIGTERM). Each is answered by a\n"
    "                       line on standard error, \"control: drop 20\" or\n"
    "                       \"control: error: ...\" naming the fault; a line that\n"
    "                       is no command changes nothing. A drop change waits\n"
    "                       for the next cycle of 1000 datagrams\n"
    "  --schedule FILE      apply commands at set times: lines \"SECONDS COMMAND\"\n"
    "                       (seconds since the capture, never going back; \"#\"\n"
    "                       starts a comment) with the commands of --control,\n"
    "                       each told as a --control line is. The whole file\n"
    "                       (at most 1 MiB, lines of at most 4 KiB) is checked\n"
    "                       before START: a bad line is bad usage\n"
    "  --capture FILE.pcapng\n"
    "                       write a capture for Wireshark: every datagram as\n"
    "                       Lagwell read it and as it sent it, with the\n"
    "                       conversation's addresses and ports, its time to the\n"
    "                       microsecond and a comment on what Lagwell did\n"
    "                       (\"relayed after 50.012 ms\", \"dropped: drop map\",\n"
    "                       \"dropped: chosen slots\", \"dropped: queue\"). The\n"
    "                       file replaces the name whole at START (a link\n"
    "                       itself, never what it points to); a folder, a FIFO\n"
    "                       or a name no new file can take ends the program with\n"
    "                       status 73 before START. A line on standard error\n"
    "                       tells of a capture that stopped, and at the end of\n"
    "                       datagrams it had no room for\n"
    "  --capture-limit MB   the capture's size at most, 1..1000000 MB (default\n"
    "                       100): there it stops, and the relay runs on\n"
    "  --capture-snaplen N  the payload bytes kept of each datagram, 0..65507,\n"
    "                       or all (default 64: the SRT header, no media); the\n"
    "                       rest is only counted in the packet's length\n"
    "  --list               show the saved sections with their values and pool,\n"
    "                       as a table (a LINK column when a section shapes\n"
    "                       the link), or with --json one JSON object per line\n"
    "                       (section, local_address, local_port,\n"
    "                       remote_address, remote_port, delay, drop, jitter,\n"
    "                       seed, rate, queue, drop_slots, pool)\n"
    "  --plot RUN.jsonl     draw the traffic graph of a run's --json reports into\n"
    "                       the SVG file named next (\"-\": standard input and\n"
    "                       output): datagrams a second each way, the queues\n"
    "                       against the pool. The picture replaces the file\n"
    "                       whole (a link itself, never what it points to),\n"
    "                       never the run's own file\n"
    "  --help               show this help\n"
    "  --version            show the version\n"
    "\n"
    "Each direction has its own link: every value flag (--delay, --drop,\n"
    "--jitter, --seed, --rate, --queue, --drop-slots) takes one value for both\n"
    "ways, or two separated by a slash, client to remote first: --delay 80/20,\n"
    "--drop 10/0, --drop-slots 0-9/none (none: that way drops by --drop's\n"
    "bursts). The commands of --control and --schedule take the same form\n"
    "(\"delay 80/20\"). A seed change restarts that way's random draws from\n"
    "the new seed at once.\n"
    "\n"
    "Values not given come from the section. The settings live in\n"
    "$XDG_CONFIG_HOME/Marlpit-Works/lagwell.ini (~/.config when unset), shared\n"
    "with the window.\n"
    "\n"
    "Output: each report on standard output as it is made (the seven lines as\n"
    "the window shows them, and an eighth on the link when --jitter, --rate\n"
    "or --queue is set, followed by an empty line; or with --json one object\n"
    "per line: t (seconds since the client was captured), the values in force\n"
    "(drop, delay, jitter, seed, rate, queue, and drop_slots: the chosen slots\n"
    "or null; drop counts the chosen slots when there are), fifo\n"
    "{local_to_remote, remote_to_local, free}, last and total, each {l2r,\n"
    "r2l} of {rd_bytes, wr_bytes, rd_packs, wr_packs, queue_drops,\n"
    "queue_drop_bytes}, link (only when the two ways differ: {l2r, r2l} of\n"
    "each way's delay, drop, drop_slots, jitter, seed, rate, queue; the flat\n"
    "values are then the client to remote ones, and the text report adds an\n"
    "\"R->L link:\" line with the way back's), srt: null\n"
    "when the client's first datagram was no SRT handshake, else {l2r, r2l}\n"
    "of {data, retransmitted, handshake, keepalive, ack, nak, ackack,\n"
    "shutdown, dropreq, other, nak_lost, dropped, dropped_again,\n"
    "dropped_control, recovered, given_up, pending, recovery_ms {p50, p99,\n"
    "max} or null, rtt_ms or null}, totals since the capture, and changes,\n"
    "the commands applied since the previous report, each {t, command}; those\n"
    "a report has no room for are counted in changes_left_off). A last report\n"
    "follows the end of a run that captured a client. A report standard output\n"
    "cannot take at once (a reader that does not keep up) is dropped, never\n"
    "waited for; how many is told on standard error at the end. Every message\n"
    "box the window would show is one line on standard error: \"caption: text\",\n"
    "its line breaks folded to \" | \". The relay's debug lines (\"First\n"
    "WSARecvMsg ...\", \"WorkLoop(...) ...\", and at START \"SocketBuffers ...\",\n"
    "the socket buffers the kernel granted) go there too; a line standard\n"
    "error cannot take at once is dropped.\n"
    "\n"
    "Exit status: 0 after SIGINT, SIGTERM, --duration or a stop command (the\n"
    "run is ended with STOP); standard output closed: the run ends as STOP\n"
    "would, status 0 (as with | head -n 1); 2 START failed; 3 the client\n"
    "capture failed; 4 a relay error ended the run; 64 bad usage (nothing\n"
    "opened), --plot onto the run's own file and a bad line of the --schedule\n"
    "file among it; 65 a line of the run's file is not a report (a figure no\n"
    "run writes, a line longer than 64 KiB), 66 the run's file (or, for --list,\n"
    "the settings file; for --schedule, its file) cannot be read, 70 --plot ran\n"
    "out of memory, 73 the picture (or the --capture file) cannot be written.\n"
    "\n"
    "Ports: the local port is bound exclusively; a port another program (or\n"
    "another lagwell-cli) holds fails START at step 14 with err=98. A port\n"
    "outside 0..65535 or an address that is no dotted IPv4 address, stored in\n"
    "the section, fails START at its step (14 local, 22 remote) with err=22.\n"
    "\n"
    "Example (an SRT caller sends to 127.0.0.1:9000, the listener waits on\n"
    "127.0.0.1:9001):\n"
    "  lagwell-cli --local 127.0.0.1:9000 --remote 127.0.0.1:9001 --delay 50 --drop 10\n";

// The column where an option's text starts, and the text of its lines.
constexpr std::size_t kTextColumn = 23;

// One impairment's lines, from its row: the flag and its value, then the
// row's text, each further line indented to the text's column.
std::string ImpairmentLines(const ImpairmentRow& row) {
    std::string lines = std::string("  --") + row.flag + " " + row.valueName;
    lines.append(kTextColumn - lines.size(), ' ');
    const std::string help = row.help;
    for (std::size_t start = 0; start < help.size();) {
        const std::size_t end = help.find('\n', start);
        if (start > 0) lines.append(kTextColumn, ' ');
        lines += help.substr(start, end - start + 1);
        start = end + 1;
    }
    return lines;
}

}  // namespace

std::string HelpText() {
    std::string text = kBeforeImpairments;
    for (const ImpairmentRow& row : kImpairmentRows) text += ImpairmentLines(row);
    return text + kAfterImpairments;
}

}  // namespace lagwell
