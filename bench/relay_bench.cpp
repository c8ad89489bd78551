// The relay against two baselines on the same traffic, in one run: lagwell-cli
// (what users run), the tight forwarder (bench/tight_forwarder.cpp) and socat,
// plus the direct path as the benchmark's own floor. All on 127.0.0.1: a
// paced client sends numbered datagrams to the subject, the sink echoes them
// back through it. Prints a Markdown table of medians over the runs, with
// lagwell's ratio to each baseline, every run's values, and the targets.
//
//   relay_bench [--quick] [--runs N] [--subjects lagwell,tight,socat,direct]
//               [--cli PATH] [--forwarder PATH] [--socat PATH]
//
// The programs default to lagwell-cli and tight_forwarder next to this one.
// Never part of the tests: it takes minutes and wants a quiet machine.
#include <sys/utsname.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "bench/measure.h"

using namespace lagwell;

namespace {

struct Options {
    bool quick = false;
    int runs = 3;
    std::vector<Kind> kinds = {Kind::kLagwell, Kind::kTight, Kind::kSocat, Kind::kDirect};
    Tools tools;
};

std::string Folder(const char* program) {
    const std::string path = program;
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

bool ParseKinds(const std::string& list, std::vector<Kind>& kinds) {
    kinds.clear();
    std::size_t from = 0;
    while (from <= list.size()) {
        const std::size_t comma = std::min(list.find(',', from), list.size());
        const std::string name = list.substr(from, comma - from);
        bool known = false;
        for (Kind kind : {Kind::kLagwell, Kind::kTight, Kind::kSocat, Kind::kDirect}) {
            if (name == KindName(kind)) {
                kinds.push_back(kind);
                known = true;
            }
        }
        if (!known) return false;
        from = comma + 1;
    }
    return !kinds.empty();
}

bool Parse(int argc, char** argv, Options& options) {
    const std::string folder = Folder(argv[0]);
    options.tools.cli = folder + "/lagwell-cli";
    options.tools.forwarder = folder + "/tight_forwarder";
    options.tools.socat = "/usr/bin/socat";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--quick") {
            options.quick = true;
            options.runs = 1;
        } else if (arg == "--runs" && hasValue) {
            options.runs = std::atoi(argv[++i]);
            if (options.runs < 1 || options.runs > 20) return false;
        } else if (arg == "--subjects" && hasValue) {
            if (!ParseKinds(argv[++i], options.kinds)) return false;
        } else if (arg == "--cli" && hasValue) {
            options.tools.cli = argv[++i];
        } else if (arg == "--forwarder" && hasValue) {
            options.tools.forwarder = argv[++i];
        } else if (arg == "--socat" && hasValue) {
            options.tools.socat = argv[++i];
        } else {
            return false;
        }
    }
    return true;
}

bool HelpMentions(const std::string& program, const char* word) {
    const std::string command = "'" + program + "' --help 2>/dev/null";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return false;
    std::string text;
    char chunk[4096];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof(chunk), pipe)) > 0) text.append(chunk, n);
    ::pclose(pipe);
    return text.find(word) != std::string::npos;
}

std::vector<RowSpec> Rows() {
    std::vector<RowSpec> rows = {
        {"rate.1316", "highest loss-free rate, 1316 B (datagrams/s)", 0},
        {"rate.64", "highest loss-free rate, 64 B (datagrams/s)", 0},
    };
    for (int delay : {0, 100}) {
        for (long rate : {50L, 1000L, 10000L}) {
            const std::string key = "lat." + std::to_string(delay) + "." + std::to_string(rate) + ".";
            const std::string at = "delay " + std::to_string(delay) + ", " + std::to_string(rate) + "/s";
            rows.push_back({key + "p50", at + ": added p50 (ms)", 2});
            rows.push_back({key + "p99", at + ": added p99 (ms)", 2});
            rows.push_back({key + "max", at + ": added max (ms)", 2});
            rows.push_back({key + "least", at + ": least added (ms; below 0 is early)", 2});
            rows.push_back({key + "lost", at + ": lost (%)", 2});
        }
    }
    rows.push_back({"drop.fewest", "drop 10, 20,000/s: fewest lost in a block of 1000", 0});
    rows.push_back({"drop.most", "drop 10, 20,000/s: most lost in a block of 1000", 0});
    rows.push_back({"drop.same", "drop 10, 20,000/s: same positions every block (1 yes)", 0});
    rows.push_back({"drop.map", "drop 10, 20,000/s: positions are the drop map's (1 yes)", 0});
    rows.push_back({"cpu.idle", "CPU at 50/s, delay 0 (% of a core)", 2});
    rows.push_back({"cpu.per", "CPU per relayed datagram at 10,000/s (us)", 2});
    rows.push_back({"mem.peak", "peak memory, VmHWM (MB)", 1});
    return rows;
}

void Target(const char* what, bool met, const std::string& measured) {
    std::printf("- %s: %s (%s)\n", what, met ? "met" : "NOT met", measured.c_str());
}

std::string Fmt(const char* format, double a, double b = 0, double c = 0) {
    char text[256];
    std::snprintf(text, sizeof(text), format, a, b, c);
    return text;
}

void PrintTargets(const Results& r) {
    const Kind l = Kind::kLagwell;
    std::printf("\nTargets (medians):\n");
    const double fewest = r.Median("drop.fewest", l);
    const double most = r.Median("drop.most", l);
    const double same = r.Lowest("drop.same", l);
    Target("drop 10 at 20,000/s: exactly 10 lost in every block, same positions",
           fewest == 10 && most == 10 && same == 1,
           Fmt("%.0f..%.0f per block, same positions in every run %.0f", fewest, most, same));
    const double rate = r.Median("rate.1316", l);
    const double socat = r.Median("rate.1316", Kind::kSocat);
    const double tight = r.Median("rate.1316", Kind::kTight);
    Target("loss-free rate at 1316 B at least 4x socat's", rate >= 4 * socat, Fmt("%.2fx", rate / socat));
    Target("loss-free rate at 1316 B at least 0.3x the tight forwarder's", rate >= 0.3 * tight,
           Fmt("%.2fx", rate / tight));
    bool delay0 = true;
    bool delay100 = true;
    double least = 1e9;
    std::string zero;
    std::string hundred;
    for (long rate : {50L, 1000L, 10000L}) {
        const std::string k0 = "lat.0." + std::to_string(rate) + ".";
        const std::string k100 = "lat.100." + std::to_string(rate) + ".";
        const double p50 = r.Median(k0 + "p50", l);
        const double p50d = r.Median(k100 + "p50", l);
        const double p99d = r.Median(k100 + "p99", l);
        delay0 = delay0 && p50 < 0.5;
        delay100 = delay100 && p50d < 1 && p99d < 3;
        for (const std::string& k : {k0, k100}) {
            const double added = r.Lowest(k + "least", l);
            least = std::isfinite(added) && std::isfinite(least) ? std::min(least, added) : NAN;
        }
        zero += Fmt("%.0f/s %.2f; ", static_cast<double>(rate), p50);
        hundred += Fmt("%.0f/s %.2f/%.2f; ", static_cast<double>(rate), p50d, p99d);
    }
    Target("delay 0: added p50 under 0.5 ms at 50, 1,000, 10,000/s", delay0, zero + "ms");
    Target("delay 100: added p50 under 1 ms and p99 under 3 ms", delay100, hundred + "p50/p99 ms");
    Target("never more than 1 ms early", least >= -1, Fmt("least added %.2f ms in any run", least));
    const double idle = r.Median("cpu.idle", l);
    Target("under 1 % of a core at 50 datagrams/s", idle < 1, Fmt("%.2f %%", idle));
}

void PrintMachine() {
    utsname name{};
    ::uname(&name);
    char host[256] = {};
    ::gethostname(host, sizeof(host) - 1);
    const std::time_t now = std::time(nullptr);
    char when[64];
    std::strftime(when, sizeof(when), "%Y-%m-%d %H:%M:%S", std::localtime(&now));
    std::printf("Machine: %s %s, %ld CPUs; %s\n", name.sysname, name.release, ::sysconf(_SC_NPROCESSORS_ONLN), when);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!Parse(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: relay_bench [--quick] [--runs N] [--subjects lagwell,tight,socat,direct]\n"
                     "                   [--cli PATH] [--forwarder PATH] [--socat PATH]\n");
        return 64;
    }
    char folder[] = "/tmp/lagwell-bench-XXXXXX";
    if (::mkdtemp(folder) == nullptr) {
        std::perror("relay_bench: mkdtemp");
        return 1;
    }
    options.tools.workDir = folder;
    options.tools.cliHasPool = HelpMentions(options.tools.cli, "--pool");

    const Durations durations = options.quick ? Durations{3, 1, 1, 2} : Durations{10, 3, 2, 5};
    PrintMachine();
    std::printf("%d run(s)%s; lagwell-cli %s --pool; subjects' standard error in %s\n\n", options.runs,
                options.quick ? ", quick" : "", options.tools.cliHasPool ? "takes" : "does not take", folder);
    std::fflush(stdout);

    Traffic traffic;
    Results results;
    Measure measure(options.tools, traffic, results, durations);
    for (int run = 1; run <= options.runs; ++run) {
        // Every subject in each run, so a change in the machine's load
        // falls on all of them.
        for (Kind kind : options.kinds) {
            std::fprintf(stderr, "run %d/%d: %s\n", run, options.runs, KindName(kind));
            measure.Delays(kind, 0);
            measure.LossFreeRate(kind, 1316);
            measure.LossFreeRate(kind, 64);
            measure.Delays(kind, 100);
            measure.DropPattern(kind);
            measure.EndRun(kind);
        }
    }

    const std::vector<RowSpec> rows = Rows();
    results.PrintTable(stdout, rows, options.kinds);
    std::printf("\n");
    results.PrintRuns(stdout, rows, options.kinds);
    PrintTargets(results);
    return 0;
}
