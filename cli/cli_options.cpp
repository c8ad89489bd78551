#include "cli/cli_options.h"

#include <arpa/inet.h>

#include <QCommandLineParser>
#include <QStringDecoder>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "relay/relay.h"

std::optional<int> ParseBoundedInt(const std::string& text, int low, int high) {
    if (text.empty() || text.size() > 10) return std::nullopt;
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < low || value > high) return std::nullopt;
    return static_cast<int>(value);
}

std::optional<AddressPort> ParseAddressPort(const std::string& text) {
    const auto colon = text.rfind(':');
    if (colon == std::string::npos) return std::nullopt;
    AddressPort result;
    result.address = text.substr(0, colon);
    // inet_pton takes exactly four decimal parts, unlike inet_addr, which
    // also reads octal, hex and shortened forms.
    in_addr parsed{};
    if (inet_pton(AF_INET, result.address.c_str(), &parsed) != 1) return std::nullopt;
    const auto port = ParseBoundedInt(text.substr(colon + 1), 0, 65535);
    if (!port) return std::nullopt;
    result.port = *port;
    return result;
}

std::optional<double> ParseDuration(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    const double seconds = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(seconds)) return std::nullopt;
    if (seconds <= 0 || seconds > 365.0 * 24 * 3600) return std::nullopt;
    return seconds;
}

namespace lagwell {

QString ArgumentText(std::string_view bytes) {
    QStringDecoder decoder(QStringDecoder::System,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

}  // namespace lagwell

namespace {

CommandLine UsageError(const QString& message) {
    CommandLine line;
    line.action = CliAction::kUsageError;
    line.error = message.toStdString();
    return line;
}

}  // namespace

CommandLine ParseCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption section("section", "", "NAME");
    const QCommandLineOption local("local", "", "ADDR:PORT");
    const QCommandLineOption remote("remote", "", "ADDR:PORT");
    const QCommandLineOption delay("delay", "", "MS");
    const QCommandLineOption drop("drop", "", "N");
    const QCommandLineOption duration("duration", "", "SECONDS");
    const QCommandLineOption pool("pool", "", "N");
    const QCommandLineOption json("json", "");
    const QCommandLineOption save("save", "");
    const QCommandLineOption list("list", "");
    const QCommandLineOption plot("plot", "", "RUN.jsonl");
    const QCommandLineOption help("help", "");
    const QCommandLineOption version("version", "");
    parser.addOptions({section, local, remote, delay, drop, duration, pool, json, save, list, plot, help, version});
    if (!parser.parse(arguments)) return UsageError(parser.errorText());

    CommandLine line;
    if (parser.isSet(help)) {
        line.action = CliAction::kHelp;
        return line;
    }
    if (parser.isSet(version)) {
        line.action = CliAction::kVersion;
        return line;
    }
    // --list and --plot run nothing: of the run's options, --list takes
    // only --json, --plot none.
    const QStringList runOptions = {"section", "local", "remote", "delay", "drop", "duration", "pool", "save"};
    const auto runOptionSet = [&] {
        return std::any_of(runOptions.begin(), runOptions.end(), [&](const QString& o) { return parser.isSet(o); });
    };
    if (parser.isSet(list) && parser.isSet(plot)) return UsageError("--list and --plot go one at a time");
    if (parser.isSet(list)) {
        if (runOptionSet() || !parser.positionalArguments().isEmpty()) {
            return UsageError("--list takes no other option than --json");
        }
        line.action = CliAction::kList;
        line.options.json = parser.isSet(json);
        return line;
    }
    if (parser.isSet(plot)) {
        if (runOptionSet() || parser.isSet(json)) return UsageError("--plot takes no other option");
        if (parser.positionalArguments().size() != 1 || parser.value(plot).isEmpty() ||
            parser.positionalArguments().first().isEmpty()) {
            return UsageError("--plot needs the run's reports and the picture's file: --plot RUN.jsonl OUT.svg");
        }
        line.action = CliAction::kPlot;
        line.plotRun = parser.value(plot).toStdString();
        line.plotPicture = parser.positionalArguments().first().toStdString();
        return line;
    }
    if (!parser.positionalArguments().isEmpty()) {
        return UsageError("unexpected argument '" + parser.positionalArguments().first() + "'");
    }

    CliOptions& options = line.options;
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
    if (parser.isSet(duration) && !(options.durationSeconds = ParseDuration(parser.value(duration).toStdString()))) {
        return UsageError("--duration needs a positive number of seconds");
    }
    if (parser.isSet(pool) &&
        !(options.poolPackets =
              ParseBoundedInt(parser.value(pool).toStdString(), Relay::kMinPoolPackets, Relay::kMaxPoolPackets))) {
        return UsageError(QStringLiteral("--pool needs a whole number of packets, %1..%2")
                              .arg(Relay::kMinPoolPackets)
                              .arg(Relay::kMaxPoolPackets));
    }
    return line;
}
