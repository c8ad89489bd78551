// The SRT view: its table shows every figure of a report under its name,
// each direction in its column; "Not an SRT conversation" until a report
// with SRT figures and for one without; and through a whole run, "SRT
// view..." in the window menu opens it, fed by the window's reports, a new
// capture starting it afresh.
#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>

#include "app/srt_view_window.h"
#include "relay/srt_datagrams.h"
#include "support/dialog_fixture.h"
#include "support/udp_endpoint.h"

namespace lagwell {

namespace {

using testsupport::Bytes;
using testsupport::ToBytes;
using testsupport::UdpEndpoint;

// Every figure its own value, so that a row showing another's shows.
SrtDirectionFigures Distinct(std::int64_t base) {
    SrtDirectionFigures d;
    d.data = base + 1;
    d.retransmitted = base + 2;
    d.handshake = base + 3;
    d.keepalive = base + 4;
    d.ack = base + 5;
    d.nak = base + 6;
    d.ackack = base + 7;
    d.shutdown = base + 8;
    d.dropreq = base + 9;
    d.other = base + 10;
    d.nakLost = base + 11;
    d.dropped = base + 12;
    d.droppedAgain = base + 13;
    d.droppedControl = base + 14;
    d.recovered = base + 15;
    d.givenUp = base + 16;
    d.pending = base + 17;
    d.unfollowed = base + 18;
    d.nakMalformed = base + 19;
    d.filter = base + 20;
    d.filterDropped = base + 21;
    d.rebuilt = base + 22;
    d.nakLostDelivered = base + 23;
    d.droppedAck = base + 24;
    d.droppedNak = base + 25;
    d.droppedAckack = base + 26;
    d.droppedKeepalive = base + 27;
    d.droppedHandshake = base + 28;
    d.droppedShutdown = base + 29;
    d.droppedOther = base + 30;
    d.recoveredLate = base + 31;
    return d;
}

// The cells of a row by its name: L->R, R->L.
struct ShownRow {
    QString l2r;
    QString r2l;
};

class SrtViewTable {
public:
    explicit SrtViewTable(const QWidget& view)
        : m_table(view.findChild<QTableWidget*>()), m_notSrt(view.findChild<QLabel*>("notSrt")) {
        EXPECT_NE(m_table, nullptr);
        EXPECT_NE(m_notSrt, nullptr);
    }

    QStringList Names() const {
        QStringList names;
        for (int row = 0; row < m_table->rowCount(); ++row) names << m_table->verticalHeaderItem(row)->text();
        return names;
    }
    ShownRow Row(const QString& name) const {
        const int row = static_cast<int>(Names().indexOf(name));
        EXPECT_GE(row, 0) << name.toStdString();
        if (row < 0) return {};
        return {m_table->item(row, 0)->text(), m_table->item(row, 1)->text()};
    }
    bool AllEmpty() const {
        for (int row = 0; row < m_table->rowCount(); ++row) {
            if (!m_table->item(row, 0)->text().isEmpty() || !m_table->item(row, 1)->text().isEmpty()) return false;
        }
        return true;
    }
    // Asked of the label's own flag: the view need not be shown.
    bool SaysNotSrt() const { return !m_notSrt->isHidden() && m_notSrt->text() == "Not an SRT conversation"; }
    QStringList Columns() const {
        return {m_table->horizontalHeaderItem(0)->text(), m_table->horizontalHeaderItem(1)->text()};
    }

private:
    const QTableWidget* m_table;
    const QLabel* m_notSrt;
};

TEST(SrtViewWindowTest, TheTableShowsEachFigureOfEachDirectionUnderItsName) {
    SrtViewWindow view;
    const SrtViewTable table(view);
    EXPECT_TRUE(table.SaysNotSrt()) << "before the first report";
    EXPECT_TRUE(table.AllEmpty());
    EXPECT_EQ(table.Columns(), (QStringList{"L->R", "R->L"}));

    SrtFigures srt{Distinct(100), Distinct(200)};
    srt.l2r.recoveryP50Ms = 12.25;
    srt.l2r.recoveryP99Ms = 48.04;
    srt.l2r.recoveryMaxMs = 301;
    srt.l2r.rttMs = 100.5;
    srt.r2l.rttMs = 0.04;  // R->L: no recovery yet
    srt.l2r.latencyMs = 120;
    view.ShowFigures(srt);
    EXPECT_FALSE(table.SaysNotSrt());

    const struct {
        const char* name;
        const char* l2r;
        const char* r2l;
    } rows[] = {
        {"Data packets", "101", "201"},
        {"Retransmitted", "102", "202"},
        {"Filter packets", "120", "220"},
        {"Filter packets dropped", "121", "221"},
        {"Handshake", "103", "203"},
        {"Keepalive", "104", "204"},
        {"ACK", "105", "205"},
        {"NAK", "106", "206"},
        {"ACKACK", "107", "207"},
        {"Shutdown", "108", "208"},
        {"Drop request", "109", "209"},
        {"Other control", "110", "210"},
        {"Lost in NAKs", "111", "211"},
        {"NAK entries malformed", "119", "219"},
        {"Lost in NAKs delivered", "123", "223"},
        {"Dropped by Lagwell", "112", "212"},
        {"Dropped again", "113", "213"},
        {"Dropped control", "114", "214"},
        {"Dropped ACK", "124", "224"},
        {"Dropped NAK", "125", "225"},
        {"Dropped ACKACK", "126", "226"},
        {"Dropped keepalive", "127", "227"},
        {"Dropped handshake", "128", "228"},
        {"Dropped shutdown", "129", "229"},
        {"Dropped other control", "130", "230"},
        {"Recovered", "115", "215"},
        {"Recovered late", "131", "231"},
        {"Rebuilt", "122", "222"},
        {"Given up", "116", "216"},
        {"Pending", "117", "217"},
        {"Not followed", "118", "218"},
        {"Recovery p50 (ms)", "12.250", "-"},
        {"Recovery p99 (ms)", "48.040", "-"},
        {"Recovery max (ms)", "301.000", "-"},
        {"Late recovery p50 (ms)", "-", "-"},
        {"Late recovery p99 (ms)", "-", "-"},
        {"Late recovery max (ms)", "-", "-"},
        {"Latency (ms)", "120.0", "-"},
        {"RTT (ms)", "100.5", "0.0"},
    };
    QStringList names;
    for (const auto& row : rows) {
        names << row.name;
        const ShownRow shown = table.Row(row.name);
        EXPECT_EQ(shown.l2r, row.l2r) << row.name;
        EXPECT_EQ(shown.r2l, row.r2l) << row.name;
    }
    EXPECT_EQ(table.Names(), names) << "every figure, in the JSON report's order";

    // A report of a conversation that is not SRT leaves nothing behind.
    view.ShowFigures(std::nullopt);
    EXPECT_TRUE(table.SaysNotSrt());
    EXPECT_TRUE(table.AllEmpty());
}

class SrtViewRunTest : public testsupport::DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        echo.StartEcho();
        Open(QStringLiteral("srt"));
        UseLoopback(localPort, echo.Port());
    }

    // START, and the client's first datagram captured.
    bool StartAndCapture(const Bytes& first) {
        Click("start");
        client.SendTo(localPort, first);
        const size_t seen = boxes.size();
        return WaitFor([&] { return boxes.size() > seen && boxes.back().text == kLoopStartedText; }, 3000);
    }

    SrtViewWindow* View() const { return window->findChild<SrtViewWindow*>(); }

    UdpEndpoint echo;
    UdpEndpoint client;
    const std::uint16_t localPort = UdpEndpoint::FreePort();
};

TEST_F(SrtViewRunTest, TheMenuOpensTheViewThatTheRunsReportsFeed) {
    // Right below "Traffic graph...", above "About Lagwell...".
    const QList<QAction*> actions = window->WindowMenu().actions();
    ASSERT_GE(actions.size(), 3);
    EXPECT_EQ(actions[actions.size() - 3]->text(), "Traffic &graph...");
    QAction* open = actions[actions.size() - 2];
    EXPECT_EQ(open->text(), "&SRT view...");
    ASSERT_NE(View(), nullptr);
    EXPECT_FALSE(View()->isVisible());
    open->trigger();
    EXPECT_TRUE(View()->isVisible());
    EXPECT_TRUE(View()->isWindow());
    const SrtViewTable table(*View());
    EXPECT_TRUE(table.SaysNotSrt());

    // An SRT caller's induction, then four packets and a retransmission;
    // the echo sends each back, so R->L sees the same.
    ASSERT_TRUE(StartAndCapture(srttest::Handshake(4)));
    for (std::uint32_t seq = 1; seq <= 4; ++seq) client.SendTo(localPort, srttest::Data(seq));
    client.SendTo(localPort, srttest::Data(2, true));
    ASSERT_TRUE(WaitFor([&] { return table.Row("Data packets").r2l == "5"; }, 4000))
        << table.Row("Data packets").r2l.toStdString();
    EXPECT_FALSE(table.SaysNotSrt());
    const struct {
        const char* name;
        const char* count;  // each way
    } rows[] = {{"Data packets", "5"}, {"Retransmitted", "1"}, {"Handshake", "1"}, {"Dropped by Lagwell", "0"}};
    for (const auto& row : rows) {
        EXPECT_EQ(table.Row(row.name).l2r, row.count) << row.name;
        EXPECT_EQ(table.Row(row.name).r2l, row.count) << row.name;
    }
    Click("stop");

    // A plain UDP conversation: its capture and reports leave no SRT
    // figures of the run before.
    ASSERT_TRUE(StartAndCapture(ToBytes("plain")));
    EXPECT_TRUE(table.SaysNotSrt()) << "a new capture";
    EXPECT_TRUE(table.AllEmpty());
    ASSERT_TRUE(WaitFor([&] { return !window->StatisticsText().isEmpty(); }, 2500));
    EXPECT_TRUE(table.SaysNotSrt()) << "a report without SRT figures";
    EXPECT_TRUE(table.AllEmpty());
    Click("stop");
}

}  // namespace

}  // namespace lagwell
