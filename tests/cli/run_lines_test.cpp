// What lagwell-cli tells on standard error of where its run stands: the
// wait, a START failure in plain words, each direction's summary.
#include "cli/run_lines.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace lagwell {

namespace {

// The step picks the verb and which of the two addresses is named, then the error picks the
// reason. One error can read differently by step: EACCES from a bind speaks of ports below 1024,
// from a connect it is the system's own text.
TEST(RunLines, StartFailureNamesTheAddressAndPortInPlainWords) {
    const RelayEndpoints endpoints{"192.0.2.1", 9000, "127.0.0.1", 9001};
    const struct {
        Step step;
        int error;
        RelayEndpoints endpoints;
        // A std::string, as some lines are put together at run time: the strerror() ones follow
        // the C library's wording. The long stored address is cut after its escape is spelled out,
        // to 9 + 4 + 3 + 41 characters and three dots, 60 in all.
        std::string line;
    } cases[] = {
        {Step::kBindLocal, EADDRNOTAVAIL, endpoints,
         "lagwell-cli: START could not listen on 192.0.2.1:9000, the local address: this machine has no such address"},
        {Step::kBindLocal, EADDRINUSE, endpoints,
         "lagwell-cli: START could not listen on 192.0.2.1:9000, the local address: another program (or another "
         "relay) holds that port"},
        {Step::kBindLocal,
         EACCES,
         {"0.0.0.0", 80, "", 0},
         "lagwell-cli: START could not listen on 0.0.0.0:80, the local address: a port below 1024 needs the right "
         "to bind it"},
        // Stored values no socket takes, shown as stored, escaped and cut.
        {Step::kBindLocal,
         EINVAL,
         {"127.0.0.1\x1b[2J" + std::string(100, '7'), -1, "", 0},
         "lagwell-cli: START could not listen on 127.0.0.1\\x1b[2J" + std::string(41, '7') +
             "...:-1, the local address: it is no dotted IPv4 address (four numbers 0..255) with a port 0..65535"},
        {Step::kConnectRemote,
         EINVAL,
         {"127.0.0.1", 9000, "localhost", 70000},
         "lagwell-cli: START could not reach localhost:70000, the remote address: it is no dotted IPv4 address (four "
         "numbers 0..255) with a port 0..65535"},
        {Step::kConnectRemote, ENETUNREACH, endpoints,
         "lagwell-cli: START could not reach 127.0.0.1:9001, the remote address: this machine has no route to that "
         "network"},
        {Step::kConnectRemote, EACCES, endpoints,
         "lagwell-cli: START could not reach 127.0.0.1:9001, the remote address: " +
             std::string(std::strerror(EACCES))},
        {Step::kCreateRemoteSocket, EMFILE, endpoints,
         "lagwell-cli: START could not open a UDP socket for 127.0.0.1:9001, the remote address: " +
             std::string(std::strerror(EMFILE))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The whole line is compared, so "step text" turning up in it would fail the case.
        EXPECT_EQ(StartFailureLine(StepResult{c.step, "step text", c.error}, c.endpoints), c.line);
    }
    // Just the local end is named: the remote one plays no part in the wait.
    EXPECT_EQ(WaitingLine(endpoints), "lagwell-cli: waiting for the client on 192.0.2.1:9000");
}

// Drops by each cause, their sum, and the loss as a share of what was read.
TEST(RunLines, SummaryTellsEachDirectionsDropsAndLoss) {
    Figures figures;
    figures.last.l2r = {1, 1, 1, 1, 1, 1, 1};  // the last interval's: not the summary's
    // The drops are 340 + 10 = 350, while read less written is 349, so a summary that subtracts
    // would be caught. 350 / 999 is 35.035 %, shown as 35.04.
    figures.total.l2r.rdPacks = 999;
    figures.total.l2r.wrPacks = 650;
    figures.total.l2r.queueDrops = 340;
    figures.total.l2r.mapDrops = 10;
    // Nothing was set for R->L: with no packet read there is no share to take, and the loss is a
    // dash, not a division by zero.
    EXPECT_EQ(SummaryLines(figures),
              (std::vector<std::string>{
                  "lagwell-cli: L->R summary: read 999, written 650, dropped 350 (drop pattern 10, queue 340), loss "
                  "35.04 %",
                  "lagwell-cli: R->L summary: read 0, written 0, dropped 0 (drop pattern 0, queue 0), loss -"}));
}

}  // namespace

}  // namespace lagwell
