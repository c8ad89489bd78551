// "Capture to file..." in the window: the file chosen is written from the
// next START until STOP, and then the entry is off; a file that cannot be
// written is told in a box and START is not made. Whole runs on 127.0.0.1.
#include <QAction>
#include <QFile>
#include <QTemporaryDir>

#include "pcap/pcapng_reader.h"
#include "run/run.h"
#include "support/dialog_fixture.h"
#include "support/udp_endpoint.h"

namespace lagwell {

namespace {

using testsupport::UdpEndpoint;

class CaptureToFileTest : public testsupport::DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        ASSERT_TRUE(folder.isValid());
        echo.StartEcho();
        Open(QStringLiteral("captured"));
        UseLoopback(localPort, echo.Port());
        SetText("delay", QStringLiteral("10"));
    }

    QAction* Entry() const {
        for (QAction* action : window->WindowMenu().actions()) {
            if (action->text() == "Ca&pture to file...") return action;
        }
        return nullptr;
    }

    QTemporaryDir folder;
    UdpEndpoint echo;
    UdpEndpoint client;
    const std::uint16_t localPort = UdpEndpoint::FreePort();
};

TEST_F(CaptureToFileTest, TheChosenFileHoldsTheRunUntilStop) {
    ASSERT_NE(Entry(), nullptr);
    EXPECT_FALSE(Entry()->isChecked());
    const QString path = folder.filePath(QStringLiteral("run.pcapng"));
    window->CaptureTo(path);
    EXPECT_TRUE(Entry()->isChecked());

    Click("start");
    client.SendTo(localPort, "first");
    ASSERT_TRUE(WaitFor([&] { return !boxes.empty() && boxes.back().text == kLoopStartedText; }, 3000));
    std::string answer;
    ASSERT_TRUE(client.Receive(answer));
    Click("stop");
    EXPECT_FALSE(Entry()->isChecked()) << "on until STOP";
    EXPECT_EQ(boxes.size(), 1u) << "nothing to tell of the capture";

    // The first datagram read, sent on, echoed and sent back.
    const std::vector<pcaptest::Packet> packets = pcaptest::Packets(QFile::encodeName(path).toStdString());
    ASSERT_EQ(packets.size(), 4u);
    for (std::uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(packets[i].interfaceId, i) << i;  // from-client, to-remote, from-remote, to-client
        EXPECT_EQ(packets[i].data.substr(28), "first") << i;
    }

    // The next run writes no capture.
    QFile::remove(path);
    Click("start");
    Click("stop");
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(CaptureToFileTest, AFileThatCannotBeWrittenIsToldAndStartIsNotMade) {
    window->CaptureTo(folder.path());
    Click("start");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Capture to file");
    EXPECT_EQ(boxes[0].text, "Can't write the capture " + folder.path() + ": Is a directory");
    EXPECT_EQ(window->Engine().LocalSocket(), -1) << "START was not made";
    EXPECT_TRUE(Entry()->isChecked()) << "the choice stays for the next START";
}

}  // namespace

}  // namespace lagwell
