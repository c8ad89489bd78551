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

#include "settings/store_fixture.h"

namespace lagwell {

namespace {

using testsupport::Distinct;
using SectionStoreTest = testsupport::StoreTest;

TEST_F(SectionStoreTest, FileIsUnderTheConfigFolderByOrganisationAndApplication) {
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    ASSERT_FALSE(config.isEmpty());
    EXPECT_EQ(SectionStore().FilePath(), config + "/Marlpit-Works/lagwell.ini");
    EXPECT_EQ(FilePath(),
              config + "/Lagwell-Tests/SectionStoreTest-FileIsUnderTheConfigFolderByOrganisationAndApplication.ini");
    EXPECT_EQ(FilePath(), QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Lagwell-Tests"),
                                    QFileInfo(FilePath()).completeBaseName())
                              .fileName())
        << "the file QSettings names for the same organisation and application";
}

TEST_F(SectionStoreTest, EmptyStoreGivesDefaults) {
    const SectionValues loaded = m_store.Load("#1");
    EXPECT_EQ(loaded.localAddress, "192.168.0.100");
    EXPECT_EQ(loaded.localPort, 12345);
    EXPECT_EQ(loaded.remoteAddress, "192.168.0.100");
    EXPECT_EQ(loaded.remotePort, 20000);
    EXPECT_EQ(loaded.impairments.l2r.delayMs, 100);
    EXPECT_EQ(loaded.impairments.l2r.drop, 0);
    EXPECT_FALSE(QFile::exists(FilePath())) << "reading creates no file";
}

// Every section name is a name, never a path: '/' and '\' make no subgroup,
// a name that looks like another's escaped form stays apart from it, and
// "general" in any case is a section like any other (QSettings writes each
// of them as "[%General]" and reads that back as "General" alone).
TEST_F(SectionStoreTest, SectionsAndKeysStayApart) {
    const std::string names[] = {
        "#1",       "lab2",      "two words", "\"quoted\"",  "a/b",      "a\\b",     "a%2Fb",    "a%5Cb",
        "a",        "a%",        "%",         "General",     "general",  "GENERAL",  "gEnErAl",  "%General",
        "%general", "%47eneral", "%67eneral", "%2547eneral", "General/", "/general", " general", "generals",
        "",         "[x]",       "[General]", "k=v",         ";note",    "lab2/",    "/lab2",    "a/b/c",
        "a//b",     "\\",        "ü日",       "😀",
    };
    int seed = 0;
    for (const std::string& section : names) ASSERT_TRUE(m_store.Save(section, Distinct(seed++))) << section;
    ReadFromDiskNext();
    seed = 0;
    for (const std::string& section : names) EXPECT_EQ(m_store.Load(section), Distinct(seed++)) << section;
    EXPECT_EQ(m_store.Load("a/b/c/d"), SectionValues()) << "a deeper path is no section";
}

// Each section keeps the group the first release wrote for it, so that the
// files in use read as before; only the cases of "general" other than
// "General" have groups of their own now (the first release wrote them all
// as "[%General]").
TEST_F(SectionStoreTest, SectionsAreStoredInTheFirstReleasesGroups) {
    const struct {
        const char* section;
        const char* group;
    } cases[] = {
        {"lab2", "[lab2]"},
        {"#1", "[%231]"},
        {"", "[General]"},
        {"General", "[%General]"},
        {"general", "[%2567eneral]"},
        {"GENERAL", "[%2547ENERAL]"},
        {"a/b", "[a%252Fb]"},
        {"a\\b", "[a%255Cb]"},
        {"a%2Fb", "[a%25252Fb]"},
        {"%General", "[%2525General]"},
    };
    for (const auto& c : cases) {
        QFile::remove(FilePath());
        ASSERT_TRUE(m_store.Save(c.section, Distinct(1))) << c.section;
        EXPECT_TRUE(FileText().startsWith(QByteArray(c.group) + "\nDelayMS=3001\n")) << c.section << " is stored as:\n"
                                                                                     << FileText().constData();
    }
}

// Saves of "General", "general", "#1", "a/b" and "" by the first release.
TEST_F(SectionStoreTest, AFileOfTheFirstReleaseReadsAsBefore) {
    WriteFile(
        "[General]\nDelayMS=5\n\n"
        "[%231]\nDelayMS=1\n\n"
        "[%General]\nDelayMS=2\nDrop1000=7\n\n"
        "[a%252Fb]\nDelayMS=4\n\n"
        "[%General]\nDelayMS=3\n");
    const struct {
        const char* section;
        std::int32_t delay;
    } cases[] = {
        {"General", 3}, {"general", LinkValues{}.delayMs}, {"GENERAL", LinkValues{}.delayMs}, {"#1", 1}, {"a/b", 4},
        {"", 5},
    };
    for (const auto& c : cases) EXPECT_EQ(m_store.Load(c.section).impairments.l2r.delayMs, c.delay) << c.section;
    EXPECT_EQ(m_store.Load("General").impairments.l2r.drop, 7) << "the two groups of \"General\" merge";
}

// What lagwell-cli --list and the bash completion show: every section by
// the name it was saved under, however its group is spelled in the file.
TEST_F(SectionStoreTest, SectionsAreListedByTheirNames) {
    EXPECT_EQ(m_store.Sections(), std::vector<std::string>()) << "no file yet";
    const std::vector<std::string> names = {"#1",    "lab 2",    "General", "general", "GENERAL", "a/b\\c%d",
                                            "a%2Fb", "%General", "%4",      "café",    "日本",    "x%zz"};
    for (int i = 0; i < static_cast<int>(names.size()); ++i)
        ASSERT_TRUE(m_store.Save(names[i], Distinct(i))) << names[i];
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(m_store.Sections(), sorted);
    EXPECT_EQ(m_store.LastError(), "");
    // Each name loads its own values back.
    for (int i = 0; i < static_cast<int>(names.size()); ++i)
        EXPECT_EQ(m_store.Load(names[i]).impairments.l2r.delayMs, 3000 + i) << names[i];
}

TEST_F(SectionStoreTest, AFileOfTheFirstReleaseListsItsSections) {
    WriteFile("[General]\nDelayMS=5\n\n[%231]\nDelayMS=1\n\n[%General]\nDelayMS=2\n\n[a%252Fb]\nDelayMS=4\n");
    EXPECT_EQ(m_store.Sections(), std::vector<std::string>({"#1", "General", "a/b"}));
}

TEST_F(SectionStoreTest, TextsRoundTripThroughTheFile) {
    const std::string texts[] = {
        "",      "127.0.0.1",  "a, b", "@Variant(x)", "x=y",         "; not a comment",
        "\"q\"", "  padded  ", "ü日😀", "tab\there",   "line\nbreak", "back\\slash",
    };
    for (const std::string& text : texts) {
        SectionValues saved;
        saved.localAddress = text;
        saved.remoteAddress = text + "!";
        ASSERT_TRUE(m_store.Save("texts", saved));
        ReadFromDiskNext();
        EXPECT_EQ(m_store.Load("texts"), saved) << text;
    }
}

TEST_F(SectionStoreTest, EmptyTextStaysEmpty) {
    SectionValues saved;
    saved.localAddress.clear();
    saved.remoteAddress.clear();
    ASSERT_TRUE(m_store.Save("lab2", saved));
    ReadFromDiskNext();
    const SectionValues loaded = m_store.Load("lab2");
    EXPECT_EQ(loaded.localAddress, "") << "an empty text does not bring back the default";
    EXPECT_EQ(loaded.remoteAddress, "");
}

// The file reads as the first release wrote it: the six keys of a section,
// delay and drop as unsigned 32-bit text. Ports are their signed number,
// whole (the first release's, 0..INT_MAX, have the same text), so a port
// START refused is refused again after a reload.
TEST_F(SectionStoreTest, NumbersAreStoredAsTheFirstReleaseWroteThem) {
    SectionValues saved;
    saved.localAddress = "192.0.2.1";
    saved.localPort = -1;
    saved.remoteAddress = "";
    saved.remotePort = (std::int64_t{1} << 40) + 9;
    saved.impairments.l2r.delayMs = saved.impairments.r2l.delayMs = 70000;
    saved.impairments.l2r.drop = saved.impairments.r2l.drop = INT_MIN;
    ASSERT_TRUE(m_store.Save("lab2", saved));
    EXPECT_EQ(FileText(),
              "[lab2]\n"
              "DelayMS=70000\n"
              "Drop1000=2147483648\n"
              "LocalIP=192.0.2.1\n"
              "LocalPort=-1\n"
              "RemoteIP=\n"
              "RemotePort=1099511627785\n");
    ReadFromDiskNext();
    EXPECT_EQ(m_store.Load("lab2"), saved);
}

// Hand-written values: signed or unsigned text; the low 32 bits for delay
// and drop, the whole number for a port; anything else is the default.
TEST_F(SectionStoreTest, NumberTextIsReadAsStored) {
    const struct {
        const char* text;
        std::int32_t delay;
        std::int64_t port;
    } cases[] = {
        {"-1", -1, -1},
        {"4294967295", -1, 4294967295},
        {"4294967296", 0, 4294967296},
        {"4294967297", 1, 4294967297},
        {" 17 ", 17, 17},
        {"-2147483648", INT_MIN, INT_MIN},
        {"2147483648", INT_MIN, 2147483648},
        {"-9223372036854775808", 0, LLONG_MIN},
        {"9223372036854775808", 0, LLONG_MAX},
        {"18446744073709551615", -1, LLONG_MAX},
        {"abc", LinkValues{}.delayMs, kDefaultLocalPort},
        {"", LinkValues{}.delayMs, kDefaultLocalPort},
        {"12abc", LinkValues{}.delayMs, kDefaultLocalPort},
        {"1.5", LinkValues{}.delayMs, kDefaultLocalPort},
        {"0x10", LinkValues{}.delayMs, kDefaultLocalPort},
        {"99999999999999999999", LinkValues{}.delayMs, kDefaultLocalPort},
    };
    for (const auto& c : cases) {
        {
            QSettings raw(FilePath(), QSettings::IniFormat);
            raw.setValue("numbers/DelayMS", QString::fromUtf8(c.text));
            raw.setValue("numbers/LocalPort", QString::fromUtf8(c.text));
        }
        ReadFromDiskNext();
        const SectionValues loaded = m_store.Load("numbers");
        EXPECT_EQ(loaded.impairments.l2r.delayMs, c.delay) << c.text;
        EXPECT_EQ(loaded.localPort, c.port) << c.text;
    }
}

// A stored delay or drop the run cannot use as stored is told once a load,
// with its text and the value the run uses, and listed for --list.
TEST_F(SectionStoreTest, StoredValuesARunCannotUseAreTold) {
    const struct {
        const char* line;
        const char* told;  // empty: nothing
    } cases[] = {
        {"DelayMS=abc", "DelayMS is no whole number (\"abc\"), the default 100 is used"},
        {"DelayMS=5000", "DelayMS \"5000\" is out of 0..1000, 1000 is used"},
        {"Drop1000=4294967295", "Drop1000 \"4294967295\" is out of 0..1000, 0 is used"},
        {"DelayMSBack=-3", "DelayMSBack \"-3\" is out of 0..1000, 0 is used"},
        {"DelayMS=1000", ""},
        {"Drop1000=007", ""},
    };
    for (const auto& c : cases) {
        WriteFile(QByteArray("[lab2]\n") + c.line + "\n");
        ReadFromDiskNext();
        m_store.Load("lab2");
        const std::string error = m_store.LastError();
        if (*c.told == '\0') {
            EXPECT_EQ(error, "") << c.line;
            EXPECT_TRUE(m_store.HeldValues().empty()) << c.line;
        } else {
            EXPECT_EQ(error, std::string("settings section lab2: ") + c.told) << c.line;
            ASSERT_EQ(m_store.HeldValues().size(), 1u) << c.line;
            EXPECT_EQ(m_store.HeldValues()[0].stored + "=",
                      std::string(c.line).substr(std::string(c.line).find('=') + 1) + "=");
        }
    }
}

TEST_F(SectionStoreTest, AnUnquotedListReadsBackJoined) {
    WriteFile("[lab2]\nLocalIP=10.0.0.1,10.0.0.2 , 10.0.0.3\nRemoteIP=\"a,b\"\nLocalPort=1,2\n");
    const SectionValues loaded = m_store.Load("lab2");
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

    EXPECT_EQ(m_store.Load("lab2"), SectionValues());

    const SectionValues saved = Distinct(3);
    EXPECT_TRUE(m_store.Save("lab2", saved));
    ReadFromDiskNext();
    EXPECT_EQ(m_store.Load("lab2"), saved);
    EXPECT_FALSE(FileText().contains(junk.left(64))) << "the junk is gone";
}

TEST_F(SectionStoreTest, WritesOffChangeNothing) {
    m_store.SetWritable(false);
    EXPECT_FALSE(m_store.Save("lab2", Distinct(1)));
    EXPECT_EQ(m_store.LastError(), "") << "writes off is no fault";
    EXPECT_FALSE(QFile::exists(FilePath()));
    EXPECT_EQ(m_store.Load("lab2"), SectionValues());

    m_store.SetWritable(true);
    EXPECT_TRUE(m_store.Save("lab2", Distinct(1)));
    EXPECT_EQ(m_store.Load("lab2"), Distinct(1));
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
    const QByteArray configFolder = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(plainFile + "/sub"));
    const QString path = FilePath();

    const bool saved = m_store.Save("lab2", Distinct(1));
    const std::string saveError = m_store.LastError();
    const SectionValues loaded = m_store.Load("lab2");
    const std::string loadError = m_store.LastError();

    qputenv("XDG_CONFIG_HOME", configFolder);
    EXPECT_TRUE(path.startsWith(plainFile + "/sub/"));
    EXPECT_FALSE(saved);
    EXPECT_EQ(saveError,
              "settings folder " + QFileInfo(path).path().toStdString() + " cannot be made; nothing was written");
    EXPECT_EQ(loaded, SectionValues());
    EXPECT_EQ(loadError, "") << "a file that is not there yet is no fault";
    EXPECT_TRUE(FilePath().startsWith(QString::fromLocal8Bit(configFolder) + "/")) << "the config folder is restored";
}

}  // namespace

}  // namespace lagwell
