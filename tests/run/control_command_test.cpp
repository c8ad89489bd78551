// Control commands: the texts taken, the one change each makes to the
// impairments in force, the texts refused with the fault named, and the
// text a report lists.
#include "run/control_command.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace lagwell {

namespace {

// Dereferences the parse result with no check, so text must be a valid slot list; the error text
// is dropped.
DropSlots SlotsOf(const std::string& text) {
    std::string error;
    return *DropSlots::Parse(text, error);
}

// In force before each command: every value off its default, slots chosen.
Impairments InForce() {
    // The loss, reorder, duplicate, corrupt, jitterDist and outage fields are not set here and
    // keep what Impairments starts with. The expected values below build on that, such as the 1 in
    // each outage case.
    Impairments i;
    i.l2r.delayMs = i.r2l.delayMs = 100;
    i.l2r.drop = i.r2l.drop = 5;
    i.l2r.jitterMs = i.r2l.jitterMs = 3;
    i.l2r.seed = i.r2l.seed = 4;
    i.l2r.rateKbit = i.r2l.rateKbit = 800;
    i.l2r.queueMs = i.r2l.queueMs = 50;
    // Slots are set next to a drop count of 5 so that both replacements show: a drop command must
    // clear the slots, while a drop-slots command must leave the 5 in place.
    i.l2r.dropSlots = i.r2l.dropSlots = SlotsOf("1,2");
    return i;
}

// Each row's text is parsed and applied to InForce(), and the whole result is compared, so a
// command that also touches a second setting fails as surely as one that misses its own.
TEST(ControlCommand, EachCommandMakesItsOneChange) {
    // Builds a row's expected values by applying one change to a fresh InForce(), so no row sees
    // another's change. The parameter is auto because every lambda has a type of its own.
    const auto with = [](auto change) {
        Impairments i = InForce();
        change(i);
        return i;
    };
    // Rows with odd spacing, leading zeros or unsorted slots have a canonical text that differs
    // from the input: "9, 5-8 ,0" is sorted and joined to "0,5-9". For reset and stop, after is
    // InForce() itself: ChangedFrom alters nothing for them, and only the kind tells the caller
    // what to do.
    const struct {
        std::string text;
        CommandKind kind;
        std::string canonical;
        Impairments after;
    } cases[] = {
        {"delay 50", CommandKind::kImpairments, "delay 50",
         with([](Impairments& i) { i.l2r.delayMs = i.r2l.delayMs = 50; })},
        {" \tdelay\t007 \r", CommandKind::kImpairments, "delay 7",
         with([](Impairments& i) { i.l2r.delayMs = i.r2l.delayMs = 7; })},
        // A drop count replaces the chosen slots, as --drop does.
        {"drop 20", CommandKind::kImpairments, "drop 20", with([](Impairments& i) {
             i.l2r.drop = i.r2l.drop = 20;
             i.l2r.dropSlots.reset();
             i.r2l.dropSlots.reset();
         })},
        {"drop-slots 9, 5-8 ,0", CommandKind::kImpairments, "drop-slots 0,5-9",
         with([](Impairments& i) { i.l2r.dropSlots = i.r2l.dropSlots = SlotsOf("0,5-9"); })},
        {"drop-slots none", CommandKind::kImpairments, "drop-slots none", with([](Impairments& i) {
             // Only the slots go; the drop count of 5 from InForce() stays in the expected values.
             i.l2r.dropSlots.reset();
             i.r2l.dropSlots.reset();
         })},
        {"jitter 1000", CommandKind::kImpairments, "jitter 1000",
         with([](Impairments& i) { i.l2r.jitterMs = i.r2l.jitterMs = 1000; })},
        {"seed 2147483647", CommandKind::kImpairments, "seed 2147483647",
         with([](Impairments& i) { i.l2r.seed = i.r2l.seed = 2147483647; })},
        {"rate 0", CommandKind::kImpairments, "rate 0",
         with([](Impairments& i) { i.l2r.rateKbit = i.r2l.rateKbit = 0; })},
        {"rate 8", CommandKind::kImpairments, "rate 8",
         with([](Impairments& i) { i.l2r.rateKbit = i.r2l.rateKbit = 8; })},
        {"queue 1", CommandKind::kImpairments, "queue 1",
         with([](Impairments& i) { i.l2r.queueMs = i.r2l.queueMs = 1; })},
        // Each direction its own value, client to remote first.
        {"delay 80/20", CommandKind::kImpairments, "delay 80/20", with([](Impairments& i) {
             i.l2r.delayMs = 80;
             i.r2l.delayMs = 20;
         })},
        {"drop 7/7", CommandKind::kImpairments, "drop 7", with([](Impairments& i) {
             // Equal halves mean the same as a single value, so "7/7" is written back as "drop 7".
             // The slots are cleared in both directions, as with the single form.
             i.l2r.drop = i.r2l.drop = 7;
             i.l2r.dropSlots.reset();
             i.r2l.dropSlots.reset();
         })},
        {"drop-slots 0-9 / none", CommandKind::kImpairments, "drop-slots 0-9/none", with([](Impairments& i) {
             // Blanks around the slash are accepted and left out of the canonical text. Each half
             // is read as a list of its own, so one direction can have slots while the other has
             // none.
             i.l2r.dropSlots = SlotsOf("0-9");
             i.r2l.dropSlots.reset();
         })},
        // The stages: shares with up to three decimals, written back short;
        // a random loss ends the bursty model and the model the loss.
        {"loss 2.500", CommandKind::kImpairments, "loss 2.5", with([](Impairments& i) {
             // Percentages are held in thousandths of a percent: 2.500 becomes 2500, and the
             // trailing zeros are gone when it is written back as 2.5.
             i.l2r.lossPct = i.r2l.lossPct = 2500;
             i.l2r.lossGemodel = i.r2l.lossGemodel = std::nullopt;
         })},
        {"loss-gemodel 1,25/none", CommandKind::kImpairments, "loss-gemodel 1,25/none", with([](Impairments& i) {
             // Only the first two of the four shares are given, so the other two take their
             // defaults of 100 % and 0 %: "1,25" becomes 1000, 25000, 100000, 0. The canonical
             // text stays as short as the input.
             i.l2r.lossGemodel = GilbertElliott{1000, 25000, 100000, 0};
             // Zeroing the random loss belongs to the direction that gets a model; the half given
             // as none just has its model reset.
             i.l2r.lossPct = 0;
             i.r2l.lossGemodel.reset();
         })},
        {"loss-gemodel 0.5, 30, 100, 0.001", CommandKind::kImpairments, "loss-gemodel 0.5,30,100,0.001",
         with([](Impairments& i) {
             // 0.001 % is the finest share that can be given and becomes 1, so all three decimals
             // count.
             i.l2r.lossGemodel = i.r2l.lossGemodel = GilbertElliott{500, 30000, 100000, 1};
             i.l2r.lossPct = i.r2l.lossPct = 0;
         })},
        {"reorder 25/0", CommandKind::kImpairments, "reorder 25/0", with([](Impairments& i) {
             i.l2r.reorderPct = 25000;
             i.r2l.reorderPct = 0;
         })},
        {"reorder-ms 40", CommandKind::kImpairments, "reorder-ms 40",
         with([](Impairments& i) { i.l2r.reorderMs = i.r2l.reorderMs = 40; })},
        {"duplicate 100", CommandKind::kImpairments, "duplicate 100",
         with([](Impairments& i) { i.l2r.duplicatePct = i.r2l.duplicatePct = 100000; })},
        {"corrupt 0.2", CommandKind::kImpairments, "corrupt 0.2",
         with([](Impairments& i) { i.l2r.corruptPct = i.r2l.corruptPct = 200; })},
        {"jitter-dist paretonormal/normal", CommandKind::kImpairments, "jitter-dist paretonormal/normal",
         with([](Impairments& i) {
             i.l2r.jitterDist = JitterDistribution::kParetoNormal;
             i.r2l.jitterDist = JitterDistribution::kNormal;
         })},
        // An outage is a new one each time it is commanded.
        {"outage 2000", CommandKind::kImpairments, "outage 2000", with([](Impairments& i) {
             i.l2r.outage = {2000, 1};
             i.r2l.outage = {2000, 1};
         })},
        {"outage 500/0", CommandKind::kImpairments, "outage 500/0", with([](Impairments& i) {
             // The half with length 0 gets the 1 as well: it counts as newly commanded just like
             // the half with 500 ms.
             i.l2r.outage = {500, 1};
             i.r2l.outage = {0, 1};
         })},
        {"reset", CommandKind::kReset, "reset", InForce()},
        {"stop ", CommandKind::kStop, "stop", InForce()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Preset so that the check after the parse can tell whether a successful parse leaves the
        // caller's error text alone.
        std::string error = "untouched";
        const std::optional<Command> command = Command::Parse(c.text, error);
        // ASSERT rather than EXPECT, because the lines below dereference the command; a refusal
        // here ends the whole test, not just this row.
        ASSERT_TRUE(command.has_value()) << error;
        EXPECT_EQ(error, "untouched");
        EXPECT_EQ(command->Kind(), c.kind);
        EXPECT_EQ(command->Text(), c.canonical);
        EXPECT_EQ(command->ChangedFrom(InForce()), c.after);
        // The canonical text must itself be a command with the same effect, so that it can be
        // written out and read back. "drop-slots 0,5-9" has to give the change that "drop-slots 9,
        // 5-8 ,0" gave.
        const std::optional<Command> again = Command::Parse(command->Text(), error);
        ASSERT_TRUE(again.has_value()) << error;
        EXPECT_EQ(again->ChangedFrom(InForce()), c.after);
    }
}

// The messages are compared whole, so any change of wording shows here. The schedule test expects
// some of the same texts behind a "line N: " prefix and has to change with them.
TEST(ControlCommand, BadCommandsAreRefusedNamingTheFault) {
    // Ends every refusal of an unknown name. The order counts, and schedule_test.cpp spells out
    // the same list, so a new command has to be added in both places.
    const std::string commands =
        "; the commands are delay, drop, jitter, seed, rate, queue, loss, reorder, reorder-ms, duplicate, corrupt, "
        "loss-gemodel, jitter-dist, drop-slots, outage, reset, stop";
    // The common start of each drop-slots refusal; the rows add the particular fault, with the
    // item's number counted from 1 where an item is to blame.
    const std::string slots = "drop-slots needs slots 0..999 and ranges a-b, like 0,5-9,500, or none: ";
    // Many rows sit just past a limit, such as 1001 for delay or 2147483648 for seed. Names and
    // words are case-sensitive, so "Delay" and "None" are refused. Leading zeros pass in "007"
    // above, but the eleven digits of "00000000001" do not, although their value is 1. The junk
    // row gives its length of 8 because the text starts with a NUL, which would otherwise end it
    // at once.
    const struct {
        std::string text;
        std::string error;
    } cases[] = {
        {"", "no command"},
        {"bogus 1", "unknown command \"bogus\"" + commands},
        {"Delay 5", "unknown command \"Delay\"" + commands},
        {"delay", "delay needs a whole number of milliseconds, 0..1000"},
        {"delay 1001", "delay needs a whole number of milliseconds, 0..1000, not \"1001\""},
        {"delay -1", "delay needs a whole number of milliseconds, 0..1000, not \"-1\""},
        {"delay 1e3", "delay needs a whole number of milliseconds, 0..1000, not \"1e3\""},
        {"delay 5 6", "delay needs a whole number of milliseconds, 0..1000, not \"5 6\""},
        {"drop 00000000001", "drop needs a whole number of datagrams per 1000, 0..1000, not \"00000000001\""},
        {"seed 2147483648", "seed needs a whole number, 0..2147483647, not \"2147483648\""},
        // Between off and the least that is on: no setting.
        {"rate 5", "rate needs 0 or a whole number of kbit/s, 8..10000000, not \"5\""},
        {"queue 0", "queue needs a whole number of milliseconds, 1..10000, not \"0\""},
        {"reset now", "reset takes no value, not \"now\""},
        {"stop 1", "stop takes no value, not \"1\""},
        {"drop-slots", slots + "no slot is given"},
        {"drop-slots 5-1000", slots + "item 1 (\"5-1000\"): \"1000\" is out of 0..999"},
        {"drop-slots None", slots + "item 1 (\"None\") is not a number"},
        // A malformed pair, and a half out of range.
        {"delay 5/", "delay needs a whole number of milliseconds, 0..1000, not \"5/\""},
        {"delay 1/2/3", "delay needs a whole number of milliseconds, 0..1000, not \"1/2/3\""},
        {"delay 50/1001", "delay needs a whole number of milliseconds, 0..1000, not \"50/1001\""},
        {"drop-slots 1/", slots + "a direction is empty"},
        {"drop-slots none/1000", slots + "item 1 (\"1000\") is out of 0..999"},
        {"loss 120", "loss needs a percentage with up to three decimals, 0..100, not \"120\""},
        {"loss 1e3", "loss needs a percentage with up to three decimals, 0..100, not \"1e3\""},
        {"loss 1.2345", "loss needs a percentage with up to three decimals, 0..100, not \"1.2345\""},
        {"reorder-ms -1", "reorder-ms needs a whole number of milliseconds, 0..1000, not \"-1\""},
        {"loss-gemodel 5",
         "loss-gemodel needs P,R[,1-H[,1-K]], percentages 0..100 with up to three decimals, or none, not \"5\""},
        {"jitter-dist Normal", "jitter-dist needs uniform, normal, pareto or paretonormal, not \"Normal\""},
        {"outage abc", "outage needs a whole number of milliseconds, 0..600000, not \"abc\""},
        {"outage 600001", "outage needs a whole number of milliseconds, 0..600000, not \"600001\""},
        {"outage", "outage needs a whole number of milliseconds, 0..600000"},
        // Junk is quoted short, as text.
        {std::string("\0\xff\x01junk\x7f", 8), "unknown command \"???junk?\"" + commands},
        {"delay " + std::string(5000, '9'),
         "delay needs a whole number of milliseconds, 0..1000, not \"" + std::string(20, '9') + "...\""},
    };
    for (const auto& c : cases) {
        // Cut to 40 characters, as the row with 5000 nines would flood the output of a failure.
        SCOPED_TRACE(c.text.substr(0, 40));
        // New for each row, so a message left by an earlier row cannot pass for this one's.
        std::string error;
        EXPECT_FALSE(Command::Parse(c.text, error).has_value());
        EXPECT_EQ(error, c.error);
    }
}

// A comment takes everything from the # to the end of the line, a carriage return included, and
// the blanks around what is left go too. An empty result means the line holds no command.
TEST(ControlCommand, CommandOfLineLeavesOutCommentsAndLineEnds) {
    const struct {
        const char* line;
        const char* part;
    } cases[] = {
        {"drop 20", "drop 20"},
        {"  drop 20\t# the loss steps up\r", "drop 20"},
        {"drop 20\r", "drop 20"},
        {"# only a comment", ""},
        {" \t\r", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(CommandOfLine(c.line), c.part) << c.line;
}

// A report lists a command whole, but for a slot list too long for it,
// which is cut after a comma.
TEST(ControlCommand, ReportsListLongSlotListsCut) {
    std::string error;
    const std::optional<Command> drop = Command::Parse("drop 20", error);
    EXPECT_EQ(ReportedText(*drop), "drop 20");

    // Every second slot is listed because neighbours would be joined into ranges: 0 to 999 in full
    // would shrink to "0-999" and never need a cut. The 500 separate numbers and their commas come
    // to 1944 characters.
    std::string everyOther = "0";
    for (int slot = 2; slot < 1000; slot += 2) everyOther += "," + std::to_string(slot);
    const std::optional<Command> slots = Command::Parse("drop-slots " + everyOther, error);
    ASSERT_TRUE(slots.has_value()) << error;
    const std::string reported = ReportedText(*slots);
    EXPECT_LE(reported.size(), kLongestReportedCommand);
    // Guards against cutting too much. A number and its comma take at most four characters, so a
    // cut at the last comma that fits loses fewer than 8.
    EXPECT_GT(reported.size(), kLongestReportedCommand - 8);
    // The cut falls after a comma, so no number is shown in part: a 12 left over from 128 would
    // read as another slot.
    ASSERT_EQ(reported.substr(reported.size() - 4), ",...");
    // Without its three dots, the report must be an exact beginning of the full text, the last
    // comma included.
    EXPECT_EQ(slots->Text().substr(0, reported.size() - 3), reported.substr(0, reported.size() - 3));
}

}  // namespace

}  // namespace lagwell
