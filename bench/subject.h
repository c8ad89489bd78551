// What the benchmark measures: lagwell-cli, the tight forwarder and socat,
// each a process of its own between the benchmark's client and sink, and the
// direct path (no process) as the benchmark's own floor. A subject is
// started with the setting of its session and ended by its process id; its
// CPU time comes from its process CPU clock, its peak memory (VmHWM) from
// /proc.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace lagwell {

enum class Kind { kLagwell, kTight, kSocat, kDirect };

const char* KindName(Kind kind);

struct Tools {
    std::string cli;        // lagwell-cli
    std::string forwarder;  // tight_forwarder
    std::string socat;
    bool cliHasPool = false;  // lagwell-cli takes --pool
    std::string workDir;      // settings folder and the subjects' standard error
};

struct Setting {
    int delayMs = 0;
    int drop = 0;
    int poolPackets = 0;  // 0: the subject's default
    // The link's shape, at lagwell-cli's defaults; lagwell-cli is given
    // --jitter and --seed only with a jitter, --rate and --queue only with
    // a bottleneck, so that a session without them runs as before.
    int jitterMs = 0;
    int seed = 1;
    int rateKbit = 0;
    int queueMs = 100;
    // lagwell-cli's --json reports kept in a file (Subject::LastReport);
    // the other subjects have none.
    bool reports = false;
};

class Subject {
public:
    // Starts the subject; Port() is where the client sends. A subject that
    // cannot delay, drop or shape the link (socat, direct) ignores those
    // settings: Honours tells.
    Subject(Kind kind, const Tools& tools, std::uint16_t sinkPort, const Setting& setting);
    ~Subject();
    Subject(const Subject&) = delete;
    Subject& operator=(const Subject&) = delete;

    static bool Honours(Kind kind, const Setting& setting);

    std::uint16_t Port() const { return m_port; }
    // False once the process has ended (the direct path always runs).
    bool Running();
    // The CPU time of the whole process so far (every thread, ended ones
    // included), to the nanosecond, in seconds; 0 for the direct path and
    // once the process has been reaped.
    double CpuSeconds() const;
    // The times its threads have blocked and been woken so far (the sum of
    // their voluntary context switches; a thread that ended no longer
    // counts); 0 for the direct path.
    long WakeUps() const;
    // VmHWM in kB; 0 for the direct path.
    long PeakKb() const;
    // Ends the process (SIGINT, then SIGKILL after 3 s) and gives the last
    // line of its standard error.
    std::string Stop();
    // The last report lagwell-cli wrote, when the setting asked for them:
    // after Stop, the one that follows the end of the run.
    std::string LastReport() const;

private:
    Kind m_kind;
    std::uint16_t m_port = 0;
    pid_t m_pid = -1;
    bool m_ended = false;
    std::string m_errorPath;
    std::string m_reportPath;
};

}  // namespace lagwell
