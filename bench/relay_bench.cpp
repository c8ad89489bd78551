// The relay against two baselines on the same traffic, in one run: lagwell-cli
// (what users run), the tight forwarder (bench/tight_forwarder.cpp) and socat,
// plus the direct path as the benchmark's own floor. All on 127.0.0.1: a
// paced client sends numbered datagrams to the subject, the sink echoes them
// back through it. Prints a Markdown table of medians over the runs, with
// lagwell's ratio to each baseline, every run's values, and the targets.
//
//   relay_bench [--quick] [--runs N] [--subjects lagwell,tight,socat,direct]
//               [--only delays,rates,drop,shape]
//               [--cli PATH] [--forwarder PATH] [--socat PATH]
//
// --only measures some of the figures (the targets of the others then show
// as not met, their figures missing).
// The programs default to lagwell-cli and tight_forwarder next to this one.
// Never part of the tests: it takes minutes and wants a quiet machine.
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "bench/measure.h"
#include "bench/shape_measure.h"
#include "bench/targets.h"

using namespace lagwell;

namespace {

struct Options {
    bool quick = false;
    int runs = 3;
    std::vector<Kind> kinds = {Kind::kLagwell, Kind::kTight, Kind::kSocat, Kind::kDirect};
    std::vector<std::string> only = {"delays", "rates", "drop", "shape"};
    Tools tools;

    bool Measures(const char* name) const { return std::find(only.begin(), only.end(), name) != only.end(); }
};

// The names of a comma-separated list, each one of `known`; false for an
// empty list or an unknown name.
bool ParseList(const std::string& list, const std::vector<std::string>& known, std::vector<std::string>& names) {
    names.clear();
    std::size_t from = 0;
    while (from <= list.size()) {
        const std::size_t comma = std::min(list.find(',', from), list.size());
        names.push_back(list.substr(from, comma - from));
        if (std::find(known.begin(), known.end(), names.back()) == known.end()) return false;
        from = comma + 1;
    }
    return !names.empty();
}

std::string Folder(const char* program) {
    const std::string path = program;
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

bool ParseKinds(const std::string& list, std::vector<Kind>& kinds) {
    const Kind all[] = {Kind::kLagwell, Kind::kTight, Kind::kSocat, Kind::kDirect};
    std::vector<std::string> known;
    for (Kind kind : all) known.emplace_back(KindName(kind));
    std::vector<std::string> names;
    if (!ParseList(list, known, names)) return false;
    kinds.clear();
    for (const std::string& name : names) {
        kinds.push_back(all[std::find(known.begin(), known.end(), name) - known.begin()]);
    }
    return true;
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
        } else if (arg == "--only" && hasValue) {
            if (!ParseList(argv[++i], {"delays", "rates", "drop", "shape"}, options.only)) return false;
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

// The first figure of /proc/loadavg: how busy the machine was.
std::string LoadAverage() {
    std::ifstream file("/proc/loadavg");
    std::string figure;
    file >> figure;
    return figure.empty() ? "?" : figure;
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
                     "                   [--only delays,rates,drop,shape]\n"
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
    const double shapeSeconds = options.quick ? 3 : 10;
    PrintMachine();
    std::printf("%d run(s)%s; lagwell-cli %s --pool; subjects' standard error in %s\n\n", options.runs,
                options.quick ? ", quick" : "", options.tools.cliHasPool ? "takes" : "does not take", folder);
    std::fflush(stdout);

    Traffic traffic;
    Results results;
    Measure measure(options.tools, traffic, results, durations);
    ShapeMeasure shape(options.tools, traffic, results, shapeSeconds);
    std::string loads;
    for (int run = 1; run <= options.runs; ++run) {
        // Every subject in each run, so a change in the machine's load
        // falls on all of them.
        for (Kind kind : options.kinds) {
            std::fprintf(stderr, "run %d/%d: %s\n", run, options.runs, KindName(kind));
            loads += (loads.empty() ? "" : ", ") + LoadAverage();
            if (options.Measures("delays")) measure.Delays(kind, 0);
            if (options.Measures("rates")) {
                measure.LossFreeRate(kind, 1316);
                measure.LossFreeRate(kind, 64);
                measure.LossFreeRate(kind, 1316, 100);
            }
            if (options.Measures("delays")) {
                measure.Delays(kind, 100);
                measure.ShapedCpu(kind);
            }
            if (options.Measures("drop")) measure.DropPattern(kind);
            if (options.Measures("delays") || options.Measures("rates") || options.Measures("drop"))
                measure.EndRun(kind);
            if (options.Measures("shape")) {
                shape.Bottleneck(kind);
                shape.Jitter(kind);
            }
        }
    }

    const std::vector<RowSpec> rows = Rows();
    results.PrintTable(stdout, rows, options.kinds);
    std::printf("\n");
    results.PrintRuns(stdout, rows, options.kinds);
    PrintTargets(results);
    std::printf("\nLoad average (1 min) as each subject's run began: %s\n", loads.c_str());
    return 0;
}
