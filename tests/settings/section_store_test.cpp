// The settings file: where it lives, what an empty or damaged one gives, how
// sections, keys and numbers are stored, and when a save fails.
#include "settings/section_store.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <climits>
#include <string>

// Found by argument-dependent lookup, so at namespace scope.
static bool operator==(const SectionSettings& a, const SectionSettings& b) {
    return a.localAddress == b.localAddress && a.localPort == b.localPort && a.remoteAddress == b.remoteAddress &&
           a.remotePort == b.remotePort && a.delayMs == b.delayMs && a.drop == b.drop;
}

static void PrintTo(const SectionSettings& s, std::ostream* os) {
    *os << "{" << s.localAddress.toStdString() << ":" << s.localPort << " -> " << s.remoteAddress.toStdString() << ":"
        << s.remotePort << ", delay " << s.delayMs << ", drop " << s.drop << "}";
}

namespace {

// Six values that differ from each other and from the defaults.
SectionSettings Distinct(int seed) {
    SectionSettings s;
    s.localAddress = QStringLiteral("10.0.%1.1").arg(seed);
    s.localPort = 1000 + seed;
    s.remoteAddress = QStringLiteral("10.0.%1.2").arg(seed);
    s.remotePort = 2000 + seed;
    s.delayMs = 3000 + seed;
    s.drop = 4000 + seed;
    return s;
}

// Each test has a settings file of its own, named after the test.
class SectionStoreTest : public ::testing::Test {
protected:
    SectionStoreTest()
        : m_store(QStringLiteral("Lagwell-Tests"),
                  QStringLiteral("SectionStoreTest-") +
                      QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name())) {
        QFile::remove(FilePath());  // left by an earlier run of the same test
    }

    QString FilePath() const { return m_store.FilePath(); }

    QByteArray FileText() const {
        QFile file(FilePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void WriteFile(const QByteArray& text) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(FilePath()).path()));
        QFile file(FilePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    // QSettings keeps a parsed copy of each file it has read and reads the
    // file again only when its size or time changed: a blank line added at
    // the end makes the next read come from the disk.
    void ReadFromDiskNext() {
        QFile file(FilePath());
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("\n");
    }

    SectionStore m_store;
};

TEST_F(SectionStoreTest, FileIsUnderTheConfigFolderByOrganisationAndApplication) {
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    ASSERT_FALSE(config.isEmpty());
    EXPECT_EQ(SectionStore().FilePath(), config + "/Marlpit-Works/lagwell.ini");
    EXPECT_EQ(FilePath(),
              config + "/Lagwell-Tests/SectionStoreTest-FileIsUnderTheConfigFolderByOrganisationAndApplication.ini");
}

TEST_F(SectionStoreTest, EmptyStoreGivesDefaults) {
    const SectionSettings loaded = m_store.Load(QStringLiteral("#1"));
    EXPECT_EQ(loaded.localAddress, "192.168.0.100");
    EXPECT_EQ(loaded.localPort, 12345);
    EXPECT_EQ(loaded.remoteAddress, "192.168.0.100");
    EXPECT_EQ(loaded.remotePort, 20000);
    EXPECT_EQ(loaded.delayMs, 100);
    EXPECT_EQ(loaded.drop, 0);
    EXPECT_FALSE(QFile::exists(FilePath())) << "reading creates no file";
}

// Every section name is a name, never a path: '/' and '\' make no subgroup,
// and a name that looks like another's escaped form stays apart from it.
TEST_F(SectionStoreTest, SectionsAndKeysStayApart) {
    const QString names[] = {
        "#1",        "lab2",
        "two words", "\"quoted\"",
        "a/b",       "a\\b",
        "a%2Fb",     "a%5Cb",
        "a",         "a%",
        "%",         "General",
        "",          "[x]",
        "k=v",       ";note",
        "lab2/",     "/lab2",
        "a/b/c",     "a//b",
        "\\",        QString::fromUtf8("ü日"),
    };
    int seed = 0;
    for (const QString& section : names) ASSERT_TRUE(m_store.Save(section, Distinct(seed++))) << section.toStdString();
    ReadFromDiskNext();
    seed = 0;
    for (const QString& section : names) EXPECT_EQ(m_store.Load(section), Distinct(seed++)) << section.toStdString();
    EXPECT_EQ(m_store.Load(QStringLiteral("a/b/c/d")), SectionSettings()) << "a deeper path is no section";
}

TEST_F(SectionStoreTest, TextsRoundTripThroughTheFile) {
    const QString texts[] = {
        "",
        "127.0.0.1",
        "a, b",
        "@Variant(x)",
        "x=y",
        "; not a comment",
        "\"q\"",
        "  padded  ",
        QString::fromUtf8("ü日😀"),
        "tab\there",
        "line\nbreak",
        "back\\slash",
    };
    for (const QString& text : texts) {
        SectionSettings saved;
        saved.localAddress = text;
        saved.remoteAddress = text + "!";
        ASSERT_TRUE(m_store.Save(QStringLiteral("texts"), saved));
        ReadFromDiskNext();
        EXPECT_EQ(m_store.Load(QStringLiteral("texts")), saved) << text.toStdString();
    }
}

TEST_F(SectionStoreTest, EmptyTextStaysEmpty) {
    SectionSettings saved;
    saved.localAddress.clear();
    saved.remoteAddress.clear();
    ASSERT_TRUE(m_store.Save(QStringLiteral("lab2"), saved));
    ReadFromDiskNext();
    const SectionSettings loaded = m_store.Load(QStringLiteral("lab2"));
    EXPECT_EQ(loaded.localAddress, "") << "an empty text does not bring back the default";
    EXPECT_EQ(loaded.remoteAddress, "");
}

// The file reads as the first release wrote it: the six keys of a section,
// numbers as unsigned 32-bit text.
TEST_F(SectionStoreTest, NumbersAre32BitAndStoredUnsigned) {
    SectionSettings saved;
    saved.localAddress = "192.0.2.1";
    saved.localPort = -1;
    saved.remoteAddress = "";
    saved.remotePort = INT_MIN;
    saved.delayMs = 250;
    saved.drop = 70000;
    ASSERT_TRUE(m_store.Save(QStringLiteral("lab2"), saved));
    EXPECT_EQ(FileText(),
              "[lab2]\n"
              "DelayMS=250\n"
              "Drop1000=70000\n"
              "LocalIP=192.0.2.1\n"
              "LocalPort=4294967295\n"
              "RemoteIP=\n"
              "RemotePort=2147483648\n");
    ReadFromDiskNext();
    EXPECT_EQ(m_store.Load(QStringLiteral("lab2")), saved);
}

// Hand-written values: signed or unsigned text, the low 32 bits; anything
// else is the default.
TEST_F(SectionStoreTest, NumberTextIsReadAsStored) {
    const struct {
        const char* text;
        std::int32_t expected;
    } cases[] = {
        {"-1", -1},
        {"4294967295", -1},
        {"4294967296", 0},
        {"4294967297", 1},
        {" 17 ", 17},
        {"-2147483648", INT_MIN},
        {"2147483648", INT_MIN},
        {"abc", kDefaultDelayMs},
        {"", kDefaultDelayMs},
        {"12abc", kDefaultDelayMs},
        {"1.5", kDefaultDelayMs},
        {"0x10", kDefaultDelayMs},
        {"99999999999999999999", kDefaultDelayMs},
    };
    for (const auto& c : cases) {
        {
            QSettings raw(FilePath(), QSettings::IniFormat);
            raw.setValue("numbers/DelayMS", QString::fromUtf8(c.text));
        }
        ReadFromDiskNext();
        EXPECT_EQ(m_store.Load(QStringLiteral("numbers")).delayMs, c.expected) << c.text;
    }
}

TEST_F(SectionStoreTest, AnUnquotedListReadsBackJoined) {
    WriteFile("[lab2]\nLocalIP=10.0.0.1,10.0.0.2 , 10.0.0.3\nRemoteIP=\"a,b\"\nLocalPort=1,2\n");
    const SectionSettings loaded = m_store.Load(QStringLiteral("lab2"));
    EXPECT_EQ(loaded.localAddress, "10.0.0.1, 10.0.0.2, 10.0.0.3");
    EXPECT_EQ(loaded.remoteAddress, "a,b");
    EXPECT_EQ(loaded.localPort, kDefaultLocalPort) << "a list is no number";
}

TEST_F(SectionStoreTest, JunkFileGivesDefaultsAndIsReplacedWholeByTheNextSave) {
    QByteArray junk;
    QRandomGenerator random(20240611);
    for (int i = 0; i < 8192; ++i) junk.append(static_cast<char>(random.bounded(256)));
    junk.append("\n[lab2\n[[]]\n=\n\"\"\"\\\n@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x12)\n");
    WriteFile(junk);

    EXPECT_EQ(m_store.Load(QStringLiteral("lab2")), SectionSettings());

    const SectionSettings saved = Distinct(3);
    EXPECT_TRUE(m_store.Save(QStringLiteral("lab2"), saved));
    ReadFromDiskNext();
    EXPECT_EQ(m_store.Load(QStringLiteral("lab2")), saved);
    EXPECT_FALSE(FileText().contains(junk.left(64))) << "the junk is gone";
}

TEST_F(SectionStoreTest, WritesOffChangeNothing) {
    m_store.SetWritable(false);
    EXPECT_FALSE(m_store.Save(QStringLiteral("lab2"), Distinct(1)));
    EXPECT_FALSE(QFile::exists(FilePath()));
    EXPECT_EQ(m_store.Load(QStringLiteral("lab2")), SectionSettings());

    m_store.SetWritable(true);
    EXPECT_TRUE(m_store.Save(QStringLiteral("lab2"), Distinct(1)));
    EXPECT_EQ(m_store.Load(QStringLiteral("lab2")), Distinct(1));
}

TEST_F(SectionStoreTest, UnwritableFolderFailsTheSave) {
    // A folder under a regular file cannot be made, whoever runs the test.
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    const QString plainFile = base.filePath("file");
    {
        QFile file(plainFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString configFolder = qEnvironmentVariable("XDG_CONFIG_HOME");
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, plainFile + "/sub");

    const bool saved = m_store.Save(QStringLiteral("lab2"), Distinct(1));
    const SectionSettings loaded = m_store.Load(QStringLiteral("lab2"));

    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, configFolder);
    EXPECT_FALSE(saved);
    EXPECT_EQ(loaded, SectionSettings());
    EXPECT_TRUE(FilePath().startsWith(configFolder + "/")) << "the config folder is restored";
}

}  // namespace
