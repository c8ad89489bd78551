#include "cli/help_text.h"

#include <cstddef>

#include "relay/impairments.h"
#include "relay/text_rows.h"

namespace lagwell {

namespace {

// The adjacent literals become one string, so each line needs its own \n; leave one out and two
// lines run together. Option text starts after 23 characters: "  --section NAME" is 16 long and is
// followed by 7 spaces. The same width is set in kTextColumn for the generated entries, so the two
// must change together. The last line is an option, not a blank line, because the impairment
// entries continue the same list.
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
    "  --until-shutdown     end the run when either SRT peer ends its stream (an\n"
    "                       SRT shutdown), as STOP does, once the datagrams held\n"
    "                       are delivered: the last report, the save with --save,\n"
    "                       status 0. A peer gone after its shutdown (a lost\n"
    "                       connection, no more data) is no relay error then\n"
    "  --save               write the section as the window does (at START and\n"
    "                       STOP); without it the saved set-ups are never changed\n"
    "  --control            read commands from standard input while the relay\n"
    "                       runs, one a line: delay MS, drop N, jitter MS, seed\n"
    "                       N, rate KBIT, queue MS, loss PCT, reorder PCT,\n"
    "                       reorder-ms MS, duplicate PCT, corrupt PCT,\n"
    "                       loss-gemodel P,R[,1-H[,1-K]] (none: off),\n"
    "                       jitter-dist NAME, each as its flag takes it;\n"
    "                       drop-slots LIST (none: back to the drop count's\n"
    "                       bursts); outage MS (every datagram dropped for\n"
    "                       MS from now, 0..600000; not stored); reset (the\n"
    "                       statistics, as the window's button); stop (as\n"
    "                       SIGTERM). Each is answered by a line on standard\n"
    "                       error, \"control: drop 20\" or \"control: error:\n"
    "                       ...\" naming the fault; a line that is no command\n"
    "                       changes nothing. A drop change waits for the next\n"
    "                       cycle of 1000 datagrams; the others, an outage\n"
    "                       too, apply from the next datagram. A stop before\n"
    "                       the client's capture ends the run at once, status\n"
    "                       0, with a last report of nothing captured (t 0,\n"
    "                       every figure 0). Input that is only junk (1 MiB\n"
    "                       without a command, or 100 lines in a row that are\n"
    "                       none) is read no more, told in one line\n"
    "  --schedule FILE      apply commands at set times: lines \"SECONDS COMMAND\"\n"
    "                       (seconds since the capture, never going back; \"#\"\n"
    "                       starts a comment) with the commands of --control,\n"
    "                       each told as a --control line is. The whole file\n"
    "                       (at most 1 MiB, lines of at most 4 KiB) is checked\n"
    "                       before START: a bad line is bad usage; only a\n"
    "                       regular file is read (a FIFO or a device is refused\n"
    "                       at once). A step at 0 s is in force for the first\n"
    "                       datagram: \"0 stop\" ends the run before it is\n"
    "                       relayed, as a stop on --control before the capture\n"
    "                       does. Many steps at one time are applied 1000 at a\n"
    "                       time, the reports between\n"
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
    "                       seed, rate, queue, loss, reorder, reorder_ms,\n"
    "                       duplicate, corrupt, loss_gemodel, jitter_dist,\n"
    "                       drop_slots, pool; link when the ways differ;\n"
    "                       held: [{key, stored, used}]). Values are those a\n"
    "                       run uses: one stored out of its range is shown\n"
    "                       held to it and marked \"*\"\n"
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
    "(drop, delay, jitter, seed, rate, queue, loss, reorder, reorder_ms,\n"
    "duplicate, corrupt in percent, loss_gemodel or null, jitter_dist, and\n"
    "drop_slots: the chosen slots or null; drop counts the chosen slots when\n"
    "there are), fifo {local_to_remote, remote_to_local, free}, last and\n"
    "total, each {l2r, r2l} of {rd_bytes, wr_bytes, rd_packs, wr_packs,\n"
    "queue_drops, queue_drop_bytes, map_drops, loss_drops, outage_drops,\n"
    "reordered, duplicated, corrupted}, link (only when the two ways differ:\n"
    "{l2r, r2l} of each way's values under the flat names; the flat values\n"
    "are then the client to remote ones, and the text report adds an \"R->L\n"
    "link:\" line with the way back's), srt: null\n"
    "when the client's first datagram was no SRT handshake, else {l2r, r2l}\n"
    "of {data, retransmitted, handshake, keepalive, ack, nak, ackack,\n"
    "shutdown, dropreq, other, nak_lost, dropped, dropped_again,\n"
    "dropped_control, recovered, given_up, pending, recovery_ms {p50, p99,\n"
    "max} or null, rtt_ms or null, filter, filter_dropped, nak_lost_delivered,\n"
    "nak_malformed, control_dropped {ack, nak, ackack, keepalive, handshake,\n"
    "shutdown, other}, recovered_late, rebuilt, not_followed, recovery_late_ms\n"
    "{p50, p99, max} or null, latency_ms or null}, totals since the capture,\n"
    "strangers {l2r, r2l} (datagrams from other senders, never relayed), and\n"
    "changes, the commands applied since the previous report, each {t,\n"
    "command}; those a report has no room for are counted in\n"
    "changes_left_off). A last report follows the end of a run that captured\n"
    "a client, or that a stop command ended before one came. A report reaches\n"
    "standard output whole, however long: what standard output cannot take at\n"
    "once goes out as it makes room, never waited for; a report is dropped\n"
    "when none of it can go out at once or the one before it is still going\n"
    "out (a reader that does not keep up), and how many is told on standard\n"
    "error at the end. Every message\n"
    "box the window would show is one line on standard error: \"caption: text\",\n"
    "its line breaks folded to \" | \". The relay's debug lines (\"First\n"
    "WSARecvMsg ...\", \"WorkLoop(...) ...\", and at START \"SocketBuffers ...\",\n"
    "the socket buffers the kernel granted) go there too, and lagwell-cli's\n"
    "own: \"lagwell-cli: waiting for the client on ADDR:PORT\" after START; after\n"
    "a failed START's box, the address and port it could not bind or reach and\n"
    "why; at the end one summary line per direction (datagrams read, written,\n"
    "dropped by the drop pattern and by the queue, the loss in percent), or\n"
    "\"nothing was captured\" when no client came. A line standard error cannot\n"
    "take at once is dropped.\n"
    "\n"
    "Exit status: 0 after SIGINT, SIGTERM, --duration or a stop command (the\n"
    "run is ended with STOP); standard output closed: the run ends as STOP\n"
    "would, status 0 (as with | head -n 1); 2 START failed; 3 the client\n"
    "capture failed; 4 a relay error ended the run; 64 bad usage (nothing\n"
    "opened), --plot onto the run's own file and a bad line of the --schedule\n"
    "file among it; 65 a line of the run's file is not a report (a figure no\n"
    "run writes, a line longer than 64 KiB), 66 the run's file (or, for --list,\n"
    "the settings file; for --schedule, its file: missing, a folder, a FIFO,\n"
    "a device) cannot be read, 70 --plot ran out of memory, 73 the picture\n"
    "(or the --capture file) cannot be written. With --until-shutdown an SRT\n"
    "shutdown ends the run with STOP too: status 0.\n"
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
// row's text, each further line indented to the text's column (a flag too
// long for it has its text on the next line).
template <typename Row>
std::string ImpairmentLines(const Row& row) {
    std::string lines = std::string("  --") + row.flag + " " + row.valueName;
    if (lines.size() + 1 > kTextColumn)
        lines += "\n" + std::string(kTextColumn, ' ');
    else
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
    for (const TextRow& row : kTextRows) text += ImpairmentLines(row);
    return text + kAfterImpairments;
}

}  // namespace lagwell
