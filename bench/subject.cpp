/*
 * Runs a relay under test as a child process and reads its resource use from the system. The
 * constructor picks a port, turns the setting into that program's arguments and spawns it; the
 * direct path has no process and just hands on the sink's port. Running and Stop share m_pid and
 * m_ended, which record whether the child still exists and has been reaped. The CPU, wake-up and
 * memory readings need the live process and return 0 after Stop, so they must be taken before it.
 */
#include "bench/subject.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "bench/bench_clock.h"

extern char** environ;

namespace lagwell {

namespace {

// A file that cannot be opened gives an empty string, as the first getline fails. Blank lines are
// skipped, so a trailing one does not hide the message.
std::string LastLine(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    std::string last;
    while (std::getline(file, line)) {
        if (!line.empty()) last = line;
    }
    return last;
}

// Forks and runs argv with standard output in outPath and standard error
// in errorPath; extra is added to the environment.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& outPath, const std::string& errorPath,
            const std::string& extra) {
    // Everything is built before the fork, so the child only has to open, redirect and exec. The
    // pointer arrays refer to the strings in argv and environment, so environment must be complete
    // before pointers are taken: a later push_back could move its strings.
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
    if (!extra.empty()) environment.push_back(extra);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> env;
    for (const std::string& e : environment) env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);

    const pid_t pid = ::fork();
    // The parent leaves here, also with -1 when fork failed; the members treat a pid of 0 or less
    // as no process.
    if (pid != 0) return pid;
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    ::execve(args[0], args.data(), env.data());
    // Reached only if execve failed. _Exit skips the exit handlers and the flushing of the stdio
    // buffers copied from the parent, whose pending output would otherwise appear twice.
    std::_Exit(127);
}

}  // namespace

const char* KindName(Kind kind) {
    switch (kind) {
        case Kind::kLagwell:
            return "lagwell";
        case Kind::kTight:
            return "tight";
        case Kind::kSocat:
            return "socat";
        case Kind::kDirect:
            return "direct";
    }
    return "?";
}

// The other two kinds can only pass traffic on, so they qualify just for a setting without delay,
// drop, jitter and rate. Pool, queue, seed and reports are not looked at.
bool Subject::Honours(Kind kind, const Setting& setting) {
    if (kind == Kind::kLagwell || kind == Kind::kTight) return true;
    return setting.delayMs == 0 && setting.drop == 0 && setting.jitterMs == 0 && setting.rateKbit == 0;
}

Subject::Subject(Kind kind, const Tools& tools, std::uint16_t sinkPort, const Setting& setting) : m_kind(kind) {
    if (kind == Kind::kDirect) {
        m_port = sinkPort;
        return;
    }
    // Numbers the output files across all subjects, so a subject started again does not overwrite
    // the error text of the attempt before it.
    static int started = 0;
    m_port = bench::FreePort();
    m_errorPath = tools.workDir + "/" + KindName(kind) + "-" + std::to_string(++started) + ".err";
    const std::string local = "127.0.0.1:" + std::to_string(m_port);
    const std::string remote = "127.0.0.1:" + std::to_string(sinkPort);
    std::vector<std::string> argv;
    std::string extra;
    switch (kind) {
        case Kind::kLagwell:
            argv = {tools.cli,
                    "--local",
                    local,
                    "--remote",
                    remote,
                    "--delay",
                    std::to_string(setting.delayMs),
                    "--drop",
                    std::to_string(setting.drop),
                    "--section",
                    "bench"};
            // The option is passed only when the tool is known to have it.
            if (tools.cliHasPool && setting.poolPackets > 0) {
                argv.insert(argv.end(), {"--pool", std::to_string(setting.poolPackets)});
            }
            // The seed goes along only with a jitter, and the queue below only with a rate;
            // otherwise the program runs with its own defaults for them.
            if (setting.jitterMs > 0) {
                argv.insert(argv.end(),
                            {"--jitter", std::to_string(setting.jitterMs), "--seed", std::to_string(setting.seed)});
            }
            if (setting.rateKbit > 0) {
                argv.insert(argv.end(),
                            {"--rate", std::to_string(setting.rateKbit), "--queue", std::to_string(setting.queueMs)});
            }
            // The report path set here is also what sends standard output to a file rather than
            // /dev/null at the spawn below.
            if (setting.reports) {
                argv.push_back("--json");
                m_reportPath = tools.workDir + "/lagwell-" + std::to_string(started) + ".jsonl";
            }
            extra = "XDG_CONFIG_HOME=" + tools.workDir + "/config";
            break;
        case Kind::kTight:
            // Positional arguments: zeros are passed too, and the order must match what the
            // forwarder expects.
            argv = {tools.forwarder,
                    std::to_string(m_port),
                    std::to_string(sinkPort),
                    std::to_string(setting.delayMs),
                    std::to_string(setting.drop),
                    std::to_string(setting.jitterMs),
                    std::to_string(setting.seed),
                    std::to_string(setting.rateKbit),
                    std::to_string(setting.queueMs)};
            break;
        case Kind::kSocat:
            argv = {tools.socat, "UDP4-LISTEN:" + std::to_string(m_port) + ",bind=127.0.0.1,reuseaddr",
                    "UDP4:" + remote};
            break;
        case Kind::kDirect:
            break;
    }
    m_pid = Spawn(argv, m_reportPath.empty() ? "/dev/null" : m_reportPath, m_errorPath, extra);
}

Subject::~Subject() { Stop(); }

bool Subject::Running() {
    if (m_kind == Kind::kDirect) return true;
    if (m_ended || m_pid <= 0) return false;
    int status = 0;
    // WNOHANG makes this a poll. A child can be reaped only once, so m_ended keeps the answer for
    // later calls.
    if (::waitpid(m_pid, &status, WNOHANG) == m_pid) m_ended = true;
    return !m_ended;
}

double Subject::CpuSeconds() const {
    clockid_t clock{};
    timespec used{};
    // The process CPU clock covers all the process's threads, in user and system mode.
    if (m_pid <= 0 || ::clock_getcpuclockid(m_pid, &clock) != 0 || ::clock_gettime(clock, &used) != 0) return 0;
    return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9;
}

long Subject::WakeUps() const {
    if (m_pid <= 0) return 0;
    long wakeUps = 0;
    std::error_code error;
    // Voluntary context switches are counted per thread, so they are summed over the threads alive
    // now; a thread that has ended no longer contributes.
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(m_pid) + "/task", error)) {
        std::ifstream file(task.path() / "status");
        std::string line;
        while (std::getline(file, line)) {
            // rfind at position 0 is a prefix test, which keeps the "nonvoluntary" line out. The
            // 24 is the length of the prefix, so atol starts at the number.
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) wakeUps += std::atol(line.c_str() + 24);
        }
    }
    return wakeUps;
}

long Subject::PeakKb() const {
    if (m_pid <= 0) return 0;
    std::ifstream file("/proc/" + std::to_string(m_pid) + "/status");
    std::string line;
    while (std::getline(file, line)) {
        // The kernel's high-water mark of resident memory, in kB; 6 is the length of the prefix.
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return 0;
}

// Asks with SIGINT, checks every 10 ms for up to 3 s, then kills. Only the first call returns the
// last error line: m_pid is then -1, and later calls, such as the destructor's, return an empty
// string at once.
std::string Subject::Stop() {
    if (m_pid <= 0) return {};
    if (!m_ended) {
        ::kill(m_pid, SIGINT);
        const std::int64_t giveUp = bench::MonotonicNs() + 3000000000LL;
        while (Running() && bench::MonotonicNs() < giveUp) bench::SleepUntilNs(bench::MonotonicNs() + 10000000);
        // Running has already reaped a child that ended in time, so signal and blocking wait are
        // used only on one that still exists.
        if (!m_ended) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
            m_ended = true;
        }
    }
    m_pid = -1;
    return LastLine(m_errorPath);
}

std::string Subject::LastReport() const { return m_reportPath.empty() ? std::string() : LastLine(m_reportPath); }

}  // namespace lagwell
