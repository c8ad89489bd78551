// lagwell-cli: the window's relay engine without a window, driven from
// flags, for scripts and CI. Reports go to standard output; message boxes
// and the relay's debug lines to standard error.
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <QString>
#include <QStringList>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/cli_options.h"
#include "cli/exit_status.h"
#include "cli/help_text.h"
#include "cli/report_output.h"
#include "cli/run_loop.h"
#include "settings/section_store.h"
#include "sys/system.h"

namespace {

// Standard error carries the message boxes: the toolkit's own chatter stays
// out of it unless it is an error.
void QuietToolkitMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        std::fprintf(stderr, "lagwell-cli: %s\n", message.toLocal8Bit().constData());
    }
}

int UsageError(const std::string& message) {
    std::fprintf(stderr, "lagwell-cli: %s\nTry 'lagwell-cli --help'.\n", message.c_str());
    return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
    // First of all, before any thread exists, so that every thread inherits
    // the mask: SIGINT and SIGTERM never interrupt anything, they wait in the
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

    qInstallMessageHandler(QuietToolkitMessages);
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine line = ParseCommandLine(arguments);
    switch (line.action) {
        case CliAction::kUsageError:
            return UsageError(line.error);
        case CliAction::kHelp:
            std::fputs(kHelpText, stdout);
            return kExitOk;
        case CliAction::kVersion:
            std::printf("lagwell-cli %s\n", LAGWELL_VERSION);
            return kExitOk;
        case CliAction::kRun:
            break;
    }

    const int stopFd = ::signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK);
    if (stopFd < 0) {
        std::fprintf(stderr, "lagwell-cli: can't watch for SIGINT and SIGTERM: %s\n", std::strerror(errno));
        return kExitInternal;
    }

    System system;
    SectionStore store;  // the window's file: the same set-ups
    const bool json = line.options.json;
    RunOutput output;
    output.report = [json](const Figures& figures, double seconds) { WriteReport(stdout, figures, seconds, json); };
    output.box = [&system](const std::string& boxLine) { system.DebugLine(boxLine); };
    const int status = RunRelay(line.options, system, store, stopFd, output);
    ::close(stopFd);
    return status;
}
