// The keys of the link's shape in a section: JitterMS, Seed, RateKbit,
// QueueMS and DropSlots are in the file only while they differ from their
// defaults, a file without them reads as the defaults, a value that does not
// read is told and left at its default, and a file of the first release
// stays byte for byte as it was.
#include <gtest/gtest.h>

#include <QSettings>
#include <string>

#include "settings/section_store.h"
#include "settings/store_fixture.h"
#include "support/impairments_of.h"

namespace lagwell {

namespace {

using LinkKeysTest = testsupport::StoreTest;

// Two sections as the first release saved them: six keys each.
const QByteArray kFirstReleaseFile =
    "[%231]\nDelayMS=100\nDrop1000=0\nLocalIP=192.168.0.100\nLocalPort=12345\nRemoteIP=192.168.0.100\n"
    "RemotePort=20000\n\n"
    "[lab2]\nDelayMS=50\nDrop1000=10\nLocalIP=127.0.0.1\nLocalPort=9000\nRemoteIP=127.0.0.1\nRemotePort=9001\n";

DropSlots SlotsOf(const char* text) {
    std::string error;
    const std::optional<DropSlots> parsed = DropSlots::Parse(text, error);
    EXPECT_TRUE(parsed.has_value()) << error;
    return parsed.value_or(DropSlots());
}

// Each value away from its default is written under its key and reads
// back; set back to its default, the key is gone and the file is the one a
// save of the defaults writes.
TEST_F(LinkKeysTest, AKeyIsStoredOnlyWhileItsValueIsNotTheDefault) {
    const struct {
        const char* key;
        void (*set)(Impairments&);
        const char* stored;
    } cases[] = {
        {"JitterMS", [](Impairments& i) { i.l2r.jitterMs = i.r2l.jitterMs = 30; }, "30"},
        {"Seed", [](Impairments& i) { i.l2r.seed = i.r2l.seed = 0; }, "0"},
        {"Seed", [](Impairments& i) { i.l2r.seed = i.r2l.seed = 2147483647; }, "2147483647"},
        {"RateKbit", [](Impairments& i) { i.l2r.rateKbit = i.r2l.rateKbit = 2000; }, "2000"},
        {"QueueMS", [](Impairments& i) { i.l2r.queueMs = i.r2l.queueMs = 250; }, "250"},
        {"DropSlots", [](Impairments& i) { i.l2r.dropSlots = i.r2l.dropSlots = SlotsOf("500, 0,5-9"); },
         "\"0,5-9,500\""},
        // No slot chosen is a choice too: nothing drops, whatever Drop1000 says.
        {"DropSlots", [](Impairments& i) { i.l2r.dropSlots = i.r2l.dropSlots = SlotsOf(""); }, ""},
        // The stages of a real network, shares in percent as the flags take them.
        {"LossPct", [](Impairments& i) { i.l2r.lossPct = i.r2l.lossPct = 2500; }, "2.5"},
        {"ReorderPct", [](Impairments& i) { i.l2r.reorderPct = i.r2l.reorderPct = 25000; }, "25"},
        {"ReorderMS", [](Impairments& i) { i.l2r.reorderMs = i.r2l.reorderMs = 40; }, "40"},
        {"DuplicatePct", [](Impairments& i) { i.l2r.duplicatePct = i.r2l.duplicatePct = 1; }, "0.001"},
        {"CorruptPct", [](Impairments& i) { i.l2r.corruptPct = i.r2l.corruptPct = 200; }, "0.2"},
        {"LossGemodel",
         [](Impairments& i) {
             i.l2r.lossGemodel = i.r2l.lossGemodel = GilbertElliott{1000, 25000, 80000, 0};
         },
         "\"1,25,80\""},
        {"JitterDist", [](Impairments& i) { i.l2r.jitterDist = i.r2l.jitterDist = JitterDistribution::kPareto; },
         "pareto"},
        {"LossPctBack", [](Impairments& i) { i.r2l.lossPct = 100000; }, "100"},
        {"JitterDistBack", [](Impairments& i) { i.r2l.jitterDist = JitterDistribution::kNormal; }, "normal"},
    };
    ASSERT_TRUE(m_store.Save("lab2", SectionValues()));
    const QByteArray defaults = FileText();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << "=" << c.stored);
        SectionValues shaped;
        c.set(shaped.impairments);
        ASSERT_TRUE(m_store.Save("lab2", shaped));
        EXPECT_TRUE(FileText().contains("\n" + QByteArray(c.key) + "=" + c.stored + "\n")) << FileText().constData();
        ReadFromDiskNext();
        EXPECT_EQ(m_store.Load("lab2"), shaped);
        EXPECT_EQ(m_store.LastError(), "");

        ASSERT_TRUE(m_store.Save("lab2", SectionValues()));
        EXPECT_EQ(FileText(), defaults);
    }
    SectionValues dark;
    dark.impairments.l2r.outage = {2000, 3};
    ASSERT_TRUE(m_store.Save("lab2", dark));
    EXPECT_EQ(FileText(), defaults) << "an outage is never stored";
}

TEST_F(LinkKeysTest, AFileOfTheFirstReleaseReadsTheDefaultsAndStaysAsItWas) {
    WriteFile(kFirstReleaseFile);
    const SectionValues lab = m_store.Load("lab2");
    EXPECT_EQ(m_store.LastError(), "");
    EXPECT_EQ(lab.impairments, DelayAndDrop(50, 10)) << "the link's values are their defaults";

    ASSERT_TRUE(m_store.Save("lab2", lab));
    EXPECT_EQ(FileText(), kFirstReleaseFile) << "a save of the same values writes nothing new";

    SectionValues shaped = lab;
    shaped.impairments.l2r.rateKbit = shaped.impairments.r2l.rateKbit = 1000;
    shaped.impairments.l2r.dropSlots = shaped.impairments.r2l.dropSlots = SlotsOf("3");
    ASSERT_TRUE(m_store.Save("lab2", shaped));
    EXPECT_NE(FileText(), kFirstReleaseFile);
    ASSERT_TRUE(m_store.Save("lab2", lab));
    EXPECT_EQ(FileText(), kFirstReleaseFile) << "set back, the file is as the first release wrote it";
}

// A stored value that does not read leaves its impairment at the default
// and names its key in LastError(); the other values of the section read
// as stored. A number outside the flag's range is read as stored: the relay
// limits it where it enters.
TEST_F(LinkKeysTest, AValueThatDoesNotReadIsToldAndLeftAtItsDefault) {
    const struct {
        const char* line;
        const char* named;  // in LastError(); empty: no error
        Impairments loaded;
    } cases[] = {
        {"JitterMS=abc", "JitterMS", DelayAndDrop(7, 3)},
        {"JitterMS=1.5", "JitterMS", DelayAndDrop(7, 3)},
        {"Seed=", "Seed", DelayAndDrop(7, 3)},
        {"RateKbit=99999999999", "RateKbit", DelayAndDrop(7, 3)},
        {"QueueMS=50ms", "QueueMS", DelayAndDrop(7, 3)},
        {"DropSlots=1-x", "DropSlots", DelayAndDrop(7, 3)},
        {"DropSlots=9-2", "DropSlots", DelayAndDrop(7, 3)},
        {"DropSlots=1000", "DropSlots", DelayAndDrop(7, 3)},
        // Out of range: held to it where the relay takes it, and told with
        // the text stored and the value used.
        {"JitterMS= 5000 ", "JitterMS \"5000\" is out of 0..1000, 1000 is used", LinkOf(7, 5000, 0, 100)},
        {"QueueMS=-1", "QueueMS \"-1\" is out of 1..10000, 1 is used", LinkOf(7, 0, 0, -1)},
        {"RateKbitBack=3", "RateKbitBack \"3\" is out of 8..10000000, 8 is used",
         [] {
             Impairments i = DelayAndDrop(7, 3);
             i.r2l.rateKbit = 3;
             return i;
         }()},
        {"LossPct=1e3", "LossPct", DelayAndDrop(7, 3)},
        {"LossPct=1.2345", "LossPct", DelayAndDrop(7, 3)},
        {"LossGemodel=5", "LossGemodel", DelayAndDrop(7, 3)},
        {"JitterDist=gauss", "JitterDist", DelayAndDrop(7, 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Impairments expected = c.loaded;
        expected.l2r.drop = expected.r2l.drop = 3;
        WriteFile(QByteArray("[lab2]\nDelayMS=7\nDrop1000=3\n") + c.line + "\nLocalPort=9000\n");
        ReadFromDiskNext();
        const SectionValues loaded = m_store.Load("lab2");
        EXPECT_EQ(loaded.impairments, expected);
        EXPECT_EQ(loaded.localPort, 9000);
        const std::string error = m_store.LastError();
        if (*c.named == '\0') {
            EXPECT_EQ(error, "");
        } else {
            EXPECT_NE(error.find(c.named), std::string::npos) << error;
            EXPECT_NE(error.find("lab2"), std::string::npos) << error;
        }
    }
    // The next load of a good section clears the error.
    WriteFile("[lab2]\nJitterMS=12\n");
    ReadFromDiskNext();
    EXPECT_EQ(m_store.Load("lab2").impairments.l2r.jitterMs, 12);
    EXPECT_EQ(m_store.LastError(), "");
}

// The way back is stored under its own keys only while it differs from the
// way out; a first-release file loads alike both ways and a save leaves it
// as it was; a back key that does not read keeps the way out's value and is
// told.
TEST_F(LinkKeysTest, TheWayBackIsStoredOnlyWhereItDiffers) {
    SectionValues values;
    values.impairments = LinkOf(80, 5, 2000, 100);
    values.impairments.r2l.delayMs = 20;
    values.impairments.r2l.rateKbit = 0;
    values.impairments.l2r.dropSlots = SlotsOf("0-9");
    ASSERT_TRUE(m_store.Save("lab2", values));
    const QByteArray text = FileText();
    for (const char* stored : {"DelayMS=80", "DelayMSBack=20", "RateKbit=2000", "RateKbitBack=0", "JitterMS=5",
                               "DropSlots=0-9", "DropSlotsBack=none"}) {
        EXPECT_TRUE(text.contains(stored)) << stored << "\n" << text.toStdString();
    }
    for (const char* absent : {"JitterMSBack", "SeedBack", "QueueMSBack", "Drop1000Back"}) {
        EXPECT_FALSE(text.contains(absent)) << absent;
    }
    ReadFromDiskNext();
    EXPECT_EQ(m_store.Load("lab2").impairments, values.impairments);

    // Alike again: every back key goes.
    values.impairments.r2l = values.impairments.l2r;
    ASSERT_TRUE(m_store.Save("lab2", values));
    EXPECT_FALSE(FileText().contains("Back"));

    WriteFile(kFirstReleaseFile);
    ReadFromDiskNext();
    const SectionValues first = m_store.Load("lab2");
    EXPECT_TRUE(first.impairments.Alike());
    ASSERT_TRUE(m_store.Save("lab2", first));
    EXPECT_EQ(FileText(), kFirstReleaseFile);

    WriteFile("[lab2]\nDelayMS=50\nDelayMSBack=fast\nDropSlotsBack=1-x\nJitterMSBack=7\n");
    ReadFromDiskNext();
    const Impairments loaded = m_store.Load("lab2").impairments;
    EXPECT_EQ(loaded.r2l.delayMs, 50);
    EXPECT_FALSE(loaded.r2l.dropSlots);
    EXPECT_EQ(loaded.r2l.jitterMs, 7);
    EXPECT_EQ(loaded.l2r.jitterMs, 0);
    const std::string error = m_store.LastError();
    EXPECT_NE(error.find("DelayMSBack is no whole number, the way out's 50 is used"), std::string::npos) << error;
    EXPECT_NE(error.find("DropSlotsBack is no list of slots"), std::string::npos) << error;
}

}  // namespace

}  // namespace lagwell
