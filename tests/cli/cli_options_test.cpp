// The flags and their checks: what a command line asks for, and the one
// line that tells what is wrong with it.
#include "cli/cli_options.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "support/impairments_of.h"

namespace lagwell {

// The accepted form is strict: four decimal numbers, one colon, a decimal port, nothing around
// them. Ports 0 and 65535 are both ends of the range and 65536 is refused. Short and hexadecimal
// forms such as 127.1 and 0x7f.0.0.1, which inet_aton would take, are refused too, as is a host
// name.
TEST(CliOptions, AddressAndPort) {
    const struct {
        const char* text;
        // Where this is false, the row's address and port are not compared.
        bool valid;
        const char* address;
        int port;
    } cases[] = {
        {"127.0.0.1:9000", true, "127.0.0.1", 9000},
        {"0.0.0.0:0", true, "0.0.0.0", 0},
        {"10.1.2.3:65535", true, "10.1.2.3", 65535},
        {"127.0.0.1:65536", false, "", 0},
        {"127.0.0.1", false, "", 0},
        {"127.0.0.1:", false, "", 0},
        {":9000", false, "", 0},
        {"127.1:9000", false, "", 0},
        {"0x7f.0.0.1:9000", false, "", 0},
        {"256.0.0.1:9000", false, "", 0},
        {"localhost:9000", false, "", 0},
        {"127.0.0.1:+80", false, "", 0},
        {"127.0.0.1:-1", false, "", 0},
        {" 127.0.0.1:80", false, "", 0},
        {"127.0.0.1:80:81", false, "", 0},
    };
    for (const auto& c : cases) {
        const auto parsed = ParseAddressPort(c.text);
        // An ASSERT, because the lines below dereference the result: a row that should parse and
        // does not must end the test here, before an empty value is read.
        ASSERT_EQ(parsed.has_value(), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(parsed->address, c.address);
            EXPECT_EQ(parsed->port, c.port);
        }
    }
}

// Both bounds belong to the range, so 0 and 1000 pass and 1001 does not. Comparing the returned
// optional with a plain number checks two things at once, since an empty one equals no number.
TEST(CliOptions, NumbersInRange) {
    EXPECT_EQ(ParseBoundedInt("0", 0, 1000), 0);
    EXPECT_EQ(ParseBoundedInt("1000", 0, 1000), 1000);
    // Leading zeros do not make a number invalid.
    EXPECT_EQ(ParseBoundedInt("007", 0, 1000), 7);
    // The whole text has to be a number: "12a" and "1e3" must not be read as 12 and 1, nor the
    // space before 5 skipped. The last one does not fit a 32-bit int and has to be refused, not
    // wrapped into some value that might lie within the bounds.
    for (const char* bad : {"1001", "-1", "", "1e3", "12a", " 5", "99999999999"})
        EXPECT_FALSE(ParseBoundedInt(bad, 0, 1000).has_value()) << bad;

    // 2.5 has an exact binary form, so plain equality is enough here.
    EXPECT_EQ(ParseDuration("2.5"), 2.5);
    // 365 * 24 * 3600 = 31536000 seconds is the longest duration accepted; one second more is
    // among the refused texts below.
    EXPECT_EQ(ParseDuration("31536000"), 31536000.0);  // a year
    // "inf", "nan" and "1e99" are numbers to a general reader such as strtod, so reading without
    // an error is not enough. NaN needs care in particular: it compares false with both bounds, so
    // a check that refuses what is below the low or above the high one would let it pass.
    for (const char* bad : {"0", "-1", "abc", "1s", "", "inf", "nan", "1e99", "31536001"})
        EXPECT_FALSE(ParseDuration(bad).has_value()) << bad;
}

// The numbers differ from one another, down to ports 9000 and 9001, so a value stored in a
// neighbour's option fails the test. The flags without a value stand between those with one, which
// shows that they do not swallow the argument after them.
TEST(CliOptions, EveryFlagLandsInItsOption) {
    const CommandLine line = ParseCommandLine(
        {"lagwell-cli", "--section", "lab 2",  "--local",   "127.0.0.1:9000", "--remote",     "10.0.0.2:9001",
         "--delay",     "50",        "--drop", "10",        "--duration",     "2.5",          "--pool",
         "5000",        "--json",    "--save", "--control", "--schedule",     "steps\xff.txt"});
    // The parser's own error line is printed on failure, and the test ends there, as the options
    // of a refused line would only add misleading failures.
    ASSERT_EQ(line.action, CliAction::kRun) << line.error;
    const CliOptions& o = line.options;
    EXPECT_EQ(o.section, "lab 2");
    // Both are optional and are dereferenced below, so their presence is asserted first.
    ASSERT_TRUE(o.local && o.remote);
    EXPECT_EQ(o.local->address, "127.0.0.1");
    EXPECT_EQ(o.local->port, 9000);
    EXPECT_EQ(o.remote->address, "10.0.0.2");
    EXPECT_EQ(o.remote->port, 9001);
    // Given() takes the setting as a pointer to a LinkValues member and returns an optional: the
    // number from the command line, or empty when the flag was absent.
    EXPECT_EQ(o.Given(&LinkValues::delayMs), 50);
    EXPECT_EQ(o.Given(&LinkValues::drop), 10);
    EXPECT_EQ(o.durationSeconds, 2.5);
    EXPECT_EQ(o.poolPackets, 5000);
    EXPECT_TRUE(o.json);
    EXPECT_TRUE(o.save);
    EXPECT_TRUE(o.control);
    // The byte 0xff occurs in no valid UTF-8, so a path that went through a lossy text conversion
    // would come back different.
    EXPECT_EQ(o.schedulePath, "steps\xff.txt");
}

// Covers the flags that shape the link, then the same options on a line that leaves them out.
TEST(CliOptions, LinkFlagsLandInTheirOptions) {
    const CommandLine line = ParseCommandLine(
        {"lagwell-cli", "--jitter", "40", "--seed", "0", "--rate", "2000", "--queue", "250", "--drop-slots", "7, 1-3"});
    ASSERT_EQ(line.action, CliAction::kRun) << line.error;
    const CliOptions& o = line.options;
    EXPECT_EQ(o.Given(&LinkValues::jitterMs), 40);
    // A seed of 0 that was given must be told from no seed at all: the optional holds 0 here and
    // is empty for the line without the flag further down.
    EXPECT_EQ(o.Given(&LinkValues::seed), 0);
    EXPECT_EQ(o.Given(&LinkValues::rateKbit), 2000);
    EXPECT_EQ(o.Given(&LinkValues::queueMs), 250);
    ASSERT_TRUE(o.dropSlots);
    // There are two levels of optional. The outer one tells whether --drop-slots was given, the
    // inner ones whether that direction has slots, which "none" leaves empty. Both inner ones are
    // dereferenced or compared next.
    ASSERT_TRUE(o.dropSlots->l2r && o.dropSlots->r2l);
    // The list was given out of order and with a space after the comma, "7, 1-3". The range is
    // expanded and the slots come back in ascending order.
    EXPECT_EQ(o.dropSlots->l2r->Slots(), std::vector<int>({1, 2, 3, 7}));
    EXPECT_EQ(o.dropSlots->r2l, o.dropSlots->l2r);
    // The || tests whether the optionals hold something, not what they hold, so a delay or drop
    // wrongly set to 0 would fail here too.
    EXPECT_FALSE(o.Given(&LinkValues::delayMs) || o.Given(&LinkValues::drop));

    const CommandLine none = ParseCommandLine({"lagwell-cli", "--delay", "5"});
    // Pointers to members let one loop check the four settings; RowOf() finds the flag that
    // belongs to each, so that a failure names it.
    for (int LinkValues::*field :
         {&LinkValues::jitterMs, &LinkValues::seed, &LinkValues::rateKbit, &LinkValues::queueMs}) {
        EXPECT_FALSE(none.options.Given(field).has_value()) << RowOf(field).flag;
    }
    EXPECT_FALSE(none.options.dropSlots);
}

// The capture's file as argv's bytes; its limit and snap length, or their
// defaults; "all" keeps whole datagrams.
TEST(CliOptions, CaptureFlagsLandInTheirOptions) {
    // The snap length of 0 is a real choice, not a sign for "use the default": it must stay 0 and
    // not turn into the 64 that applies when the flag is absent.
    const CommandLine line = ParseCommandLine(
        {"lagwell-cli", "--capture", "run\xff.pcapng", "--capture-limit", "5", "--capture-snaplen", "0"});
    ASSERT_EQ(line.action, CliAction::kRun) << line.error;
    EXPECT_EQ(line.options.capturePath, "run\xff.pcapng");
    EXPECT_EQ(line.options.captureLimitMb, 5u);
    EXPECT_EQ(line.options.captureSnapLength, 0u);

    // With --capture alone the limit is 100 MB and the snap length 64 bytes.
    const CommandLine defaults = ParseCommandLine({"lagwell-cli", "--capture", "a.pcapng"});
    EXPECT_EQ(defaults.options.captureLimitMb, 100u);
    EXPECT_EQ(defaults.options.captureSnapLength, 64u);
    // "all" is stored as the largest UDP payload. No datagram is longer, so that length cuts
    // nothing and needs no special value.
    EXPECT_EQ(ParseCommandLine({"lagwell-cli", "--capture", "a", "--capture-snaplen", "all"}).options.captureSnapLength,
              kMaxUdpPayload);
    // An empty path stands for a run without a capture. It cannot be confused with a given name,
    // because an empty one is a usage error.
    EXPECT_EQ(ParseCommandLine({"lagwell-cli", "--delay", "5"}).options.capturePath, "");
}

// Each direction takes its own half, client to remote first; one value is
// both.
TEST(CliOptions, PerDirectionValuesGoEachTheirWay) {
    // In a pair the half before the slash goes to l2r and the half after it to r2l, so "80/20" is
    // 80 ms one way and 20 ms the other.
    const CommandLine line =
        ParseCommandLine({"lagwell-cli", "--delay", "80/20", "--rate", "8000/0", "--drop-slots", "0-9/none"});
    ASSERT_EQ(line.action, CliAction::kRun) << line.error;
    // The slot parser reports its faults through this argument; the lists used here are well
    // formed, so its content is not looked at.
    std::string error;
    // The stored section has a drop count as well as slots in both directions, so that the result
    // shows what a direction keeps, replaces or loses.
    Impairments stored = DelayAndDrop(100, 10);
    stored.l2r.dropSlots = stored.r2l.dropSlots = DropSlots::Parse("500", error);
    // GivenOver() lays the values of the command line over the stored ones and returns the values
    // the run would use.
    const Impairments given = GivenOver(line.options, stored);
    EXPECT_EQ(given.l2r.delayMs, 80);
    EXPECT_EQ(given.r2l.delayMs, 20);
    EXPECT_EQ(given.l2r.rateKbit, 8000);
    // A rate of 0 switches the limit off for this direction while the other one keeps 8000 kbit/s.
    EXPECT_EQ(given.r2l.rateKbit, 0);
    EXPECT_EQ(given.l2r.dropSlots, DropSlots::Parse("0-9", error));
    EXPECT_FALSE(given.r2l.dropSlots) << "none: the drop count's bursts that way";
    // The count was stored beside the slots the whole time. Once "none" removes slot 500 from this
    // direction, the stored 10 per 1000 is what remains.
    EXPECT_EQ(given.r2l.drop, 10);
}

// The stages' values land each way, in thousandths of a percent; a random
// loss given ends a stored bursty model, and a bursty model given the
// stored random loss.
TEST(CliOptions, StageValuesGoEachTheirWay) {
    // The conflict is between the flags, not the directions. The model is "none" where the loss is
    // 2.5 and the loss is 0 where the model is set, and the line is still refused. A model of
    // "none" both ways does go with --loss, as a row of the big table below shows.
    const CommandLine line = ParseCommandLine({"lagwell-cli", "--loss", "2.5/0", "--corrupt", "0.2", "--loss-gemodel",
                                               "none/1,25,80", "--jitter-dist", "normal/uniform"});
    ASSERT_EQ(line.action, CliAction::kUsageError) << "loss and gemodel together";
    const CommandLine ok =
        ParseCommandLine({"lagwell-cli", "--loss", "2.5/0", "--corrupt", "0.2", "--jitter-dist", "normal/uniform"});
    ASSERT_EQ(ok.action, CliAction::kRun) << ok.error;
    Impairments stored;
    // In thousandths of a percent this is 1 %, 25 %, 100 % and 0 %, in the order P, R, 1-H, 1-K of
    // the flag.
    stored.r2l.lossGemodel = GilbertElliott{1000, 25000, 100000, 0};
    const Impairments given = GivenOver(ok.options, stored);
    // 2.5 % * 1000 = 2500. Whole thousandths hold the three decimals the flags accept exactly,
    // with no rounding.
    EXPECT_EQ(given.l2r.lossPct, 2500);
    // This 0 was given, so it counts as a choice: it ends the stored model for the direction and
    // leaves it with no loss of either kind.
    EXPECT_EQ(given.r2l.lossPct, 0);
    EXPECT_FALSE(given.r2l.lossGemodel) << "a loss given ends the stored model";
    // 0.2 % is 200 thousandths.
    EXPECT_EQ(given.l2r.corruptPct, 200);
    EXPECT_EQ(given.l2r.jitterDist, JitterDistribution::kNormal);
    EXPECT_EQ(given.r2l.jitterDist, JitterDistribution::kUniform);

    // Now the other way round: a stored random loss of 3 % meets a bursty model from the command
    // line. The loss must go to 0, or both would be set for one direction.
    Impairments lossy;
    lossy.l2r.lossPct = 3000;
    const Impairments bursty = GivenOver(ParseCommandLine({"lagwell-cli", "--loss-gemodel", "1,25,80"}).options, lossy);
    EXPECT_EQ(bursty.l2r.lossPct, 0);
    // With three numbers given, "1,25,80", the fourth is 0.
    EXPECT_EQ(bursty.l2r.lossGemodel, (GilbertElliott{1000, 25000, 80000, 0}));
}

// Chosen slots given replace the section's drop count, and a drop count
// given replaces the section's slots; what is not given stays as stored.
TEST(CliOptions, GivenValuesReplaceTheSections) {
    std::string error;
    // The stored values have a count of 10 and the single slot 4. The two differ in how many
    // datagrams they drop, so it shows which one is in force.
    Impairments stored = LinkOf(300, 20, 1000, 50);
    stored.l2r.drop = stored.r2l.drop = 10;
    stored.l2r.dropSlots = stored.r2l.dropSlots = DropSlots::Parse("4", error);

    // If the stored slot 4 stayed, it would go on deciding the drops and the 5 asked for would
    // have no effect.
    const Impairments byDrop = GivenOver(ParseCommandLine({"lagwell-cli", "--drop", "5"}).options, stored);
    EXPECT_EQ(byDrop.l2r.drop, 5);
    EXPECT_FALSE(byDrop.l2r.dropSlots) << "a drop count given ends the stored slots";

    const Impairments bySlots =
        GivenOver(ParseCommandLine({"lagwell-cli", "--drop-slots", "1-2", "--jitter", "0"}).options, stored);
    // "1-2" and "1,2" are equal: slot lists compare by the slots they contain, not by how they
    // were written.
    EXPECT_EQ(bySlots.l2r.dropSlots, DropSlots::Parse("1,2", error));
    // Slots 1 and 2 make two drops per cycle although the stored count of 10 is still in place, so
    // slots go before the count.
    EXPECT_EQ(DropsPerCycle(bySlots.l2r), 2);
    // Built from the stored values with the two given settings changed, then compared as a whole.
    // A change to some other setting, the drop count among them, fails the test without a line of
    // its own.
    Impairments expected = stored;
    // --jitter 0 replaces the stored jitter; a given zero is not taken for "not given".
    expected.l2r.jitterMs = expected.r2l.jitterMs = 0;
    expected.l2r.dropSlots = expected.r2l.dropSlots = bySlots.l2r.dropSlots;
    EXPECT_EQ(bySlots, expected);

    // With no flags the stored values come through unchanged.
    EXPECT_EQ(GivenOver(ParseCommandLine({"lagwell-cli"}).options, stored), stored);
}

// A default filled in by the parser for one of the link settings would count as given and
// overwrite the value stored in the section, so these must stay empty until a flag sets them.
TEST(CliOptions, FlagsNotGivenStayUnset) {
    const CommandLine line = ParseCommandLine({"lagwell-cli"});
    // The program name alone is a valid line and asks for a run.
    ASSERT_EQ(line.action, CliAction::kRun);
    const CliOptions& o = line.options;
    EXPECT_EQ(o.section, "");
    EXPECT_FALSE(o.local || o.remote || o.Given(&LinkValues::delayMs) || o.Given(&LinkValues::drop) ||
                 o.durationSeconds || o.poolPackets);
    EXPECT_FALSE(o.json || o.save || o.control);
    EXPECT_EQ(o.schedulePath, "");
}

// The two actions that do not start a run: --list may be joined by --json, while --plot needs two
// file names.
TEST(CliOptions, ListAndPlotTakeWhatTheyNeed) {
    const CommandLine list = ParseCommandLine({"lagwell-cli", "--list", "--json"});
    EXPECT_EQ(list.action, CliAction::kList);
    EXPECT_TRUE(list.options.json);
    EXPECT_FALSE(ParseCommandLine({"lagwell-cli", "--list"}).options.json);

    // The run's file is the value of --plot and the picture's file is a free argument, which is
    // why the picture may also come first, as in "run.svg --plot=run.jsonl" below. A lone "-" is
    // taken as a file name, not as an option.
    const CommandLine plot = ParseCommandLine({"lagwell-cli", "--plot", "runs/a.jsonl", "-"});
    EXPECT_EQ(plot.action, CliAction::kPlot);
    EXPECT_EQ(plot.plotRun, "runs/a.jsonl");
    EXPECT_EQ(plot.plotPicture, "-");
}

// One row for each command line, with the action and the message it must lead to. Numeric flags
// are tried at their bounds and one step past them. Help and version go before the value checks:
// "--delay 5000 --help" is help although 5000 is out of range. In a pair each half has to pass
// alone, so "8000/5" fails because 5 is neither 0 nor at least 8.
TEST(CliOptions, CommandLinesAndWhatTheyAskFor) {
    const struct {
        // Without the program name, which the loop below puts in front.
        std::vector<const char*> arguments;
        CliAction action;
        // The whole message, compared exactly, and empty for a line that is accepted. A change to
        // the wording or the range of a flag has to be made in each of its rows.
        const char* error;
    } cases[] = {
        {{"--help"}, CliAction::kHelp, ""},
        {{"--version"}, CliAction::kVersion, ""},
        {{"-help"}, CliAction::kHelp, ""},  // one dash reads as two
        {{"--delay", "5000", "--help"}, CliAction::kHelp, ""},
        {{"--json", "--version"}, CliAction::kVersion, ""},
        {{"--delay", "1001"}, CliAction::kUsageError, "--delay needs a whole number of milliseconds, 0..1000"},
        {{"--drop", "-1"}, CliAction::kUsageError, "--drop needs a whole number of datagrams per 1000, 0..1000"},
        {{"--local", "999.1.1.1:80"},
         CliAction::kUsageError,
         "--local needs a dotted IPv4 address and a port 0..65535, like 127.0.0.1:9000"},
        {{"--remote", "127.0.0.1:65536"},
         CliAction::kUsageError,
         "--remote needs a dotted IPv4 address and a port 0..65535, like 127.0.0.1:9001"},
        {{"--duration", "0"}, CliAction::kUsageError, "--duration needs a positive number of seconds"},
        {{"--pool", "100"}, CliAction::kRun, ""},
        {{"--pool", "100000"}, CliAction::kRun, ""},
        {{"--pool", "99"}, CliAction::kUsageError, "--pool needs a whole number of packets, 100..100000"},
        {{"--pool", "100001"}, CliAction::kUsageError, "--pool needs a whole number of packets, 100..100000"},
        {{"--pool", "2k"}, CliAction::kUsageError, "--pool needs a whole number of packets, 100..100000"},
        {{"--pool", "-500"}, CliAction::kUsageError, "--pool needs a whole number of packets, 100..100000"},
        // The link's shape: each flag within its row's range, the rate off
        // at 0 or at least 8 kbit/s.
        {{"--jitter", "0", "--jitter", "1000"}, CliAction::kRun, ""},
        {{"--jitter", "1001"}, CliAction::kUsageError, "--jitter needs a whole number of milliseconds, 0..1000"},
        {{"--jitter", "-1"}, CliAction::kUsageError, "--jitter needs a whole number of milliseconds, 0..1000"},
        {{"--seed", "0"}, CliAction::kRun, ""},
        {{"--seed", "2147483647"}, CliAction::kRun, ""},
        {{"--seed", "2147483648"}, CliAction::kUsageError, "--seed needs a whole number, 0..2147483647"},
        {{"--seed", "x"}, CliAction::kUsageError, "--seed needs a whole number, 0..2147483647"},
        {{"--rate", "0"}, CliAction::kRun, ""},
        {{"--rate", "8"}, CliAction::kRun, ""},
        {{"--rate", "10000000"}, CliAction::kRun, ""},
        {{"--rate", "1"}, CliAction::kUsageError, "--rate needs 0 or a whole number of kbit/s, 8..10000000"},
        {{"--rate", "7"}, CliAction::kUsageError, "--rate needs 0 or a whole number of kbit/s, 8..10000000"},
        {{"--rate", "10000001"}, CliAction::kUsageError, "--rate needs 0 or a whole number of kbit/s, 8..10000000"},
        {{"--rate", "1M"}, CliAction::kUsageError, "--rate needs 0 or a whole number of kbit/s, 8..10000000"},
        {{"--queue", "1"}, CliAction::kRun, ""},
        {{"--queue", "10000"}, CliAction::kRun, ""},
        {{"--queue", "0"}, CliAction::kUsageError, "--queue needs a whole number of milliseconds, 1..10000"},
        {{"--queue", "10001"}, CliAction::kUsageError, "--queue needs a whole number of milliseconds, 1..10000"},
        {{"--drop-slots", "0,5-9,500"}, CliAction::kRun, ""},
        {{"--drop-slots", "0-999"}, CliAction::kRun, ""},
        {{"--drop-slots", "1-x"},
         CliAction::kUsageError,
         "--drop-slots needs slots 0..999 and ranges a-b, like 0,5-9,500: item 1 (\"1-x\"): \"x\" is not a number"},
        {{"--drop-slots", "5,1000"},
         CliAction::kUsageError,
         "--drop-slots needs slots 0..999 and ranges a-b, like 0,5-9,500: item 2 (\"1000\") is out of 0..999"},
        {{"--drop-slots", "1,"},
         CliAction::kUsageError,
         "--drop-slots needs slots 0..999 and ranges a-b, like 0,5-9,500: the list ends with a comma"},
        {{"--drop-slots", ""},
         CliAction::kUsageError,
         "--drop-slots needs slots 0..999 and ranges a-b, like 0,5-9,500: no slot is given"},
        {{"--drop-slots", " \t "},
         CliAction::kUsageError,
         "--drop-slots needs slots 0..999 and ranges a-b, like 0,5-9,500: no slot is given"},
        {{"--drop", "5", "--drop-slots", "1"}, CliAction::kUsageError, "--drop and --drop-slots go one at a time"},
        {{"--drop-slots", "1", "--drop", "0"}, CliAction::kUsageError, "--drop and --drop-slots go one at a time"},
        {{"--list", "--jitter", "5"}, CliAction::kUsageError, "--list takes no other option than --json"},
        {{"--list", "--drop-slots", "5"}, CliAction::kUsageError, "--list takes no other option than --json"},
        {{"--plot", "run.jsonl", "run.svg", "--rate", "100"}, CliAction::kUsageError, "--plot takes no other option"},
        {{"--section", ""}, CliAction::kUsageError, "--section needs a name"},
        {{"--bogus"}, CliAction::kUsageError, "Unknown option 'bogus'."},
        {{"--delay"}, CliAction::kUsageError, "Missing value after '--delay'."},
        {{"stray"}, CliAction::kUsageError, "unexpected argument 'stray'"},
        {{"--delay", "5", "stray", "other"}, CliAction::kUsageError, "unexpected argument 'stray'"},
        // The first fault in the order of the checks is the one told.
        {{"--drop", "x", "--delay", "x"},
         CliAction::kUsageError,
         "--delay needs a whole number of milliseconds, 0..1000"},
        // --list and --plot run nothing, so they take none of the run's options.
        {{"--list"}, CliAction::kList, ""},
        {{"--json", "-list"}, CliAction::kList, ""},
        {{"--list", "--help"}, CliAction::kHelp, ""},
        {{"--list", "--section", "lab"}, CliAction::kUsageError, "--list takes no other option than --json"},
        {{"--list", "--save"}, CliAction::kUsageError, "--list takes no other option than --json"},
        {{"--list", "--pool", "2000"}, CliAction::kUsageError, "--list takes no other option than --json"},
        {{"--list", "stray"}, CliAction::kUsageError, "--list takes no other option than --json"},
        {{"--plot", "run.jsonl", "run.svg"}, CliAction::kPlot, ""},
        {{"run.svg", "--plot=run.jsonl"}, CliAction::kPlot, ""},
        {{"--plot", "run.jsonl"},
         CliAction::kUsageError,
         "--plot needs the run's reports and the picture's file: --plot RUN.jsonl OUT.svg"},
        {{"--plot", "run.jsonl", "a.svg", "b.svg"},
         CliAction::kUsageError,
         "--plot needs the run's reports and the picture's file: --plot RUN.jsonl OUT.svg"},
        {{"--plot", "run.jsonl", ""},
         CliAction::kUsageError,
         "--plot needs the run's reports and the picture's file: --plot RUN.jsonl OUT.svg"},
        {{"--plot", "run.jsonl", "run.svg", "--json"}, CliAction::kUsageError, "--plot takes no other option"},
        {{"--plot", "run.jsonl", "run.svg", "--delay", "5"}, CliAction::kUsageError, "--plot takes no other option"},
        {{"--list", "--plot", "run.jsonl", "run.svg"}, CliAction::kUsageError, "--list and --plot go one at a time"},
        {{"--schedule", ""}, CliAction::kUsageError, "--schedule needs a file name"},
        {{"--schedule"}, CliAction::kUsageError, "Missing value after '--schedule'."},
        {{"--list", "--control"}, CliAction::kUsageError, "--list takes no other option than --json"},
        {{"--plot", "run.jsonl", "run.svg", "--schedule", "s"}, CliAction::kUsageError, "--plot takes no other option"},
        {{"--capture", ""}, CliAction::kUsageError, "--capture needs a file name"},
        {{"--capture-limit", "5"}, CliAction::kUsageError, "--capture-limit and --capture-snaplen go with --capture"},
        {{"--capture-snaplen", "all"},
         CliAction::kUsageError,
         "--capture-limit and --capture-snaplen go with --capture"},
        {{"--capture", "a", "--capture-limit", "0"},
         CliAction::kUsageError,
         "--capture-limit needs a whole number of MB, 1..1000000"},
        {{"--capture", "a", "--capture-limit", "1000001"},
         CliAction::kUsageError,
         "--capture-limit needs a whole number of MB, 1..1000000"},
        {{"--capture", "a", "--capture-snaplen", "65508"},
         CliAction::kUsageError,
         "--capture-snaplen needs a whole number of payload bytes, 0..65507, or all"},
        {{"--capture", "a", "--capture-snaplen", "-1"},
         CliAction::kUsageError,
         "--capture-snaplen needs a whole number of payload bytes, 0..65507, or all"},
        {{"--capture", "a", "--capture-snaplen", "65507"}, CliAction::kRun, ""},
        {{"--list", "--capture", "a"}, CliAction::kUsageError, "--list takes no other option than --json"},
        {{"--plot", "run.jsonl", "run.svg", "--capture", "a"}, CliAction::kUsageError, "--plot takes no other option"},
        // A value per direction: a malformed pair or a half out of range.
        {{"--delay", "80/20"}, CliAction::kRun, ""},
        {{"--delay", "80/"}, CliAction::kUsageError, "--delay needs a whole number of milliseconds, 0..1000"},
        {{"--delay", "/20"}, CliAction::kUsageError, "--delay needs a whole number of milliseconds, 0..1000"},
        {{"--delay", "1/2/3"}, CliAction::kUsageError, "--delay needs a whole number of milliseconds, 0..1000"},
        {{"--rate", "8000/5"}, CliAction::kUsageError, "--rate needs 0 or a whole number of kbit/s, 8..10000000"},
        {{"--drop-slots", "0-9/none"}, CliAction::kRun, ""},
        {{"--drop-slots", "none/none"},
         CliAction::kUsageError,
         "--drop-slots needs slots 0..999 and ranges a-b, like 0,5-9,500: no slot is given"},
        {{"--drop-slots", "0-9/"},
         CliAction::kUsageError,
         "--drop-slots needs slots 0..999 and ranges a-b, like 0,5-9,500: a direction is empty"},
        // The stages of a real network: shares with up to three decimals.
        {{"--loss", "0.125/100", "--duplicate", "1", "--corrupt", "0.2", "--reorder", "25", "--reorder-ms", "1000"},
         CliAction::kRun,
         ""},
        {{"--loss", "120"}, CliAction::kUsageError, "--loss needs a percentage with up to three decimals, 0..100"},
        {{"--loss", "1e3"}, CliAction::kUsageError, "--loss needs a percentage with up to three decimals, 0..100"},
        {{"--loss", "0.0001"}, CliAction::kUsageError, "--loss needs a percentage with up to three decimals, 0..100"},
        {{"--loss", ".5"}, CliAction::kUsageError, "--loss needs a percentage with up to three decimals, 0..100"},
        {{"--loss", "100.001"}, CliAction::kUsageError, "--loss needs a percentage with up to three decimals, 0..100"},
        {{"--reorder-ms", "-1"}, CliAction::kUsageError, "--reorder-ms needs a whole number of milliseconds, 0..1000"},
        {{"--loss-gemodel", "1,25/none", "--jitter-dist", "pareto"}, CliAction::kRun, ""},
        {{"--loss-gemodel", "5"},
         CliAction::kUsageError,
         "--loss-gemodel needs P,R[,1-H[,1-K]], percentages 0..100 with up to three decimals, or none"},
        {{"--loss-gemodel", "1,2,3,4,5"},
         CliAction::kUsageError,
         "--loss-gemodel needs P,R[,1-H[,1-K]], percentages 0..100 with up to three decimals, or none"},
        {{"--loss", "1", "--loss-gemodel", "1,10"},
         CliAction::kUsageError,
         "--loss and --loss-gemodel go one at a time"},
        {{"--loss", "1", "--loss-gemodel", "none"}, CliAction::kRun, ""},
        {{"--jitter-dist", "gauss"},
         CliAction::kUsageError,
         "--jitter-dist needs uniform, normal, pareto or paretonormal"},
        {{"--list", "--loss", "1"}, CliAction::kUsageError, "--list takes no other option than --json"},
    };
    // The checks are EXPECTs, so a failing row does not hide the rows after it.
    for (const auto& c : cases) {
        // The parser takes its arguments as main() gets them, with the program's name in the first
        // place; without it the first flag would be in that place.
        std::vector<std::string> arguments{"lagwell-cli"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const CommandLine line = ParseCommandLine(arguments);
        // Joins the arguments for the failure message. Each one gets a space before it, so the
        // text starts with a space: " lagwell-cli --delay 1001".
        const std::string shown =
            std::accumulate(arguments.begin(), arguments.end(), std::string(),
                            [](const std::string& a, const std::string& b) { return a + " " + b; });
        EXPECT_EQ(line.action, c.action) << shown;
        EXPECT_EQ(line.error, c.error) << shown;
    }
}

// File names are bytes and need not be UTF-8: they come through, and back
// in a message, exactly as given. A section is named in text, as the
// window names it.
TEST(CliOptions, ArgumentsKeepTheirBytes) {
    // The names mix bytes that are valid UTF-8, a control character and bytes that are not UTF-8.
    // The picture's name has a proper two-byte character directly before a stray 0xfe, so neither
    // may be altered by the presence of the other.
    const CommandLine plot = ParseCommandLine({"lagwell-cli", "--plot", "runs/r\xff\x01.jsonl", "p\xc3\xa9\xfe.svg"});
    ASSERT_EQ(plot.action, CliAction::kPlot) << plot.error;
    EXPECT_EQ(plot.plotRun, "runs/r\xff\x01.jsonl");
    EXPECT_EQ(plot.plotPicture, "p\xc3\xa9\xfe.svg");
    // These three bytes encode the surrogate U+D800, which UTF-8 does not allow. A decoder that
    // puts a replacement character in their place would lose the name. The value is joined with
    // "=" here, the other way to pass one.
    EXPECT_EQ(ParseCommandLine({"lagwell-cli", "--plot=\xed\xa0\x80", "-"}).plotRun, "\xed\xa0\x80");

    EXPECT_EQ(ParseCommandLine({"lagwell-cli", "stray\xff"}).error, "unexpected argument 'stray\xff'");
    // The g ends the escape, as it is not a hexadecimal digit. A letter from a to f after \xff
    // would be read as part of the number, and the literal would have to be split.
    EXPECT_EQ(ParseCommandLine({"lagwell-cli", "--b\xffgus"}).error, "Unknown option 'b\xffgus'.");

    // Valid UTF-8 beyond ASCII is accepted in a section's name and kept byte for byte.
    EXPECT_EQ(ParseCommandLine({"lagwell-cli", "--section", "lab \xc3\xa9"}).options.section, "lab \xc3\xa9");
    // 0xe9 opens a three-byte sequence and nothing follows it, so this is not UTF-8. A file name
    // would be kept as it is; a section's name is refused, with a message different from the one
    // for an empty name.
    const CommandLine section = ParseCommandLine({"lagwell-cli", "--section", "lab \xe9"});
    EXPECT_EQ(section.action, CliAction::kUsageError);
    EXPECT_EQ(section.error, "--section needs a name in UTF-8");
}

// --until-shutdown is an option of a run, off unless given.
TEST(CliOptions, UntilShutdownIsARunOption) {
    // The flag takes no value and is false unless it is given.
    EXPECT_FALSE(ParseCommandLine({"lagwell-cli"}).options.untilShutdown);
    const CommandLine line = ParseCommandLine({"lagwell-cli", "--until-shutdown"});
    ASSERT_EQ(line.action, CliAction::kRun) << line.error;
    EXPECT_TRUE(line.options.untilShutdown);
    // Since it belongs to a run, --list refuses it like the other run options.
    EXPECT_EQ(ParseCommandLine({"lagwell-cli", "--list", "--until-shutdown"}).error,
              "--list takes no other option than --json");
}

}  // namespace lagwell
