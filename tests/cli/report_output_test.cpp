// What a report looks like on standard output, and a message box on
// standard error.
#include "cli/report_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>

#include "present/box_line.h"

namespace lagwell {

namespace {

// Every figure a different number, so a figure in the wrong field shows.
Figures DistinctFigures() {
    Figures f;
    f.impairments.l2r.drop = f.impairments.r2l.drop = 7;
    f.impairments.l2r.delayMs = f.impairments.r2l.delayMs = 250;
    f.impairments.l2r.jitterMs = f.impairments.r2l.jitterMs = 5;
    f.impairments.l2r.seed = f.impairments.r2l.seed = 6;
    f.impairments.l2r.rateKbit = f.impairments.r2l.rateKbit = 800;
    f.impairments.l2r.queueMs = f.impairments.r2l.queueMs = 200;
    f.fifo = {3, 1, 994};
    f.last.l2r = {11, 12, 13, 14, 15, 1500, 16};
    f.last.r2l = {21, 22, 23, 24, 25, 2500, 26};
    f.total.l2r = {9876543210LL, 9876543211LL, 7654321, 7654322, 7654323, 1, 2};  // beyond 32 bits
    f.total.r2l = {41, 42, 43, 44, 45, 4500, 46};
    f.strangers = {2, 0};
    return f;
}

// Everything the non-blocking read end holds now.
std::string ReadAll(int fd) {
    std::string text;
    char chunk[4096];
    // A read gives -1 once the pipe is empty and 0 once its write end is closed; both end the
    // loop. On a blocking descriptor the last read would wait for as long as a writer stays open.
    ssize_t n;
    while ((n = ::read(fd, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<size_t>(n));
    return text;
}

}  // namespace

// The whole text is compared, so the order of the lines and the empty one that parts two reports
// are fixed. Neither the 1.5 seconds nor the seed is shown, and the link line takes its queue
// drops from the totals, 7654323 and 45, not from the last interval's 15 and 25.
TEST(ReportOutput, TextIsTheWindowsLinesThenAnEmptyLine) {
    EXPECT_EQ(ReportOutput(DistinctFigures(), 1.5, false),
              "Drop 7 packets per 1000 packets\n"
              "Delay 250 ms\n"
              "FIFO: Local->Remote 3, Remote->Local 1, Free 994.\n"
              "Last L->R rd/wr 11/12 bytes in 13/14 packs\n"
              "Last R->L rd/wr 21/22 bytes in 23/24 packs\n"
              "Total L->R rd/wr 9876543210/9876543211 bytes in 7654321/7654322 packs\n"
              "Total R->L rd/wr 41/42 bytes in 43/44 packs\n"
              "Link: jitter 5 ms, rate 800 kbit/s, queue 200 ms; queue drops L->R 7654323, R->L 45\n"
              "\n");
}

TEST(ReportOutput, JsonIsOneCompactObjectPerLine) {
    const auto off = [](const std::string& mapDrops) {
        return "\"corrupted\":0,\"duplicated\":0,\"loss_drops\":0,\"map_drops\":" + mapDrops + ",\"outage_drops\":0,";
    };
    EXPECT_EQ(ReportOutput(DistinctFigures(), 1.5, true),
              "{\"changes\":[],\"corrupt\":0,\"delay\":250,\"drop\":7,\"drop_slots\":null,\"duplicate\":0,"
              "\"fifo\":{\"free\":994,\"local_to_remote\":3,\"remote_to_local\":1},\"jitter\":5,"
              "\"jitter_dist\":\"uniform\",\"last\":{\"l2r\":{" +
                  off("16") +
                  "\"queue_drop_bytes\":1500,\"queue_drops\":15,\"rd_bytes\":11,\"rd_packs\":13,"
                  "\"reordered\":0,\"wr_bytes\":12,\"wr_packs\":14},\"r2l\":{" +
                  off("26") +
                  "\"queue_drop_bytes\":2500,\"queue_drops\":25,\"rd_bytes\":21,\"rd_packs\":23,"
                  "\"reordered\":0,\"wr_bytes\":22,\"wr_packs\":24}},\"loss\":0,\"loss_gemodel\":null,"
                  "\"queue\":200,\"rate\":800,\"reorder\":0,\"reorder_ms\":0,\"seed\":6,\"srt\":null,\"strangers\":{"
                  "\"l2r\":2,\"r2l\":0},\"t\":1.5,"
                  "\"total\":{\"l2r\":{" +
                  off("2") +
                  "\"queue_drop_bytes\":1,\"queue_drops\":7654323,\"rd_bytes\":9876543210,\"rd_packs\":7654321,"
                  "\"reordered\":0,\"wr_bytes\":9876543211,\"wr_packs\":7654322},\"r2l\":{" +
                  off("46") +
                  "\"queue_drop_bytes\":4500,\"queue_drops\":45,\"rd_bytes\":41,\"rd_packs\":43,"
                  "\"reordered\":0,\"wr_bytes\":42,\"wr_packs\":44}}}\n");
}

// Chosen slots: the drop figure is how many, and the list names them.
TEST(ReportOutput, ChosenSlotsShowTheirCountAndList) {
    Figures f = DistinctFigures();
    std::string error;
    f.impairments.l2r.dropSlots = f.impairments.r2l.dropSlots = DropSlots::Parse("0,5-9,500", error);
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(ReportJson(f, 1.0))).object();
    EXPECT_EQ(o["drop"].toInt(), 7);
    EXPECT_EQ(o["drop_slots"].toArray(), QJsonArray({0, 5, 6, 7, 8, 9, 500}));
    EXPECT_EQ(ReportOutput(f, 1.0, false).substr(0, 34), "Drop 7 packets per 1000 packets\nDe");
}

// Directions that differ: the flat keys and the first lines stay the way
// out's, "link" gives each way's values by the same names, and the text adds
// the way back's line.
TEST(ReportOutput, DirectionsThatDifferShowEachWaysValues) {
    Figures f = DistinctFigures();
    std::string error;
    f.impairments.r2l.delayMs = 20;
    f.impairments.r2l.rateKbit = 0;
    f.impairments.r2l.dropSlots = DropSlots::Parse("1-3", error);
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(ReportJson(f, 1.0))).object();
    EXPECT_EQ(o["delay"].toInt(), 250);
    EXPECT_EQ(o["drop_slots"], QJsonValue());
    const QJsonObject l2r = o["link"]["l2r"].toObject();
    const QJsonObject r2l = o["link"]["r2l"].toObject();
    EXPECT_EQ(l2r["delay"].toInt(), 250);
    EXPECT_EQ(l2r["rate"].toInt(), 800);
    EXPECT_EQ(r2l["delay"].toInt(), 20);
    EXPECT_EQ(r2l["rate"].toInt(), 0);
    EXPECT_EQ(r2l["drop"].toInt(), 3);
    EXPECT_EQ(r2l["drop_slots"].toArray(), QJsonArray({1, 2, 3}));
    EXPECT_EQ(r2l.keys(), l2r.keys());
    const std::string text = ReportOutput(f, 1.0, false);
    EXPECT_NE(text.find("Delay 250 ms\n"), std::string::npos);
    EXPECT_NE(text.find("Link: jitter 5 ms, rate 800 kbit/s, queue 200 ms; queue drops L->R 7654323, R->L 45\n"
                        "R->L link: drop 3 per 1000, delay 20 ms, jitter 5 ms, rate 0 kbit/s, queue 200 ms\n\n"),
              std::string::npos)
        << text;
    EXPECT_FALSE(ReportJson(DistinctFigures(), 1.0).find("\"link\"") != std::string::npos)
        << "alike both ways: no link object";
}

// The commands applied since the previous report, in the order applied,
// in the JSON only: the text stays the window's.
TEST(ReportOutput, ChangesAreListedInTheJson) {
    RunChanges changes;
    changes.listed = {{12.004, "drop 20"}, {12.5, "reset"}};
    const std::string json = ReportJson(DistinctFigures(), 13.0, changes);
    EXPECT_EQ(json.substr(0, json.find("\"corrupt\"")),
              "{\"changes\":[{\"command\":\"drop 20\",\"t\":12.004},{\"command\":\"reset\",\"t\":12.5}],");
    EXPECT_EQ(json.find("changes_left_off"), std::string::npos);
    EXPECT_EQ(ReportOutput(DistinctFigures(), 13.0, false, changes), ReportOutput(DistinctFigures(), 13.0, false));
}

// A report stays one whole write: the changes it has no room for, and those
// the run left off, are counted instead.
TEST(ReportOutput, ChangesBeyondOneWholeWriteAreCounted) {
    RunChanges changes;
    for (std::size_t i = 0; i < RunChanges::kMostKept; ++i) {
        changes.listed.push_back({86400.001 + static_cast<double>(i), std::string(kLongestReportedCommand, 'c')});
    }
    changes.leftOff = 7;
    const std::string line = ReportOutput(DistinctFigures(), 86500.0, true, changes);
    EXPECT_LE(line.size(), System::kMaxWholeWrite);
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
    const QJsonArray listed = o["changes"].toArray();
    ASSERT_GT(listed.size(), 5);
    EXPECT_EQ(listed.size() + o["changes_left_off"].toInteger(), 107);
    for (qsizetype i = 0; i < listed.size(); ++i) {
        EXPECT_EQ(listed[i]["t"].toDouble(), changes.listed[static_cast<std::size_t>(i)].seconds) << i;
    }

    // A report whose rest is longer than one whole write still lists some.
    Figures f = DistinctFigures();
    std::string error;
    f.impairments.l2r.dropSlots = f.impairments.r2l.dropSlots = DropSlots::Parse("0-999", error);
    const QJsonObject withSlots =
        QJsonDocument::fromJson(QByteArray::fromStdString(ReportJson(f, 1.0, changes))).object();
    const qsizetype shown = withSlots["changes"].toArray().size();
    EXPECT_GE(shown, 3);
    EXPECT_LE(
        static_cast<std::size_t>(QJsonDocument(withSlots["changes"].toArray()).toJson(QJsonDocument::Compact).size()),
        kLeastChangesRoom);
    EXPECT_EQ(shown + withSlots["changes_left_off"].toInteger(), 107);
}

TEST(ReportOutput, JsonReadsBackAsTheFigures) {
    const Figures f = DistinctFigures();
    for (const double seconds : {0.0, 0.999, 2.0, 86400.25}) {
        const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(ReportJson(f, seconds))).object();
        EXPECT_EQ(o["t"].toDouble(), seconds);
        EXPECT_EQ(o["total"]["l2r"]["rd_bytes"].toInteger(), f.total.l2r.rdBytes);
        EXPECT_EQ(o["total"]["l2r"]["wr_packs"].toInteger(), f.total.l2r.wrPacks);
        EXPECT_EQ(o["last"]["r2l"]["wr_bytes"].toInteger(), f.last.r2l.wrBytes);
        EXPECT_EQ(o["fifo"]["remote_to_local"].toInt(), f.fifo.remoteToLocal);
        EXPECT_EQ(o["total"]["r2l"]["queue_drops"].toInteger(), f.total.r2l.queueDrops);
        EXPECT_EQ(o["rate"].toInt(), f.impairments.l2r.rateKbit);
    }
}

// Makes the pipe full through its write end, left as it was after.
void FillPipe(int writeEnd) {
    const int flags = ::fcntl(writeEnd, F_GETFL);
    ::fcntl(writeEnd, F_SETFL, flags | O_NONBLOCK);
    const std::string filler(4096, '#');
    while (::write(writeEnd, filler.data(), filler.size()) > 0) {
    }
    ::fcntl(writeEnd, F_SETFL, flags);
}

// A report with 1000 chosen slots: longer than a pipe takes in one write.
std::string LongReport() {
    Figures f = DistinctFigures();
    std::string error;
    f.impairments.l2r.dropSlots = f.impairments.r2l.dropSlots = DropSlots::Parse("0-999", error);
    return ReportOutput(f, 2.0, true);
}

class ReportWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::pipe2(m_ends, O_CLOEXEC), 0);
        ::fcntl(m_ends[0], F_SETFL, O_NONBLOCK);  // the test's reads never wait; the writer's end is as a shell's
    }
    void TearDown() override {
        m_system.GiveUpWriting();
        ::close(m_ends[0]);
        ::close(m_ends[1]);
    }
    // What the pipe holds after the filler.
    std::string ReadAfterFiller() {
        const std::string text = ReadAll(m_ends[0]);
        return text.substr(std::min(text.find_first_not_of('#'), text.size()));
    }

    System m_system;
    int m_ends[2] = {-1, -1};
};

// Reports go out whole or not at all: a full pipe takes nothing of one,
// which is dropped and counted, and the report after it, once there is
// room, is whole again.
TEST_F(ReportWriterTest, AReportFindingNoRoomIsDroppedWhole) {
    ReportWriter writer(m_system, m_ends[1]);
    writer.Write(ReportOutput(DistinctFigures(), 3.0, true));
    writer.Write(ReportOutput(DistinctFigures(), 4.0, false));
    EXPECT_EQ(ReadAll(m_ends[0]),
              ReportOutput(DistinctFigures(), 3.0, true) + ReportOutput(DistinctFigures(), 4.0, false));

    FillPipe(m_ends[1]);
    writer.Write(ReportOutput(DistinctFigures(), 5.0, true));
    EXPECT_FALSE(writer.Owed());
    EXPECT_EQ(writer.Dropped(), 1u);
    EXPECT_EQ(ReadAfterFiller(), "") << "a part of the report went out";
    writer.Write(ReportOutput(DistinctFigures(), 6.0, true));
    EXPECT_EQ(ReadAll(m_ends[0]), ReportOutput(DistinctFigures(), 6.0, true));
    EXPECT_EQ(writer.Dropped(), 1u);
}

// A report longer than one whole write reaches a reader that keeps up
// whole: at once into room, else a piece now and the rest as the reader
// makes room, with nothing else of the process inside it (a debug line on
// the same pipe, the next report, which is dropped: the reader lags).
TEST_F(ReportWriterTest, ALongReportReachesAReaderThatKeepsUpWhole) {
    const std::string report = LongReport();
    ASSERT_GT(report.size(), System::kMaxWholeWrite);
    ReportWriter writer(m_system, m_ends[1]);
    writer.Write(report);
    EXPECT_FALSE(writer.Owed());
    EXPECT_EQ(ReadAll(m_ends[0]), report);

    FillPipe(m_ends[1]);
    char room[System::kMaxWholeWrite];
    ASSERT_EQ(::read(m_ends[0], room, sizeof room), static_cast<ssize_t>(sizeof room));
    writer.Write(report);
    ASSERT_TRUE(writer.Owed()) << "the pipe had room for one piece";
    writer.Write(ReportOutput(DistinctFigures(), 3.0, true));
    EXPECT_EQ(writer.Dropped(), 1u);
    std::string got = ReadAfterFiller();
    EXPECT_EQ(got, report.substr(0, System::kMaxWholeWrite));
    EXPECT_EQ(m_system.WriteWithoutWaiting(m_ends[1], "a debug line\n"), System::WriteOutcome::kNoRoom)
        << "a line would land inside the report";
    writer.WriteOn();
    EXPECT_FALSE(writer.Owed());
    got += ReadAll(m_ends[0]);
    EXPECT_EQ(got, report);
    EXPECT_EQ(m_system.WriteWithoutWaiting(m_ends[1], "a debug line\n"), System::WriteOutcome::kWritten);

    // Given up at the end, the rest never goes out and lines do again.
    FillPipe(m_ends[1]);
    ASSERT_EQ(::read(m_ends[0], room, sizeof room), static_cast<ssize_t>(sizeof room));
    writer.Write(report);
    ASSERT_TRUE(writer.Owed());
    EXPECT_EQ(writer.GiveUp(), report.size() - System::kMaxWholeWrite);
    EXPECT_FALSE(writer.Owed());
    ReadAll(m_ends[0]);
    EXPECT_EQ(m_system.WriteWithoutWaiting(m_ends[1], "a debug line\n"), System::WriteOutcome::kWritten);
}

// The largest figures a run reaches, with a link line and 300 chosen slots
// spread over the cycle, still make a whole report: its text one whole write,
// its JSON one object on a line with every figure as it was. A
// count of datagrams reaches at most a million a second for a century
// (16 digits), bytes 1535 times that; only the NAK loss sums reach the
// largest count, where they are held; times are kept to the microsecond,
// an RTT to 32 bits of them, a latency to 16 bits of ms.
TEST(ReportOutput, LargestFiguresMakeAWholeReport) {
    constexpr std::int64_t kDatagrams = 3155760000000000;  // 10^6 a second for 100 years
    constexpr std::int64_t kBytes = 1535 * kDatagrams;
    constexpr double kLongestMs = 3155759999999.999;
    Figures f;
    for (const ImpairmentRow& row : kImpairmentRows)
        f.impairments.l2r.*row.field = f.impairments.r2l.*row.field = INT_MIN;
    f.impairments.l2r.jitterMs = f.impairments.r2l.jitterMs = INT_MAX;
    std::string chosen = "999";
    for (int slot = 700; slot < 999; ++slot) chosen += "," + std::to_string(slot - (slot % 2 == 0 ? 700 : 0));
    std::string error;
    f.impairments.l2r.dropSlots = f.impairments.r2l.dropSlots = DropSlots::Parse(chosen, error);
    ASSERT_EQ(f.impairments.l2r.dropSlots->Count(), 300) << error;
    f.fifo = {INT_MIN, INT_MIN, INT_MIN};
    for (TrafficFigures* t : {&f.last, &f.total}) {
        for (DirectionFigures* d : {&t->l2r, &t->r2l}) {
            *d = {kBytes, kBytes, kDatagrams, kDatagrams, kDatagrams, kBytes};
        }
    }
    SrtDirectionFigures srt;
    for (const SrtCountField& field : kSrtCountFields) srt.*field.member = kDatagrams;
    srt.nakLost = srt.nakLostDelivered = INT64_MAX;
    srt.recoveryP50Ms = srt.recoveryP99Ms = srt.recoveryMaxMs = kLongestMs;
    srt.recoveryLateP50Ms = srt.recoveryLateP99Ms = srt.recoveryLateMaxMs = kLongestMs;
    srt.rttMs = 4294967.295;
    srt.latencyMs = 65535;
    f.srt = SrtFigures{srt, srt};
    // The text stays one whole write; the JSON, longer with its lists,
    // reaches a pipe in pieces (ReportWriter) and must stay one object on
    // one line, every figure as large as it was.
    const std::string text = ReportOutput(f, 3155760000.123456, false, {}, true);
    EXPECT_LE(text.size(), System::kMaxWholeWrite) << text.size();
    const std::string json = ReportOutput(f, 3155760000.123456, true, {}, true);
    ASSERT_EQ(json.find('\n'), json.size() - 1);
    QJsonParseError parsed{};
    const QJsonObject object = QJsonDocument::fromJson(QByteArray::fromStdString(json), &parsed).object();
    ASSERT_EQ(parsed.error, QJsonParseError::NoError) << parsed.errorString().toStdString();
    EXPECT_EQ(object["total"]["r2l"]["rd_bytes"].toInteger(), kBytes);
    EXPECT_EQ(object["srt"]["l2r"]["nak_lost"].toInteger(), INT64_MAX);
}

// A CR LF pair folds into one separator, while a lone CR or LF, and each half of an LF CR, gives
// its own. Nothing is trimmed: a break at the end leaves a separator there, and an empty text
// leaves the caption with its colon and space.
TEST(BoxLines, CaptionColonTextWithLineBreaksFolded) {
    const struct {
        const char* caption;
        const char* text;
        const char* line;
    } cases[] = {
        {"START", "ERROR on step 14 !!!\r\nCan't bind socket to local port\r\nerr=99.",
         "START: ERROR on step 14 !!! | Can't bind socket to local port | err=99."},
        {"Init SRT client connection", "ERROR on step 0 !!!\r\n", "Init SRT client connection: ERROR on step 0 !!! | "},
        {"lagwell", "a\nb\rc", "lagwell: a | b | c"},
        {"lagwell", "a\n\nb\r\rc\n\r", "lagwell: a |  | b |  | c |  | "},
        {"lagwell", "", "lagwell: "},
    };
    for (const auto& c : cases) EXPECT_EQ(FoldBoxLine(c.caption, c.text), c.line) << c.text;
}

}  // namespace lagwell
