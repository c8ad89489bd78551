// The settings tests' fixture: a store with a settings file of its own,
// named after the test, in the test program's temporary config folder.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <ostream>

#include "settings/section_store.h"

namespace lagwell {

// Found by argument-dependent lookup, so at namespace scope.
inline bool operator==(const SectionValues& a, const SectionValues& b) {
    return a.localAddress == b.localAddress && a.localPort == b.localPort && a.remoteAddress == b.remoteAddress &&
           a.remotePort == b.remotePort && a.impairments == b.impairments;
}

inline void PrintTo(const SectionValues& s, std::ostream* os) {
    *os << "{" << s.localAddress << ":" << s.localPort << " -> " << s.remoteAddress << ":" << s.remotePort << ", delay "
        << s.impairments.l2r.delayMs << ", drop " << s.impairments.l2r.drop << "}";
}

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace testsupport {

// Six values that differ from each other and from the defaults.
inline SectionValues Distinct(int seed) {
    SectionValues s;
    s.localAddress = "10.0." + std::to_string(seed) + ".1";
    s.localPort = 1000 + seed;
    s.remoteAddress = "10.0." + std::to_string(seed) + ".2";
    s.remotePort = 2000 + seed;
    s.impairments.l2r.delayMs = s.impairments.r2l.delayMs = 3000 + seed;
    s.impairments.l2r.drop = s.impairments.r2l.drop = 4000 + seed;
    return s;
}

class StoreTest : public ::testing::Test {
protected:
    StoreTest()
        : m_store(QStringLiteral("Lagwell-Tests"),
                  QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name()) + u'-' +
                      QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name())) {
        // Left by an earlier run of the same test, whatever it is now.
        QFile::remove(FilePath());
        QDir(FilePath()).removeRecursively();
        QFile::remove(FilePath() + ".lock");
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

}  // namespace testsupport

}  // namespace lagwell
