// lagwell-cli: the control window's logic run headless, driven from flags,
// for scripts and CI. Reports go to standard output, message boxes to
// standard error.
#include <QApplication>
#include <QCommandLineParser>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <cstdio>
#include <cstdlib>

#include "cli/cli_options.h"
#include "cli/headless_run.h"
#include "cli/report_figures.h"
#include "platform/app.h"
#include "platform/stop_request.h"
#include "res/lagwell_resources.h"

namespace {

const char* const kHelpText =
    "Usage: lagwell-cli [options]\n"
    "\n"
    "Relays the UDP conversation of an SRT client and a remote SRT endpoint,\n"
    "holding every datagram for the delay and dropping the given number per\n"
    "1000 in Lagwell's fixed burst pattern, without a window. It is the window's\n"
    "own logic: it loads the settings section, types the values given below\n"
    "into the window's boxes, presses START and reports once a second.\n"
    "The client is learned from the first datagram that reaches the local port.\n"
    "\n"
    "Options:\n"
    "  --section NAME       settings section to load (default \"#1\"), the same\n"
    "                       sections as the window's command line\n"
    "  --local ADDR:PORT    local interface address and port (dotted IPv4, 0..65535)\n"
    "  --remote ADDR:PORT   remote endpoint address and port\n"
    "  --delay MS           delay in milliseconds, 0..1000\n"
    "  --drop N             datagrams dropped per 1000, 0..1000\n"
    "  --duration SECONDS   stop this long after START (default: run until\n"
    "                       SIGINT or SIGTERM)\n"
    "  --json               one JSON object per report instead of the seven lines\n"
    "  --save               write the section as the window does (at START and\n"
    "                       STOP); without it the saved set-ups are never changed\n"
    "  --help               show this help\n"
    "  --version            show the version\n"
    "\n"
    "Values not given come from the section. The settings live in\n"
    "$XDG_CONFIG_HOME/Marlpit-Works/lagwell.ini (~/.config when unset), shared\n"
    "with the window.\n"
    "\n"
    "Output: each report on standard output as it is made (the seven lines as\n"
    "the window shows them, followed by an empty line; or with --json one\n"
    "object per line: t (seconds since the client was captured), drop, delay,\n"
    "fifo {local_to_remote, remote_to_local, free}, and last and total, each\n"
    "{l2r, r2l} of {rd_bytes, wr_bytes, rd_packs, wr_packs}). A last report\n"
    "follows the end of a run that captured a client. Every message box the\n"
    "window would show is one line on standard error: \"caption: text\", its\n"
    "line breaks folded to \" | \". The relay's debug lines (\"First WSARecvMsg ...\",\n"
    "\"WorkLoop(...) ...\") go there too.\n"
    "\n"
    "Exit status: 0 after SIGINT, SIGTERM or --duration (the run is ended with\n"
    "STOP); 2 START failed; 3 the client capture failed; 4 a relay error ended\n"
    "the run; 64 bad usage (nothing opened).\n"
    "\n"
    "Example (an SRT caller sends to 127.0.0.1:9000, the listener waits on\n"
    "127.0.0.1:9001):\n"
    "  lagwell-cli --local 127.0.0.1:9000 --remote 127.0.0.1:9001 --delay 50 --drop 10\n";

// Standard error carries the message boxes: the toolkit's own chatter (a
// missing runtime folder and the like) stays out of it unless it is an error.
void QuietToolkitMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        std::fprintf(stderr, "lagwell-cli: %s\n", message.toLocal8Bit().constData());
    }
}

int UsageError(const QString& message) {
    std::fprintf(stderr, "lagwell-cli: %s\nTry 'lagwell-cli --help'.\n", message.toLocal8Bit().constData());
    return kExitUsage;
}

QJsonObject DirectionJson(const DirectionFigures& d) {
    return {{"rd_bytes", static_cast<qint64>(d.rdBytes)},
            {"wr_bytes", static_cast<qint64>(d.wrBytes)},
            {"rd_packs", static_cast<qint64>(d.rdPacks)},
            {"wr_packs", static_cast<qint64>(d.wrPacks)}};
}

QByteArray ReportJson(const ReportFigures& f, double seconds) {
    const QJsonObject report{
        {"t", seconds},
        {"drop", f.drop},
        {"delay", f.delay},
        {"fifo", QJsonObject{{"local_to_remote", f.fifoLocalToRemote},
                             {"remote_to_local", f.fifoRemoteToLocal},
                             {"free", f.fifoFree}}},
        {"last", QJsonObject{{"l2r", DirectionJson(f.lastL2R)}, {"r2l", DirectionJson(f.lastR2L)}}},
        {"total", QJsonObject{{"l2r", DirectionJson(f.totalL2R)}, {"r2l", DirectionJson(f.totalR2L)}}},
    };
    return QJsonDocument(report).toJson(QJsonDocument::Compact);
}

void PrintReport(const CString& report, double seconds, bool json) {
    if (json) {
        if (const auto figures = ParseReport(report)) {
            std::printf("%s\n", ReportJson(*figures, seconds).constData());
        }
    } else {
        std::string text = ToUtf8(report);
        std::erase(text, '\r');
        std::printf("%s\n", text.c_str());
    }
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);

    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption section("section", "", "NAME");
    const QCommandLineOption local("local", "", "ADDR:PORT");
    const QCommandLineOption remote("remote", "", "ADDR:PORT");
    const QCommandLineOption delay("delay", "", "MS");
    const QCommandLineOption drop("drop", "", "N");
    const QCommandLineOption duration("duration", "", "SECONDS");
    const QCommandLineOption json("json", "");
    const QCommandLineOption save("save", "");
    const QCommandLineOption help("help", "");
    const QCommandLineOption version("version", "");
    parser.addOptions({section, local, remote, delay, drop, duration, json, save, help, version});
    if (!parser.parse(arguments)) return UsageError(parser.errorText());
    if (parser.isSet(help)) {
        std::fputs(kHelpText, stdout);
        return kExitOk;
    }
    if (parser.isSet(version)) {
        std::printf("lagwell-cli %s\n", LAGWELL_VERSION);
        return kExitOk;
    }
    if (!parser.positionalArguments().isEmpty()) {
        return UsageError("unexpected argument '" + parser.positionalArguments().first() + "'");
    }

    CliOptions options;
    options.json = parser.isSet(json);
    options.save = parser.isSet(save);
    if (parser.isSet(section)) {
        options.section = parser.value(section).toStdString();
        if (options.section.empty()) return UsageError("--section needs a name");
    }
    if (parser.isSet(local) && !(options.local = ParseAddressPort(parser.value(local).toStdString()))) {
        return UsageError("--local needs a dotted IPv4 address and a port 0..65535, like 127.0.0.1:9000");
    }
    if (parser.isSet(remote) && !(options.remote = ParseAddressPort(parser.value(remote).toStdString()))) {
        return UsageError("--remote needs a dotted IPv4 address and a port 0..65535, like 127.0.0.1:9001");
    }
    if (parser.isSet(delay) && !(options.delayMS = ParseBoundedInt(parser.value(delay).toStdString(), 0, 1000))) {
        return UsageError("--delay needs a whole number of milliseconds, 0..1000");
    }
    if (parser.isSet(drop) && !(options.drop1000 = ParseBoundedInt(parser.value(drop).toStdString(), 0, 1000))) {
        return UsageError("--drop needs a whole number of datagrams per 1000, 0..1000");
    }
    if (parser.isSet(duration) &&
        !(options.durationSeconds = ParseDuration(parser.value(duration).toStdString()))) {
        return UsageError("--duration needs a positive number of seconds");
    }

    // The window's logic runs unshown.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    qInstallMessageHandler(QuietToolkitMessages);
    QApplication qtApp(argc, argv);
    CWinApp app(L"lagwell");  // the window's application name: the same settings file
    app.SetRegistryKey(L"Marlpit-Works");
    app.SetProfileWritable(options.save);
    RegisterLagwellResources();
    InstallStopRequestHandlers();

    HeadlessOutput output;
    output.report = [&](const CString& report, double seconds) { PrintReport(report, seconds, options.json); };
    output.box = [](const CString& line) {
        std::fprintf(stderr, "%s\n", ToUtf8(line).c_str());
        std::fflush(stderr);
    };
    return RunHeadless(options, output);
}
