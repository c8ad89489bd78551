/*
 * Checks that CWinApp writes profile strings and numbers to an INI file and reads them back, and
 * that missing, junk or unwritable storage yields the caller's defaults. The fixture gives each
 * test its own CWinApp and file path and deletes what an earlier run left there, so a test starts
 * with an empty store. Round trips write first, then call ReadFromDiskNext, then read, so that the
 * file itself is tested and not a copy in memory. One test redirects the QSettings folder, which
 * is shared by the whole process, and has to set it back before it ends.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <climits>
#include <string>

#include "platform/app.h"

namespace {

// Each test has a profile file of its own, named after the test.
class Profile : public ::testing::Test {
protected:
    Profile() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Both names must be set before FilePath() is used, because the path is built from them.
        m_app.SetAppName(FromUtf8(std::string("ProfileTest-") + info->name()));
        m_app.SetRegistryKey(L"Lagwell-Tests");
        QFile::remove(FilePath());  // left by an earlier run of the same test
    }

    // Asks the application each time, so the path follows a later SetRegistryKey.
    QString FilePath() const { return QString::fromStdWString(m_app.GetProfileFilePath().str()); }

    // QSettings keeps a parsed copy of each file it has read and reads the
    // file again only when its size or time changed: a blank line added at
    // the end makes the next read come from the disk.
    void ReadFromDiskNext() {
        QFile file(FilePath());
        // A failed ASSERT leaves only this helper; the calling test goes on with its reads.
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("\n");
    }

    CWinApp m_app;
};

TEST_F(Profile, FileIsUnderTheConfigFolderByCompanyAndApplication) {
    // Needs XDG_CONFIG_HOME to be set; without it the expected path would begin at
    // "/Lagwell-Tests".
    const QString expected = qEnvironmentVariable("XDG_CONFIG_HOME") + "/Lagwell-Tests/ProfileTest-" +
                             "FileIsUnderTheConfigFolderByCompanyAndApplication.ini";
    EXPECT_EQ(FilePath(), expected);

    // With no company name the application name serves as the folder as well, so it appears twice
    // in the path.
    m_app.SetRegistryKey(L"");
    EXPECT_TRUE(
        FilePath().endsWith("/ProfileTest-FileIsUnderTheConfigFolderByCompanyAndApplication/"
                            "ProfileTest-FileIsUnderTheConfigFolderByCompanyAndApplication.ini"))
        << FilePath().toStdString();
}

TEST_F(Profile, EmptyStoreGivesDefaults) {
    EXPECT_EQ(m_app.GetProfileString(L"Settings", L"Address", L"10.0.0.1").str(), L"10.0.0.1");
    EXPECT_TRUE(m_app.GetProfileString(L"Settings", L"Address").IsEmpty());
    EXPECT_EQ(m_app.GetProfileInt(L"Settings", L"Delay", 100), 100u);
    // A negative default comes back as the same 32 bits: -5 becomes 4294967291.
    EXPECT_EQ(m_app.GetProfileInt(L"Settings", L"Delay", -5), static_cast<UINT>(-5));
    EXPECT_FALSE(QFile::exists(FilePath())) << "reading creates no file";
}

TEST_F(Profile, SectionsAndEntriesStayApart) {
    // Picked to clash if names are escaped badly: "a/b", "a\b" and "a%2Fb" must stay three names,
    // and so must "lab2" and "lab2/". Others contain characters that have a meaning in INI files.
    const wchar_t* const names[] = {
        L"#1",      L"lab2", L"two words",    L"\"quoted\"", L"a/b", L"a\\b",  L"a%2Fb", L"a",
        L"General", L"",     L"\u00fc\u65e5", L"[x]",        L"k=v", L";note", L"lab2/",
    };
    for (const wchar_t* section : names) {
        for (const wchar_t* entry : names) {
            // The empty name is tried as a section only, which leaves 15 sections of 14 entries,
            // 210 values.
            if (*entry == L'\0') {
                continue;
            }
            // The value spells out its own place, such as "a/b|a", so a clash shows which pair
            // overwrote it.
            const std::wstring value = std::wstring(section) + L"|" + entry;
            ASSERT_EQ(m_app.WriteProfileString(section, entry, value.c_str()), TRUE);
        }
    }
    // Reading starts only after all the writes, so an entry overwritten by a later one is noticed.
    ReadFromDiskNext();
    for (const wchar_t* section : names) {
        for (const wchar_t* entry : names) {
            if (*entry == L'\0') {
                continue;
            }
            EXPECT_EQ(m_app.GetProfileString(section, entry, L"missing").str(), std::wstring(section) + L"|" + entry);
        }
    }
}

TEST_F(Profile, ValuesRoundTripThroughTheFile) {
    // Texts that an INI file could change on the way: list commas, comment and quote marks, outer
    // spaces, line breaks, and "@Variant(", which QSettings uses for encoded values.
    const wchar_t* const values[] = {
        L"",
        L"127.0.0.1",
        L"a, b",
        L"@Variant(x)",
        L"x=y",
        L"; not a comment",
        L"\"q\"",
        L"  padded  ",
        L"\u00fc\u65e5\U0001F600",
        L"tab\there",
        L"line\nbreak",
        L"back\\slash",
    };
    int index = 0;
    for (const wchar_t* value : values) {
        ASSERT_EQ(m_app.WriteProfileString(L"Values", std::to_wstring(index++).c_str(), value), TRUE);
    }
    ReadFromDiskNext();
    // The entry names are the positions in the list, so counting must start at 0 again to pair
    // each value with its own entry.
    index = 0;
    for (const wchar_t* value : values) {
        EXPECT_EQ(m_app.GetProfileString(L"Values", std::to_wstring(index++).c_str(), L"default").str(),
                  std::wstring(value));
    }
}

TEST_F(Profile, NumbersAre32Bit) {
    ASSERT_EQ(m_app.WriteProfileInt(L"Numbers", L"MinusOne", -1), TRUE);
    ASSERT_EQ(m_app.WriteProfileInt(L"Numbers", L"Lowest", INT_MIN), TRUE);
    ASSERT_EQ(m_app.WriteProfileInt(L"Numbers", L"Delay", 250), TRUE);
    ReadFromDiskNext();
    // Numbers are stored as unsigned decimal text, so -1 can be read back as the string
    // 4294967295.
    EXPECT_EQ(m_app.GetProfileString(L"Numbers", L"MinusOne").str(), L"4294967295");
    EXPECT_EQ(m_app.GetProfileInt(L"Numbers", L"MinusOne", 0), 4294967295u);
    EXPECT_EQ(static_cast<int>(m_app.GetProfileInt(L"Numbers", L"MinusOne", 0)), -1);
    EXPECT_EQ(m_app.GetProfileInt(L"Numbers", L"Lowest", 0), 0x80000000u);
    EXPECT_EQ(m_app.GetProfileInt(L"Numbers", L"Delay", 0), 250u);
}

TEST_F(Profile, NumberTextIsReadAsWindowsWouldStoreIt) {
    // Whole numbers are cut to 32 bits, so 4294967296 (2 to the power 32) gives 0, and outer
    // spaces are ignored. Text that is not entirely a whole number gives the default, 77, and so
    // does the last row, which is too large even for 64 bits.
    const std::pair<const wchar_t*, UINT> cases[] = {
        {L"-1", 0xFFFFFFFFu},
        {L"4294967295", 0xFFFFFFFFu},
        {L"4294967296", 0u},
        {L" 17 ", 17u},
        {L"-2147483648", 0x80000000u},
        {L"abc", 77u},
        {L"", 77u},
        {L"12abc", 77u},
        {L"1.5", 77u},
        {L"99999999999999999999", 77u},
    };
    for (const auto& [text, expected] : cases) {
        ASSERT_EQ(m_app.WriteProfileString(L"Numbers", L"Value", text), TRUE);
        EXPECT_EQ(m_app.GetProfileInt(L"Numbers", L"Value", 77), expected) << ToUtf8(CString(text));
    }
}

TEST_F(Profile, JunkFileGivesDefaultsAndIsReplacedByTheNextWrite) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(FilePath()).path()));
    QByteArray junk;
    // A fixed seed gives the same junk on every run, so a failure can be repeated.
    QRandomGenerator random(20240611);
    for (int i = 0; i < 8192; ++i) {
        junk.append(static_cast<char>(random.bounded(256)));
    }
    junk.append("\n[Settings\n[[]]\n=\n\"\"\"\\\n@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x12)\n");
    {
        // The inner block closes the file, so the junk has reached the disk before the first read.
        QFile file(FilePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(junk);
    }

    EXPECT_EQ(m_app.GetProfileString(L"Settings", L"Address", L"10.0.0.1").str(), L"10.0.0.1");
    EXPECT_EQ(m_app.GetProfileInt(L"Settings", L"Delay", 100), 100u);

    EXPECT_EQ(m_app.WriteProfileInt(L"Settings", L"Delay", 300), TRUE);
    ReadFromDiskNext();
    EXPECT_EQ(m_app.GetProfileInt(L"Settings", L"Delay", 100), 300u);
}

TEST_F(Profile, WritesOffChangeNothing) {
    m_app.SetProfileWritable(false);
    EXPECT_EQ(m_app.WriteProfileString(L"Settings", L"Address", L"127.0.0.1"), FALSE);
    EXPECT_EQ(m_app.WriteProfileInt(L"Settings", L"Delay", 5), FALSE);
    // Refused writes must not even create the file.
    EXPECT_FALSE(QFile::exists(FilePath()));
    EXPECT_EQ(m_app.GetProfileInt(L"Settings", L"Delay", 100), 100u);

    m_app.SetProfileWritable(true);
    EXPECT_EQ(m_app.WriteProfileInt(L"Settings", L"Delay", 5), TRUE);
    EXPECT_EQ(m_app.GetProfileInt(L"Settings", L"Delay", 100), 5u);
}

TEST_F(Profile, UnwritableFolderFailsTheWrite) {
    // A folder under a regular file cannot be made, whoever runs the test.
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    const QString plainFile = base.filePath("file");
    {
        QFile file(plainFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Finds the folder now in use so that it can be restored. Only the name is asked for: a file
    // name of /c/probe/probe.ini loses its last two parts and leaves /c.
    const QString probe = QSettings(QSettings::IniFormat, QSettings::UserScope, "probe", "probe").fileName();
    const QString configFolder = QFileInfo(QFileInfo(probe).path()).path();
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, plainFile + "/sub");

    // The results are kept and checked only after the folder is restored, so no check can leave
    // the test while the path is redirected.
    const BOOL wroteString = m_app.WriteProfileString(L"Settings", L"Address", L"127.0.0.1");
    const BOOL wroteInt = m_app.WriteProfileInt(L"Settings", L"Delay", 5);
    const CString address = m_app.GetProfileString(L"Settings", L"Address", L"default");

    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, configFolder);
    EXPECT_EQ(wroteString, FALSE);
    EXPECT_EQ(wroteInt, FALSE);
    EXPECT_EQ(address.str(), L"default");
    EXPECT_TRUE(FilePath().startsWith(configFolder + "/")) << "the config folder is restored";
}

TEST_F(Profile, EmptyTextStaysEmpty) {
    ASSERT_EQ(m_app.WriteProfileString(L"Settings", L"Password", L""), TRUE);
    // A null value is stored as empty text, so the later read gives "" and not the default.
    ASSERT_EQ(m_app.WriteProfileString(L"Settings", L"Note", nullptr), TRUE);
    ReadFromDiskNext();
    EXPECT_EQ(m_app.GetProfileString(L"Settings", L"Password", L"default").str(), L"");
    EXPECT_EQ(m_app.GetProfileString(L"Settings", L"Note", L"default").str(), L"");
    EXPECT_EQ(m_app.WriteProfileString(L"Settings", nullptr, L"x"), FALSE) << "a value needs a name";
}

}  // namespace
