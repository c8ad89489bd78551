// PoolPackets: a key a user may put in a section for a larger pool. It is
// read when it is there and never written: a save leaves it as it is, and a
// file without it stays without it.
#include <gtest/gtest.h>

#include <QSettings>
#include <string>

#include "relay/relay.h"
#include "run/run.h"
#include "settings/section_store.h"
#include "settings/store_fixture.h"

namespace lagwell {

namespace {

using testsupport::Distinct;
using PoolPacketsTest = testsupport::StoreTest;

TEST_F(PoolPacketsTest, AbsentKeyGivesNoneAndSavesNeverWriteIt) {
    EXPECT_FALSE(m_store.PoolPackets("#1").has_value());
    ASSERT_TRUE(m_store.Save("#1", Distinct(1)));
    EXPECT_FALSE(FileText().contains("PoolPackets")) << FileText().toStdString();
    EXPECT_FALSE(m_store.PoolPackets("#1").has_value());
}

TEST_F(PoolPacketsTest, StoredKeyIsReadAndKeptBySaves) {
    WriteFile("[lab]\nPoolPackets=20000\nDelayMS=1000\n");
    EXPECT_EQ(m_store.PoolPackets("lab"), 20000);
    EXPECT_EQ(m_store.Load("lab").impairments.l2r.delayMs, 1000);

    ASSERT_TRUE(m_store.Save("lab", Distinct(2)));
    ASSERT_TRUE(m_store.Save("other", Distinct(3)));
    ReadFromDiskNext();
    QSettings file(FilePath(), QSettings::IniFormat);
    EXPECT_EQ(file.value("lab/PoolPackets").toString(), "20000");
    EXPECT_FALSE(file.contains("other/PoolPackets"));
    EXPECT_EQ(m_store.PoolPackets("lab"), 20000);
    EXPECT_EQ(m_store.Load("lab").impairments.l2r.delayMs, Distinct(2).impairments.l2r.delayMs);
}

// A number is read as stored, the relay's limit applies later; text that is
// no number is no value.
TEST_F(PoolPacketsTest, ValueIsReadAsAStoredNumber) {
    const struct {
        const char* text;
        std::optional<int> read;
    } cases[] = {{"3000", 3000}, {" 150 ", 150}, {"-1", -1}, {"0", 0}, {"lots", std::nullopt}, {"", std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        WriteFile(QByteArray("[s]\nPoolPackets=") + c.text + "\n");
        ReadFromDiskNext();
        EXPECT_EQ(m_store.PoolPackets("s"), c.read);
    }
}

// What a run's pool becomes: a whole decimal number of any length held to
// the relay's range, never cut to 32 bits (3000000000 is not 100, nor 1e30
// the default); any other text gives the default pool, and Load names the
// key and the section, once, in LastError.
TEST_F(PoolPacketsTest, NumberIsHeldToTheRangeAndOtherTextIsToldAndGivesTheDefault) {
    const std::string told = "settings section s: PoolPackets is no whole number, the default 1000 is used";
    const struct {
        const char* text;
        int pool;
        bool told;
    } cases[] = {
        {"2500", 2500, false},
        {"+2500", 2500, false},
        {"100000", Relay::kMaxPoolPackets, false},
        {"3000000000", Relay::kMaxPoolPackets, false},
        {"4294967396", Relay::kMaxPoolPackets, false},
        {"99999999999999999999999", Relay::kMaxPoolPackets, false},
        {"-5", Relay::kMinPoolPackets, false},
        {"-4294966296", Relay::kMinPoolPackets, false},
        {"-99999999999999999999999", Relay::kMinPoolPackets, false},
        {"1e30", Relay::kDefaultPoolPackets, true},
        {"1e5", Relay::kDefaultPoolPackets, true},
        {"5000.5", Relay::kDefaultPoolPackets, true},
        {"0x1000", Relay::kDefaultPoolPackets, true},
        {"12 packets", Relay::kDefaultPoolPackets, true},
        {"-", Relay::kDefaultPoolPackets, true},
        {"", Relay::kDefaultPoolPackets, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        WriteFile(QByteArray("[s]\nPoolPackets=") + c.text + "\n");
        ReadFromDiskNext();
        EXPECT_EQ(SectionPoolPackets(m_store, "s"), c.pool);
        m_store.Load("s");
        EXPECT_EQ(m_store.LastError(), c.told ? told : "");
    }
}

// The pool's line joins the other unreadable values' in the one line of
// the section; a section without the key tells nothing of it.
TEST_F(PoolPacketsTest, BadPoolTextJoinsTheSectionsOneLine) {
    WriteFile("[s]\nJitterMS=lots\nPoolPackets=1e5\n[t]\nDelayMS=5\n");
    m_store.Load("s");
    EXPECT_EQ(m_store.LastError(),
              "settings section s: JitterMS is no whole number, the default 0 is used; "
              "PoolPackets is no whole number, the default 1000 is used");
    m_store.Load("t");
    EXPECT_EQ(m_store.LastError(), "");
}

}  // namespace

}  // namespace lagwell
