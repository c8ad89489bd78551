// PoolPackets: a key a user may put in a section for a larger pool. It is
// read when it is there and never written: a save leaves it as it is, and a
// file without it stays without it.
#include <gtest/gtest.h>

#include <QSettings>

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
    EXPECT_EQ(m_store.Load("lab").impairments.delayMs, 1000);

    ASSERT_TRUE(m_store.Save("lab", Distinct(2)));
    ASSERT_TRUE(m_store.Save("other", Distinct(3)));
    ReadFromDiskNext();
    QSettings file(FilePath(), QSettings::IniFormat);
    EXPECT_EQ(file.value("lab/PoolPackets").toString(), "20000");
    EXPECT_FALSE(file.contains("other/PoolPackets"));
    EXPECT_EQ(m_store.PoolPackets("lab"), 20000);
    EXPECT_EQ(m_store.Load("lab").impairments.delayMs, Distinct(2).impairments.delayMs);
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

}  // namespace

}  // namespace lagwell
