// The texts the engine gives the front ends: the seven-line report and the
// box text of a failed step.
#include "present/report_text.h"

#include <gtest/gtest.h>

#include "relay/steps.h"
#include "support/impairments_of.h"

namespace lagwell {

namespace {

// The whole text is compared, CR LF line ends included, so an added, missing or moved line fails.
TEST(ReportText, SevenLinesOfSettingsQueuesAndLastAndTotalTraffic) {
    struct Case {
        const char* name;
        Figures figures;
        const char* text;
    };
    // The traffic figures are bytes read, bytes written, packets read, packets written: {1000,
    // 4000, 10, 40} prints as 1000/4000 bytes in 10/40 packs. The second case carries on from the
    // first: 4000 + 4999996000 = 5000000000 bytes written, and both the last and the total figure
    // exceed 2^32. The idle case shows that zeros are printed and no line is left out.
    const Case cases[] = {
        {"FirstReport",
         {DelayAndDrop(250, 15),
          {4, 2, 994},
          {{1000, 4000, 10, 40}, {3000, 2000, 30, 20}},
          {{1000, 4000, 10, 40}, {3000, 2000, 30, 20}},
          std::nullopt},
         "Drop 15 packets per 1000 packets\r\n"
         "Delay 250 ms\r\n"
         "FIFO: Local->Remote 4, Remote->Local 2, Free 994.\r\n"
         "Last L->R rd/wr 1000/4000 bytes in 10/40 packs\r\n"
         "Last R->L rd/wr 3000/2000 bytes in 30/20 packs\r\n"
         "Total L->R rd/wr 1000/4000 bytes in 10/40 packs\r\n"
         "Total R->L rd/wr 3000/2000 bytes in 30/20 packs\r\n"},
        {"BeyondThirtyTwoBits",
         {DelayAndDrop(250, 15),
          {4, 2, 994},
          {{100, 4999996000LL, 1, 10}, {700, 300, 7, 3}},
          {{1100, 5000000000LL, 11, 50}, {3700, 2300, 37, 23}},
          std::nullopt},
         "Drop 15 packets per 1000 packets\r\n"
         "Delay 250 ms\r\n"
         "FIFO: Local->Remote 4, Remote->Local 2, Free 994.\r\n"
         "Last L->R rd/wr 100/4999996000 bytes in 1/10 packs\r\n"
         "Last R->L rd/wr 700/300 bytes in 7/3 packs\r\n"
         "Total L->R rd/wr 1100/5000000000 bytes in 11/50 packs\r\n"
         "Total R->L rd/wr 3700/2300 bytes in 37/23 packs\r\n"},
        {"Idle",
         {DelayAndDrop(100, 0), {0, 0, 1000}, {}, {}, std::nullopt},
         "Drop 0 packets per 1000 packets\r\n"
         "Delay 100 ms\r\n"
         "FIFO: Local->Remote 0, Remote->Local 0, Free 1000.\r\n"
         "Last L->R rd/wr 0/0 bytes in 0/0 packs\r\n"
         "Last R->L rd/wr 0/0 bytes in 0/0 packs\r\n"
         "Total L->R rd/wr 0/0 bytes in 0/0 packs\r\n"
         "Total R->L rd/wr 0/0 bytes in 0/0 packs\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(ReportText(c.figures), c.text) << c.name;
}

// A stage of a real network set, or an outage commanded, brings the Link
// line with each stage's totals each way; the way back's line names the
// stages where they differ, and the distribution shows when not uniform.
TEST(ReportText, TheStagesFiguresAreOnTheLinkLineOnlyWhenOneIsSet) {
    // Delay and drop alone bring no Link line; adding nothing but the outage to the same figures
    // does.
    Figures figures;
    figures.impairments = DelayAndDrop(100, 0);
    EXPECT_EQ(ReportText(figures).find("Link:"), std::string::npos);
    figures.impairments.l2r.outage = {2000, 1};
    figures.total.l2r.outageDrops = 190;
    EXPECT_NE(ReportText(figures).find("; outage drops L->R 190, R->L 0;"), std::string::npos) << "an outage too";

    // Starts afresh, or the outage and its 190 drops would still be there, while the text below
    // expects 0 both ways.
    figures = Figures();
    figures.impairments = DelayAndDrop(100, 0);
    figures.impairments.l2r.lossPct = 2500;
    figures.impairments.l2r.jitterMs = figures.impairments.r2l.jitterMs = 10;
    figures.impairments.l2r.jitterDist = figures.impairments.r2l.jitterDist = JitterDistribution::kNormal;
    // The model's figures are in thousandths: 1000 and 25000 print as 1,25. The last two, 100000
    // and 0, are not printed.
    figures.impairments.r2l.lossGemodel = GilbertElliott{1000, 25000, 100000, 0};
    // The counts 7, 4, 3, 2 and 1 all differ, so one printed under the wrong stage or direction
    // shows. They are set in the totals, not in the last figures.
    figures.total.l2r.lossDrops = 7;
    figures.total.r2l.lossDrops = 4;
    figures.total.r2l.reordered = 3;
    figures.total.l2r.duplicated = 2;
    figures.total.r2l.corrupted = 1;
    const std::string text = ReportText(figures);
    // One search spans both lines, so the R->L line must come right after the Link line. It gives
    // the way back's own loss of 0 %, not the 2500 set the other way, and repeats the 10 ms jitter
    // although both ways share it.
    EXPECT_NE(text.find("Link: jitter 10 ms normal, rate 0 kbit/s, queue 100 ms; queue drops L->R 0, R->L 0; "
                        "loss drops L->R 7, R->L 4; outage drops L->R 0, R->L 0; reordered L->R 0, R->L 3; "
                        "duplicated L->R 2, R->L 0; corrupted L->R 0, R->L 1\r\n"
                        "R->L link: drop 0 per 1000, delay 100 ms, jitter 10 ms, rate 0 kbit/s, queue 100 ms, "
                        "loss 0 %, loss-gemodel 1,25\r\n"),
              std::string::npos)
        << text;
}

TEST(StepFailureMessage, NamesTheStepThenGivesItsText) {
    struct Case {
        StepResult result;
        const char* message;
    };
    // The step prints as a number, kBindLocal as 14. The error code is already part of the step's
    // text and is not added again, and an empty text leaves just the heading line with its line
    // end.
    const Case cases[] = {
        {{Step::kBindLocal, "Can't bind socket to local port\r\nerr=99.", 99},
         "ERROR on step 14 !!!\r\nCan't bind socket to local port\r\nerr=99."},
        {{Step::kCaptureWorkerStart, "Can't start worker thread\r\nerr=11.", 11},
         "ERROR on step 4 !!!\r\nCan't start worker thread\r\nerr=11."},
        {{Step::kCaptureNoFreePacket, "", 0}, "ERROR on step 1 !!!\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(StepFailureMessage(c.result), c.message);
}

}  // namespace

}  // namespace lagwell
