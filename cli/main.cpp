// lagwell-cli: the window's relay engine without a window, driven from
// flags, for scripts and CI. Reports go to standard output; message boxes
// and the relay's debug lines to standard error.
#include <fcntl.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <QString>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/exit_status.h"
#include "cli/help_text.h"
#include "cli/report_output.h"
#include "cli/run_loop.h"
#include "cli/run_plot.h"
#include "cli/section_list.h"
#include "run/schedule_file.h"
#include "settings/section_store.h"
#include "sys/system.h"

using namespace lagwell;

namespace {

// The one seam of the program. Every line for standard error goes through
// its DebugLine, which never waits: a full standard error (a pipe nobody
// reads) must hold up neither the relay nor this thread.
System& TheSystem() {
    static System system;
    return system;
}

// Standard error carries the message boxes: the toolkit's own chatter stays
// out of it unless it is an error.
void QuietToolkitMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg) TheSystem().DebugLine("lagwell-cli: " + message.toStdString());
}

int UsageError(const std::string& message) {
    TheSystem().DebugLine("lagwell-cli: " + message + "\nTry 'lagwell-cli --help'.");
    return kExitUsage;
}

// A standard descriptor left closed by whoever started the program would go
// to the next file opened (the signal descriptor, a socket), and reports or
// lines meant for it with it: /dev/null holds its place. open takes the
// lowest free number, which is this one, as the lower ones are open.
void HoldClosedStandardDescriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF) ::open("/dev/null", O_RDWR);
    }
}

}  // namespace

int main(int argc, char** argv) {
    HoldClosedStandardDescriptors();

    qInstallMessageHandler(QuietToolkitMessages);
    // Bytes as given: file names need not be UTF-8.
    const CommandLine line = ParseCommandLine(std::vector<std::string>(argv, argv + argc));
    switch (line.action) {
        case CliAction::kUsageError:
            return UsageError(line.error);
        case CliAction::kHelp:
            std::fputs(HelpText().c_str(), stdout);
            return kExitOk;
        case CliAction::kVersion:
            std::printf("lagwell-cli %s\n", LAGWELL_VERSION);
            return kExitOk;
        // --list and --plot keep SIGINT and SIGTERM as they came: a read or
        // a write that waits (a FIFO, a terminal, a full pipe) ends with
        // them.
        case CliAction::kList:
            return ListSections(SectionStore(), line.options.json);
        case CliAction::kPlot: {
            std::string error;
            const int status = PlotRunFile(line.plotRun, line.plotPicture, error);
            if (status == kExitUsage) return UsageError(error);
            if (status != kExitOk) std::fprintf(stderr, "lagwell-cli: %s\n", error.c_str());
            return status;
        }
        case CliAction::kRun:
            break;
    }

    // The schedule is checked whole before anything is opened; its read
    // never waits (a FIFO is refused).
    RunInputs inputs;
    if (!line.options.schedulePath.empty()) {
        const std::string& path = line.options.schedulePath;
        std::string error;
        switch (ReadScheduleFile(TheSystem(), path, inputs.schedule, error)) {
            case ScheduleRead::kRead:
                break;
            case ScheduleRead::kNotASchedule:
                return UsageError("--schedule " + path + ": " + error);
            case ScheduleRead::kCannotRead:
                TheSystem().DebugLine("lagwell-cli: can't read the schedule " + path + ": " + error);
                return kExitNoInput;
        }
    }

    // The run, before any thread exists, so that every thread inherits the
    // mask: SIGINT and SIGTERM never interrupt anything, they wait in the
    // signalfd the run watches, and a signal at any moment ends the run with
    // STOP.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // A signal ignored by whoever started the program would be discarded,
    // never queued: with the default action (held off by the mask) it waits
    // for the signalfd, so a run started in the background still stops.
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);

    inputs.stopFd = ::signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK);
    if (inputs.stopFd < 0) {
        TheSystem().DebugLine(std::string("lagwell-cli: can't watch for SIGINT and SIGTERM: ") + std::strerror(errno));
        return kExitInternal;
    }

    System& system = TheSystem();
    SectionStore store;  // the window's file: the same set-ups
    const bool json = line.options.json;
    RunOutput output;
    // A report standard output cannot take at once is dropped, never queued,
    // but for the rest of one it has begun to take; one it can no longer take
    // at all (no reader) ends the run through reportFd.
    const bool srt = line.options.srt;
    ReportWriter reports(system, STDOUT_FILENO);
    output.report = [&reports, json, srt](const Figures& figures, double seconds, const RunChanges& changes) {
        reports.Write(ReportOutput(figures, seconds, json, changes, srt));
    };
    output.owed = [&reports] { return reports.Owed(); };
    output.writeOn = [&reports] { reports.WriteOn(); };
    output.box = [&system](const std::string& boxLine) { system.DebugLine(boxLine); };
    output.control = [&system](const std::string& controlLine) { system.DebugLine(controlLine); };
    output.tell = [&system](const std::string& toldLine) { system.DebugLine(toldLine); };
    output.reportFd = STDOUT_FILENO;
    if (line.options.control) {
        inputs.controlFd = STDIN_FILENO;
        // A run in the background of a terminal would be stopped by its
        // first read of the terminal; ignored, the read fails instead and
        // the control input ends.
        signal(SIGTTIN, SIG_IGN);
    }
    const int stopFd = inputs.stopFd;
    const int status = RunRelay(line.options, system, store, std::move(inputs), output);
    if (reports.Owed()) {
        const std::size_t left = reports.GiveUp();
        system.DebugLine("lagwell-cli: the last report was cut short: standard output did not take its last " +
                         std::to_string(left) + " bytes");
    }
    if (reports.Dropped() > 0) {
        system.DebugLine("lagwell-cli: " + std::to_string(reports.Dropped()) +
                         " reports dropped: standard output had no room for them");
    }
    ::close(stopFd);
    return status;
}
