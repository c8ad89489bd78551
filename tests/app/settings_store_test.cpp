// The settings of a section as the window uses them: defaults, what START
// and STOP save, sections kept apart, stored values outside the usual range,
// the pool's size, and nothing saved on close.
#include <QSettings>
#include <QSlider>

#include "support/dialog_fixture.h"
#include "support/udp_endpoint.h"

namespace lagwell {

namespace {

using SettingsStoreTest = testsupport::DialogFixture;

TEST_F(SettingsStoreTest, AnEmptyStoreGivesTheDefaults) {
    Open();
    EXPECT_EQ(Text("localAddress"), "192.168.0.100");
    EXPECT_EQ(Text("localPort"), "12345");
    EXPECT_EQ(Text("remoteAddress"), "192.168.0.100");
    EXPECT_EQ(Text("remotePort"), "20000");
    EXPECT_EQ(Text("delay"), "100");
    EXPECT_EQ(Text("drop"), "0");
    EXPECT_EQ(window->Engine().InForce().l2r.delayMs, 100);
    EXPECT_EQ(window->Engine().InForce().l2r.drop, 0);
}

TEST_F(SettingsStoreTest, StartSavesTheBoxesEvenWhenItFailsAndSectionsStayApart) {
    Open(QStringLiteral("lab2"));
    SetText("localAddress", QStringLiteral("192.0.2.1"));  // not on this host: the bind fails, nothing is sent
    SetText("localPort", QStringLiteral("80x"));
    SetText("remoteAddress", QString());
    SetText("remotePort", QStringLiteral("70000"));
    SetText("delay", QStringLiteral("5000"));
    SetText("drop", QStringLiteral("42"));
    Click("start");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "START");

    const SectionValues saved = SectionStore().Load("lab2");
    EXPECT_EQ(saved.localAddress, "192.0.2.1");
    EXPECT_EQ(saved.localPort, 80);
    EXPECT_EQ(saved.remoteAddress, "");              // present and empty
    EXPECT_EQ(saved.remotePort, 70000);              // not cut to 16 bits
    EXPECT_EQ(saved.impairments.l2r.delayMs, 1000);  // the delay in force
    EXPECT_EQ(saved.impairments.l2r.drop, 42);
    EXPECT_EQ(SectionStore().Load("#1").impairments.l2r.delayMs, LinkValues{}.delayMs);

    Open(QStringLiteral("lab2"));
    EXPECT_EQ(Text("remoteAddress"), "");  // an empty value does not bring back the default
    EXPECT_EQ(Text("localPort"), "80");
    Open(QStringLiteral("#1"));
    EXPECT_EQ(Text("localAddress"), "192.168.0.100");
}

TEST_F(SettingsStoreTest, StopSavesTheBoxes) {
    testsupport::UdpEndpoint echo;
    const int localPort = testsupport::UdpEndpoint::FreePort();
    Open(QStringLiteral("stop"));
    UseLoopback(localPort, echo.Port());
    Click("start");
    ASSERT_TRUE(boxes.empty());
    SetText("delay", QStringLiteral("250"));
    SetText("drop", QStringLiteral("7"));
    Click("stop");
    const SectionValues saved = SectionStore().Load("stop");
    EXPECT_EQ(saved.localAddress, "127.0.0.1");
    EXPECT_EQ(saved.localPort, localPort);
    EXPECT_EQ(saved.remotePort, echo.Port());
    EXPECT_EQ(saved.impairments.l2r.delayMs, 250);
    EXPECT_EQ(saved.impairments.l2r.drop, 7);
}

TEST_F(SettingsStoreTest, StoredValuesOutsideTheUsualRange) {
    const struct {
        std::int32_t delay, drop, port;
        const char *delayBox, *dropBox, *portBox;
        int delayInForce, dropInForce, slider;
    } cases[] = {
        {5000, 5000, -1, "5000", "1000", "-1", 1000, 1000, 1000},
        {-5, -5, 65536, "-5", "-5", "65536", 0, 0, 0},
        {0, 1000, 0, "0", "1000", "0", 0, 1000, 1000},
    };
    for (const auto& c : cases) {
        SectionValues stored;
        stored.impairments.l2r.delayMs = stored.impairments.r2l.delayMs = c.delay;
        stored.impairments.l2r.drop = stored.impairments.r2l.drop = c.drop;
        stored.localPort = c.port;
        ASSERT_TRUE(SectionStore().Save("odd", stored));
        Open(QStringLiteral("odd"));
        EXPECT_EQ(Text("delay"), c.delayBox) << c.delay;
        EXPECT_EQ(Text("drop"), c.dropBox) << c.drop;
        EXPECT_EQ(Text("localPort"), c.portBox) << c.port;
        EXPECT_EQ(window->Engine().InForce().l2r.delayMs, c.delayInForce) << c.delay;
        EXPECT_EQ(window->Engine().InForce().l2r.drop, c.dropInForce) << c.drop;
        EXPECT_EQ(Control<QSlider>("dropSlider")->value(), c.slider) << c.drop;
    }
}

// PoolPackets, put in the file by a user, sizes the window's pool (held to
// the relay's range); START and STOP leave it in the file as it was.
TEST_F(SettingsStoreTest, PoolComesFromTheSectionAndIsNeverWritten) {
    const struct {
        const char* stored;  // nullptr: no key
        int pool;
    } cases[] = {{nullptr, 1000}, {"4000", 4000}, {"1000000", 100000}, {"x", 1000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored != nullptr ? c.stored : "no key");
        QFile::remove(SectionStore().FilePath());
        if (c.stored != nullptr) {
            QSettings(SectionStore().FilePath(), QSettings::IniFormat).setValue("pool/PoolPackets", c.stored);
        }
        Open(QStringLiteral("pool"));
        EXPECT_EQ(window->Engine().PoolPackets(), c.pool);
        EXPECT_EQ(window->Engine().PoolSizes().free, c.pool);
        SetText("localAddress", QStringLiteral("192.0.2.1"));  // not on this host: the bind fails, START saves
        Click("start");
        EXPECT_EQ(QSettings(SectionStore().FilePath(), QSettings::IniFormat).value("pool/PoolPackets").toString(),
                  c.stored != nullptr ? c.stored : "");
        boxes.clear();
    }
}

TEST_F(SettingsStoreTest, ClosingTheWindowSavesNothing) {
    Open(QStringLiteral("quiet"));
    SetText("delay", QStringLiteral("250"));
    window->close();
    window.reset();
    EXPECT_EQ(SectionStore().Load("quiet").impairments.l2r.delayMs, LinkValues{}.delayMs);
    EXPECT_FALSE(QFile::exists(SectionStore().FilePath()));
}

}  // namespace

}  // namespace lagwell
