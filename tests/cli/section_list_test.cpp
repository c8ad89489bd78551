// lagwell-cli --list's two forms: the aligned table and the JSON lines,
// each section with its six values as stored and its pool.
#include "cli/section_list.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <sstream>

#include "support/impairments_of.h"

namespace lagwell {

namespace {

// Gives three sections, in an order the tests index: the defaults, one with its own addresses,
// ports, delay, drop and pool, and one where only the remote port differs. A test that needs a
// link value changes its own copy.
std::vector<NamedSection> TwoSections() {
    SectionValues lab;
    lab.localAddress = "127.0.0.1";
    lab.localPort = 9000;
    lab.remoteAddress = "127.0.0.1";
    lab.remotePort = 9001;
    // Both directions get the same value, which the table then shows as one number, 50, and not as
    // a pair.
    lab.impairments.l2r.delayMs = lab.impairments.r2l.delayMs = 50;
    lab.impairments.l2r.drop = lab.impairments.r2l.drop = 1000;
    SectionValues odd;  // the defaults, but a port as stored beyond 16 bits
    odd.remotePort = 70000;
    return {{QStringLiteral("#1"), SectionValues{}, 1000},
            {QStringLiteral("lab 2"), lab, 25000},
            {QStringLiteral("x"), odd, 1000}};
}

TEST(SectionList, TableAlignsTextLeftAndNumbersRight) {
    // Each column is as wide as its longest entry or its heading, with two spaces between. The
    // pool of 25000 makes the last column five wide, so POOL and 1000 are moved right by one.
    EXPECT_EQ(SectionTable(TwoSections()),
              "SECTION  LOCAL                REMOTE               DELAY  DROP   POOL\n"
              "#1       192.168.0.100:12345  192.168.0.100:20000    100     0   1000\n"
              "lab 2    127.0.0.1:9000       127.0.0.1:9001          50  1000  25000\n"
              "x        192.168.0.100:12345  192.168.0.100:70000    100     0   1000\n");
    // With no section the heading stays, each column only as wide as its word.
    EXPECT_EQ(SectionTable({}), "SECTION  LOCAL  REMOTE  DELAY  DROP  POOL\n");
}

// Names from a hand-written file: the table shows each on its own line,
// escaped, and aligned by the columns a terminal gives it.
TEST(SectionList, TableShowsAnyNameOnOneAlignedLine) {
    // The escape byte is written as the four characters \x1b, which makes the first name 14
    // columns wide, and the others are padded to that. 日本 takes two columns a character, so four,
    // and 😀x takes three, though neither its bytes nor its UTF-16 units number three.
    const std::vector<NamedSection> sections = {
        {QStringLiteral("esc\x1b[31mred"), SectionValues{}, 1000},
        {QStringLiteral("two\nlines\r"), SectionValues{}, 1000},
        {QString::fromUtf8("日本"), SectionValues{}, 1000},
        {QString::fromUtf8("😀x"), SectionValues{}, 1000},
    };
    EXPECT_EQ(SectionTable(sections),
              "SECTION         LOCAL                REMOTE               DELAY  DROP  POOL\n"
              "esc\\x1b[31mred  192.168.0.100:12345  192.168.0.100:20000    100     0  1000\n"
              "two\\nlines\\r    192.168.0.100:12345  192.168.0.100:20000    100     0  1000\n"
              "日本            192.168.0.100:12345  192.168.0.100:20000    100     0  1000\n"
              "😀x             192.168.0.100:12345  192.168.0.100:20000    100     0  1000\n");
}

// A megabyte of name or address takes 40 columns, the port kept.
TEST(SectionList, TableCutsLongTexts) {
    SectionValues longAddress;
    longAddress.remoteAddress = std::string(1000000, '9');
    // The name becomes 37 characters and "...", 40 in all. The address is cut before its port: 31
    // digits, "..." and ":20000" are 40 too, so the port can still be read.
    const std::string table = SectionTable({{QString(1'000'000, u'n'), longAddress, 1000}});
    // Starts after the first line end, so that only the section's row is compared and not the
    // heading.
    EXPECT_EQ(table.substr(table.find('\n') + 1), std::string(37, 'n') + "...  192.168.0.100:12345  " +
                                                      std::string(31, '9') + "...:20000    100     0  1000\n");
}

TEST(SectionList, JsonLinesHoldEachSectionsValues) {
    std::istringstream lines(SectionJsonLines(TwoSections()));
    std::vector<QJsonObject> objects;
    for (std::string line; std::getline(lines, line);) {
        // Text that does not parse gives an empty object, whose values read as "" and 0, so a
        // broken line fails the comparisons below.
        objects.push_back(QJsonDocument::fromJson(QByteArray::fromStdString(line)).object());
    }
    ASSERT_EQ(objects.size(), 3u);
    const QJsonObject& lab = objects[1];
    EXPECT_EQ(lab.value("section").toString(), "lab 2");
    EXPECT_EQ(lab.value("local_address").toString(), "127.0.0.1");
    EXPECT_EQ(lab.value("local_port").toInteger(), 9000);
    EXPECT_EQ(lab.value("remote_address").toString(), "127.0.0.1");
    EXPECT_EQ(lab.value("remote_port").toInteger(), 9001);
    EXPECT_EQ(lab.value("delay").toInteger(), 50);
    EXPECT_EQ(lab.value("drop").toInteger(), 1000);
    EXPECT_EQ(lab.value("pool").toInteger(), 25000);
    EXPECT_EQ(objects[0].value("section").toString(), "#1");
    // The port beyond 16 bits comes out as stored, neither cut to 16 bits nor replaced by the
    // default.
    EXPECT_EQ(objects[2].value("remote_port").toInteger(), 70000);
    // No section gives no line at all, not an empty object or list.
    EXPECT_EQ(SectionJsonLines({}), "");
}

// The link's values by their names, and the chosen slots as the reports
// give them: their list, counted by drop; null when the drop count's bursts
// drop.
TEST(SectionList, JsonLinesHoldTheLinksValues) {
    SectionValues shaped;
    shaped.impairments = LinkOf(50, 20, 2000, 250);
    // Zero is a seed of its own and the default is 1, so a 0 must be written as 0 and not as the
    // default.
    shaped.impairments.l2r.seed = shaped.impairments.r2l.seed = 0;
    // Set along with the slots on purpose: the slots decide, so "drop" below must be 4, the number
    // of slots in 5-7,500, and not this 10.
    shaped.impairments.l2r.drop = shaped.impairments.r2l.drop = 10;
    std::string error;
    shaped.impairments.l2r.dropSlots = shaped.impairments.r2l.dropSlots = DropSlots::Parse("5-7,500", error);
    std::istringstream lines(
        SectionJsonLines({{QStringLiteral("a"), SectionValues{}, 1000}, {QStringLiteral("shaped"), shaped, 1000}}));
    std::vector<QJsonObject> objects;
    for (std::string line; std::getline(lines, line);) {
        objects.push_back(QJsonDocument::fromJson(QByteArray::fromStdString(line)).object());
    }
    ASSERT_EQ(objects.size(), 2u);
    const QJsonObject& plain = objects[0];
    EXPECT_EQ(plain.value("jitter").toInteger(), 0);
    EXPECT_EQ(plain.value("seed").toInteger(), 1);
    EXPECT_EQ(plain.value("rate").toInteger(), 0);
    EXPECT_EQ(plain.value("queue").toInteger(), 100);
    // A missing key would be undefined, for which isNull() is false, so this also checks that
    // "drop_slots" is there.
    EXPECT_TRUE(plain.value("drop_slots").isNull());
    const QJsonObject& link = objects[1];
    EXPECT_EQ(link.value("jitter").toInteger(), 20);
    EXPECT_EQ(link.value("seed").toInteger(), 0);
    EXPECT_EQ(link.value("rate").toInteger(), 2000);
    EXPECT_EQ(link.value("queue").toInteger(), 250);
    // The range is written out: 5-7 becomes 5, 6 and 7.
    EXPECT_EQ(link.value("drop_slots").toArray(), QJsonArray({5, 6, 7, 500}));
    EXPECT_EQ(link.value("drop").toInteger(), 4) << "as the table's DROP and the reports' drop";
}

// Values that differ each way show as the flags take them, and a value not
// used as stored is marked in the table, told under it, and listed as held
// in the JSON.
TEST(SectionList, PerDirectionAndHeldValuesAreShown) {
    SectionValues values;
    values.impairments = DelayAndDrop(1000, 10);
    // Only r2l is changed, so the delay is 1000 one way and 20 the other, and the jitter 0 and 5.
    values.impairments.r2l.delayMs = 20;
    values.impairments.r2l.jitterMs = 5;
    // The last member lists what is held: DelayMS is stored as 5000, but 1000 is in force.
    const std::vector<NamedSection> sections{{QStringLiteral("lab"), values, 1000, {{"DelayMS", "5000", 1000}}}};
    const std::string table = SectionTable(sections);
    // The L->R value comes first, and the mark follows the pair without a space.
    EXPECT_NE(table.find("1000/20*"), std::string::npos) << table;
    // The direction without jitter shows its 0, as 5 alone would read as the value of both.
    EXPECT_NE(table.find("jitter 0/5"), std::string::npos) << table;
    // The line end before the star shows that the note has a line of its own, apart from the mark
    // in the row.
    EXPECT_NE(table.find("\n* in force, not as stored: held to its range, or the default\n"), std::string::npos)
        << table;
    const QJsonObject object = QJsonDocument::fromJson(QByteArray::fromStdString(SectionJsonLines(sections))).object();
    // The plain "delay" holds the L->R value; the other direction's is found under "link".
    EXPECT_EQ(object["delay"].toInt(), 1000);
    EXPECT_EQ(object["link"]["r2l"]["delay"].toInt(), 20);
    // The stored value stays the text it was, "5000", while the used one is a number.
    EXPECT_EQ(object["held"].toArray(),
              QJsonArray({QJsonObject{{"key", "DelayMS"}, {"stored", "5000"}, {"used", 1000}}}));
    const std::string plain = SectionTable({{QStringLiteral("lab"), SectionValues{}, 1000}});
    EXPECT_EQ(plain.find('*'), std::string::npos) << "no mark, no line, when every value is as stored";
}

TEST(SectionList, JsonLinesKeepEveryTextExactly) {
    SectionValues odd;
    // An escape sequence that sets a terminal's title. The table escapes and cuts such texts, but
    // the JSON must give back each character, the million digits below included.
    odd.localAddress = "\x1b]0;title\x07";
    odd.remoteAddress = std::string(1'000'000, '9');
    // Besides control characters these have the quote and backslash that JSON must escape, and
    // U+202E and U+FEFF, which do not show on a screen but belong to the name.
    const QString names[] = {QStringLiteral("esc\x1b[31mred"), QStringLiteral("two\nlines\r\t\"q\"\\"),
                             QString(QChar(0x202E)) + QChar(0xFEFF) + QString::fromUtf8("日本😀"),
                             QString(100'000, u'n')};
    for (const QString& name : names) {
        const std::string line = SectionJsonLines({{name, odd, 1000}});
        // The first line end is also the last character, so the line ends in the name are escaped
        // and a reader can split the output by lines.
        ASSERT_EQ(line.find('\n'), line.size() - 1) << "one line";
        const QJsonObject object = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
        EXPECT_EQ(object.value("section").toString(), name);
        EXPECT_EQ(object.value("local_address").toString().toStdString(), odd.localAddress);
        EXPECT_EQ(object.value("remote_address").toString().toStdString(), odd.remoteAddress);
    }
}

// A LINK column only when a section has a link value, naming those alone.
TEST(SectionList, LinkColumnOnlyWhenASectionHasALink) {
    std::vector<NamedSection> sections = TwoSections();
    EXPECT_EQ(SectionTable(sections).find("LINK"), std::string::npos);
    sections[1].settings.impairments.l2r.jitterMs = sections[1].settings.impairments.r2l.jitterMs = 20;
    sections[1].settings.impairments.l2r.rateKbit = sections[1].settings.impairments.r2l.rateKbit = 1000;
    std::string error;
    // Given as 5-9,0 and shown below as 0,5-9: the slots are listed in rising order, not as typed.
    sections[1].settings.impairments.l2r.dropSlots = sections[1].settings.impairments.r2l.dropSlots =
        DropSlots::Parse("5-9,0", error);
    const std::string table = SectionTable(sections);
    // What is left of the heading after POOL must be the new column and nothing else.
    EXPECT_EQ(table.substr(0, table.find('\n')).substr(table.find("POOL") + 4), "  LINK");
    // The queue and the seed were left at their defaults and are not named.
    EXPECT_NE(table.find("  jitter 20, rate 1000, slots 0,5-9\n"), std::string::npos) << table;
    // The row of #1 ends right after its pool, with no spaces to fill the LINK column, and the
    // next row follows at once.
    EXPECT_NE(table.find("   1000\nlab 2 "), std::string::npos) << "a plain section's line ends with its pool:\n"
                                                                << table;
}

}  // namespace

}  // namespace lagwell
