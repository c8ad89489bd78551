/*
 * Turns argv's bytes into a CommandLine and lays the values given over a section's stored
 * impairments. ParseCommandLine decodes the arguments for QCommandLineParser, settles help,
 * version, --list and --plot in that order, then reads the run's options and returns a usage error
 * at the first fault. The small Parse functions check one value at a time and give nullopt for a
 * bad one. GivenOver relies on what was accepted here: the given values are indexed like
 * kImpairmentRows and kTextRows, and the texts have already passed their row's parse.
 */
#include "cli/cli_options.h"

#include <QCommandLineParser>
#include <QStringDecoder>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "cli/byte_text.h"
#include "relay/endpoints.h"
#include "relay/per_direction.h"
#include "relay/relay.h"

namespace lagwell {

std::optional<AddressPort> ParseAddressPort(const std::string& text) {
    const auto colon = text.rfind(':');
    if (colon == std::string::npos) return std::nullopt;
    AddressPort result;
    result.address = text.substr(0, colon);
    // The rule START applies, so a flag is refused here for what a stored
    // address would fail START for.
    in_addr parsed{};
    if (!ParseDottedIpv4(result.address, parsed)) return std::nullopt;
    const auto port = ParseBoundedInt(text.substr(colon + 1), 0, 65535);
    if (!port) return std::nullopt;
    result.port = *port;
    return result;
}

std::optional<double> ParseDuration(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    const double seconds = std::strtod(text.c_str(), &end);
    // The number has to use up the whole text, so "5s" fails although strtod reads a 5 from it.
    // "inf", "nan" and an overflow such as "1e999" fail as not finite.
    if (end != text.c_str() + text.size() || !std::isfinite(seconds)) return std::nullopt;
    // The upper bound is 31,536,000 seconds and is itself accepted.
    if (seconds <= 0 || seconds > 365.0 * 24 * 3600) return std::nullopt;
    return seconds;
}

namespace {

// message quotes arguments as they were decoded: they go back to argv's
// bytes with it.
CommandLine UsageError(const QString& message) {
    // Starts from a fresh CommandLine, so options read before the fault don't leave with the
    // error.
    CommandLine line;
    line.action = CliAction::kUsageError;
    line.error = lagwell::BytesOfText(message);
    return line;
}

}  // namespace

// Edits its own copy of the stored values. The order of the steps matters: numbers go in first,
// then the stored slots or model they replace are cleared, and only then are given slots and texts
// set, so that a given one is not cleared again.
Impairments GivenOver(const CliOptions& options, Impairments stored) {
    for (const Direction direction : kDirections) {
        LinkValues& values = stored.Of(direction);
        for (std::size_t i = 0; i < kImpairmentRows.size(); ++i) {
            if (options.impairments[i]) values.*kImpairmentRows[i].field = options.impairments[i]->Of(direction);
        }
        // What counts is that a drop count was given, not its value: --drop 0 clears stored slots
        // too.
        if (options.Given(&LinkValues::drop)) values.dropSlots.reset();
        // A direction given as "none" holds nullopt here, so "0-9/none" sets slots for l2r, clears
        // those stored for r2l and leaves r2l's drop count as it was.
        if (options.dropSlots) values.dropSlots = options.dropSlots->Of(direction);
        if (options.Given(&LinkValues::lossPct)) values.lossGemodel.reset();
        for (std::size_t i = 0; i < kTextRows.size(); ++i) {
            // Index 0 is l2r and 1 is r2l, the order ParseGivenText stores them in. The result of
            // parse is not looked at, because the text was written by the same row after a parse
            // that succeeded.
            if (options.texts[i]) kTextRows[i].parse((*options.texts[i])[direction == Direction::kL2r ? 0 : 1], values);
        }
        // A model and a plain loss don't stand together: with a stored loss of 5 and a model from
        // --loss-gemodel, the 5 becomes 0 here.
        if (values.lossGemodel) values.lossPct = 0;
    }
    return stored;
}

namespace {

// A row's value for each direction: one number, or two as A/B.
std::optional<GivenValue> ParseGivenValue(const ImpairmentRow& row, const std::string& text) {
    const std::optional<DirectionTexts> halves = SplitPerDirection(text);
    if (!halves) return std::nullopt;
    const std::optional<int> out = ParseRowValue(row, halves->l2r);
    const std::optional<int> back = ParseRowValue(row, halves->r2l);
    // One bad half refuses the whole value, so "80/x" does not set l2r alone.
    if (!out || !back) return std::nullopt;
    return GivenValue(*out, *back);
}

// A text row's value for each direction, canonical.
std::optional<std::array<std::string, 2>> ParseGivenText(const TextRow& row, const std::string& text) {
    const std::optional<DirectionTexts> halves = SplitPerDirection(text);
    LinkValues out;
    LinkValues back;
    // The halves go into scratch LinkValues, to check them and to write them back in the row's own
    // form. The test of halves comes first, since the operands after it dereference it.
    if (!halves || !row.parse(halves->l2r, out) || !row.parse(halves->r2l, back)) return std::nullopt;
    return std::array<std::string, 2>{row.text(out), row.text(back)};
}

// Each direction's slots: a list, or none for the drop count's bursts; not
// none in both. why tells the fault.
std::optional<GivenSlots> ParseGivenSlots(const std::string& text, std::string& why) {
    const std::optional<DirectionTexts> halves = SplitPerDirection(text);
    if (!halves) {
        why = text.empty() ? "no slot is given" : "a direction is empty";
        return std::nullopt;
    }
    GivenSlots given;
    for (const Direction direction : kDirections) {
        const std::string_view half = halves->Of(direction);
        // The side stays nullopt, which GivenOver tells apart from --drop-slots not being given at
        // all.
        if (half == "none") continue;
        std::optional<DropSlots> chosen = DropSlots::Parse(half, why);
        if (chosen && chosen->Count() == 0) why = "no slot is given";
        // why doubles as the fault flag, set just above for a list that parses but holds no slot.
        // It has to be empty on entry, or a good list would be refused.
        if (!chosen || !why.empty()) return std::nullopt;
        (direction == Direction::kL2r ? given.l2r : given.r2l) = chosen;
    }
    // Reached with both sides empty only when each half was "none", as in "none/none".
    if (!given.l2r && !given.r2l) {
        why = "no slot is given";
        return std::nullopt;
    }
    return given;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    // The program's name stays in front: QCommandLineParser::parse takes the first entry for the
    // executable and does not read it as an option.
    QStringList texts;
    for (const std::string& argument : arguments) texts << lagwell::TextOfBytes(argument);
    const auto bytes = [](const QString& value) { return lagwell::BytesOfText(value); };
    QCommandLineParser parser;
    // With this, -json means --json; by default Qt would read it as the short options j, s, o and
    // n.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption section("section", "", "NAME");
    const QCommandLineOption local("local", "", "ADDR:PORT");
    const QCommandLineOption remote("remote", "", "ADDR:PORT");
    const QCommandLineOption duration("duration", "", "SECONDS");
    const QCommandLineOption pool("pool", "", "N");
    const QCommandLineOption json("json", "");
    const QCommandLineOption save("save", "");
    const QCommandLineOption list("list", "");
    const QCommandLineOption plot("plot", "", "RUN.jsonl");
    const QCommandLineOption help("help", "");
    const QCommandLineOption version("version", "");
    const QCommandLineOption dropSlots("drop-slots", "", "LIST");
    const QCommandLineOption srt("srt", "");
    const QCommandLineOption untilShutdown("until-shutdown", "");
    const QCommandLineOption control("control", "");
    const QCommandLineOption schedule("schedule", "", "FILE");
    const QCommandLineOption capture("capture", "", "FILE.pcapng");
    const QCommandLineOption captureLimit("capture-limit", "", "MB");
    const QCommandLineOption captureSnapLength("capture-snaplen", "", "N");
    parser.addOptions({section, local, remote, dropSlots, duration, pool, json, srt, untilShutdown, save, control,
                       schedule, capture, captureLimit, captureSnapLength, list, plot, help, version});
    // These flags come from the row tables, so a new row becomes an option here, in runOptions and
    // in the loops further down without more code.
    for (const ImpairmentRow& row : kImpairmentRows) {
        parser.addOption(QCommandLineOption(QString::fromLatin1(row.flag), "", QString::fromLatin1(row.valueName)));
    }
    for (const TextRow& row : kTextRows) {
        parser.addOption(QCommandLineOption(QString::fromLatin1(row.flag), "", QString::fromLatin1(row.valueName)));
    }
    // Unlike process, parse leaves the error to the caller and does not end the program. It fails
    // on an unknown option or a missing value, and that is found before help is looked at: --help
    // beside an unknown flag is a usage error.
    if (!parser.parse(texts)) return UsageError(parser.errorText());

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
    QStringList runOptions = {"section",  "local",   "remote",         "drop-slots",     "duration",
                              "pool",     "srt",     "until-shutdown", "save",           "control",
                              "schedule", "capture", "capture-limit",  "capture-snaplen"};
    for (const ImpairmentRow& row : kImpairmentRows) runOptions << QString::fromLatin1(row.flag);
    for (const TextRow& row : kTextRows) runOptions << QString::fromLatin1(row.flag);
    // Options are looked up by name, so a new run option has to be named in the list as well, or
    // --list and --plot would accept it and ignore it. json is not in the list because --list
    // takes it; --plot tests for it separately.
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
        // Only the reports are the option's value, the picture is the single positional argument:
        // "--plot run.jsonl out.svg" gives "run.jsonl" as the value and "out.svg" as the
        // positional one.
        if (parser.positionalArguments().size() != 1 || parser.value(plot).isEmpty() ||
            parser.positionalArguments().first().isEmpty()) {
            return UsageError("--plot needs the run's reports and the picture's file: --plot RUN.jsonl OUT.svg");
        }
        line.action = CliAction::kPlot;
        line.plotRun = bytes(parser.value(plot));
        line.plotPicture = bytes(parser.positionalArguments().first());
        return line;
    }
    if (!parser.positionalArguments().isEmpty()) {
        return UsageError("unexpected argument '" + parser.positionalArguments().first() + "'");
    }

    // A reference into line, so what is filled in below leaves with the return at the end, where
    // action still has its default, kRun.
    CliOptions& options = line.options;
    options.json = parser.isSet(json);
    options.srt = parser.isSet(srt);
    options.untilShutdown = parser.isSet(untilShutdown);
    options.save = parser.isSet(save);
    options.control = parser.isSet(control);
    if (parser.isSet(schedule)) {
        options.schedulePath = bytes(parser.value(schedule));
        // An empty path means no schedule in CliOptions, so "--schedule=" would otherwise run
        // without one and say nothing. The capture path below follows the same rule.
        if (options.schedulePath.empty()) return UsageError("--schedule needs a file name");
    }
    if (parser.isSet(capture)) {
        options.capturePath = bytes(parser.value(capture));
        if (options.capturePath.empty()) return UsageError("--capture needs a file name");
    }
    // Without a capture file these two have nothing to apply to, so they are refused rather than
    // dropped silently.
    if ((parser.isSet(captureLimit) || parser.isSet(captureSnapLength)) && !parser.isSet(capture)) {
        return UsageError("--capture-limit and --capture-snaplen go with --capture");
    }
    if (parser.isSet(captureLimit)) {
        const std::optional<int> megabytes = ParseBoundedInt(bytes(parser.value(captureLimit)), 1, kMaxCaptureLimitMb);
        if (!megabytes)
            return UsageError(
                QStringLiteral("--capture-limit needs a whole number of MB, 1..%1").arg(kMaxCaptureLimitMb));
        options.captureLimitMb = static_cast<std::uint64_t>(*megabytes);
    }
    if (parser.isSet(captureSnapLength)) {
        const std::string text = bytes(parser.value(captureSnapLength));
        const std::optional<int> kept = text == "all" ? std::optional<int>(static_cast<int>(kMaxUdpPayload))
                                                      : ParseBoundedInt(text, 0, static_cast<int>(kMaxUdpPayload));
        // Tests for presence, not for the number: 0 is a valid length that keeps no payload.
        if (!kept) {
            return UsageError(QStringLiteral("--capture-snaplen needs a whole number of payload bytes, 0..%1, or all")
                                  .arg(kMaxUdpPayload));
        }
        options.captureSnapLength = static_cast<std::size_t>(*kept);
    }
    if (parser.isSet(section)) {
        options.section = bytes(parser.value(section));
        // An empty section stands for "#1" in CliOptions, so an empty name would silently pick
        // that one.
        if (options.section.empty()) return UsageError("--section needs a name");
        // The window names its sections in text; bytes that are no text
        // could only stand for some other section.
        if (!lagwell::IsUtf8(options.section)) return UsageError("--section needs a name in UTF-8");
    }
    // The assignment runs only when the flag is set, and the optional it leaves is what is tested,
    // so port 0 passes.
    if (parser.isSet(local) && !(options.local = ParseAddressPort(bytes(parser.value(local))))) {
        return UsageError("--local needs a dotted IPv4 address and a port 0..65535, like 127.0.0.1:9000");
    }
    if (parser.isSet(remote) && !(options.remote = ParseAddressPort(bytes(parser.value(remote))))) {
        return UsageError("--remote needs a dotted IPv4 address and a port 0..65535, like 127.0.0.1:9001");
    }
    for (std::size_t i = 0; i < kImpairmentRows.size(); ++i) {
        const ImpairmentRow& row = kImpairmentRows[i];
        const QString flag = QString::fromLatin1(row.flag);
        // An entry left nullopt makes GivenOver keep the section's value; a given 0 is a value
        // like any other and replaces it.
        if (!parser.isSet(flag)) continue;
        const std::optional<GivenValue> value = ParseGivenValue(row, bytes(parser.value(flag)));
        if (!value) {
            return UsageError(QStringLiteral("--%1 needs %2, %3")
                                  .arg(flag, QString::fromLatin1(row.unit), QString::fromStdString(RowRangeText(row))));
        }
        options.impairments[i] = value;
    }
    for (std::size_t i = 0; i < kTextRows.size(); ++i) {
        const TextRow& row = kTextRows[i];
        const QString flag = QString::fromLatin1(row.flag);
        if (!parser.isSet(flag)) continue;
        options.texts[i] = ParseGivenText(row, bytes(parser.value(flag)));
        if (!options.texts[i]) {
            return UsageError(QStringLiteral("--%1 needs %2").arg(flag, QString::fromLatin1(row.expects)));
        }
    }
    // "none" ends a stored model and goes with a loss given.
    const std::optional<std::array<std::string, 2>>& model = options.texts[kLossGemodelRow];
    // A model in one direction is enough to refuse. "--loss 5 --loss-gemodel none" passes, and
    // GivenOver then clears the stored model and keeps the 5.
    if (parser.isSet(QStringLiteral("loss")) && model && ((*model)[0] != "none" || (*model)[1] != "none")) {
        return UsageError("--loss and --loss-gemodel go one at a time");
    }
    if (parser.isSet(dropSlots)) {
        // "drop" here and "loss" above are looked up as text and have to match the flags in
        // kImpairmentRows, or the check would never apply.
        if (parser.isSet(QStringLiteral("drop"))) return UsageError("--drop and --drop-slots go one at a time");
        std::string error;
        options.dropSlots = ParseGivenSlots(bytes(parser.value(dropSlots)), error);
        if (!options.dropSlots) {
            return UsageError(QStringLiteral("--drop-slots needs slots 0..999 and ranges a-b, like 0,5-9,500: ") +
                              QString::fromStdString(error));
        }
    }
    if (parser.isSet(duration) && !(options.durationSeconds = ParseDuration(bytes(parser.value(duration))))) {
        return UsageError("--duration needs a positive number of seconds");
    }
    // The relay's own limits serve both the check and the message, so the two can't drift apart.
    if (parser.isSet(pool) && !(options.poolPackets = ParseBoundedInt(bytes(parser.value(pool)), Relay::kMinPoolPackets,
                                                                      Relay::kMaxPoolPackets))) {
        return UsageError(QStringLiteral("--pool needs a whole number of packets, %1..%2")
                              .arg(Relay::kMinPoolPackets)
                              .arg(Relay::kMaxPoolPackets));
    }
    return line;
}

}  // namespace lagwell
