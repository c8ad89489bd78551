// lagwell-cli --list's two forms: the aligned table and the JSON lines,
// each section with its six values as stored and its pool.
#include "cli/section_list.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <sstream>

namespace lagwell {

namespace {

std::vector<NamedSection> TwoSections() {
    SectionValues lab;
    lab.localAddress = "127.0.0.1";
    lab.localPort = 9000;
    lab.remoteAddress = "127.0.0.1";
    lab.remotePort = 9001;
    lab.impairments.delayMs = 50;
    lab.impairments.drop = 1000;
    SectionValues odd;  // the defaults, but a port as stored beyond 16 bits
    odd.remotePort = 70000;
    return {{QStringLiteral("#1"), SectionValues{}, 1000},
            {QStringLiteral("lab 2"), lab, 25000},
            {QStringLiteral("x"), odd, 1000}};
}

TEST(SectionList, TableAlignsTextLeftAndNumbersRight) {
    EXPECT_EQ(SectionTable(TwoSections()),
              "SECTION  LOCAL                REMOTE               DELAY  DROP   POOL\n"
              "#1       192.168.0.100:12345  192.168.0.100:20000    100     0   1000\n"
              "lab 2    127.0.0.1:9000       127.0.0.1:9001          50  1000  25000\n"
              "x        192.168.0.100:12345  192.168.0.100:70000    100     0   1000\n");
    EXPECT_EQ(SectionTable({}), "SECTION  LOCAL  REMOTE  DELAY  DROP  POOL\n");
}

TEST(SectionList, JsonLinesHoldEachSectionsValues) {
    std::istringstream lines(SectionJsonLines(TwoSections()));
    std::vector<QJsonObject> objects;
    for (std::string line; std::getline(lines, line);) {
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
    EXPECT_EQ(objects[2].value("remote_port").toInteger(), 70000);
    EXPECT_EQ(SectionJsonLines({}), "");
}

}  // namespace

}  // namespace lagwell
