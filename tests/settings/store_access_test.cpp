// No call of the store stalls a run: a settings path that is not a regular
// file is refused before anything opens it, a lock on the file is waited for
// a bounded time, and each save replaces the file once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "settings/section_store.h"
#include "settings/store_fixture.h"

namespace lagwell {

namespace {

using namespace std::chrono_literals;
using testsupport::Distinct;
using StoreAccessTest = testsupport::StoreTest;

// Well above the store's bound of about a second, well below a stall.
constexpr qint64 kCallLimitMs = 2000;

// Runs a call of the store with a watch on it: should it hang on a FIFO
// after all, the FIFO is opened from here for reading and writing, which
// lets a blocked open go on, and the test fails instead of hanging.
template <typename Result>
Result Watched(const std::function<Result()>& call, const QString& fifo, qint64* elapsedMs) {
    QElapsedTimer clock;
    clock.start();
    std::future<Result> result = std::async(std::launch::async, call);
    if (result.wait_for(5s) != std::future_status::ready) {
        ADD_FAILURE() << "the call blocked on " << fifo.toStdString();
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
    }
    Result value = result.get();
    *elapsedMs = clock.elapsed();
    return value;
}

void SetAge(const QString& path, int seconds) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-seconds), QFileDevice::FileModificationTime));
}

QString KindMessage(const QString& path, const char* kind, const char* done) {
    return QStringLiteral("settings file %1 is %2, not a regular file; nothing was %3").arg(path, kind, done);
}

TEST_F(StoreAccessTest, APathThatIsNotARegularFileIsNeverOpened) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(FilePath()).path()));
    const QString path = FilePath();
    const QString lock = path + ".lock";
    const QString rmlock = lock + ".rmlock";
    const struct {
        const char* what;
        std::function<bool()> make;
        QString fifo;  // what the watch opens should a call hang
        QString loadError;
        QString saveError;  // empty: no save is tried
    } cases[] = {
        {"a FIFO", [&] { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; }, path,
         KindMessage(path, "a FIFO", "read"), KindMessage(path, "a FIFO", "written")},
        {"a folder", [&] { return QDir().mkdir(path); }, QString(), KindMessage(path, "a folder", "read"),
         KindMessage(path, "a folder", "written")},
        // Read only: a save that got through would put a file in place of
        // the device.
        {"a link to a device", [&] { return QFile::link(QStringLiteral("/dev/null"), path); }, QString(),
         KindMessage(path, "a device", "read"), QString()},
        {"a FIFO in place of the lock", [&] { return ::mkfifo(QFile::encodeName(lock).constData(), 0600) == 0; }, lock,
         QString(),
         QStringLiteral("settings lock file %1 is a FIFO, not a regular file; nothing was written").arg(lock)},
        // QLockFile takes "<lock>.rmlock" to remove a stale lock.
        {"a FIFO beside a stale lock",
         [&] {
             QFile stale(lock);
             return stale.open(QIODevice::WriteOnly) &&
                    stale.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime) &&
                    ::mkfifo(QFile::encodeName(rmlock).constData(), 0600) == 0;
         },
         rmlock, QString(),
         QStringLiteral("settings lock file %1 is a FIFO, not a regular file; nothing was written").arg(rmlock)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.make());
        qint64 elapsedMs = 0;
        const SectionValues loaded = Watched<SectionValues>([&] { return m_store.Load("lab2"); }, c.fifo, &elapsedMs);
        EXPECT_EQ(loaded, SectionValues()) << "the defaults";
        EXPECT_EQ(m_store.LastError(), c.loadError.toStdString());
        EXPECT_LT(elapsedMs, kCallLimitMs);
        if (!c.saveError.isEmpty()) {
            const bool saved = Watched<bool>([&] { return m_store.Save("lab2", Distinct(1)); }, c.fifo, &elapsedMs);
            EXPECT_FALSE(saved);
            EXPECT_EQ(m_store.LastError(), c.saveError.toStdString());
            EXPECT_LT(elapsedMs, kCallLimitMs);
            EXPECT_FALSE(QFileInfo(path).isFile()) << "nothing took the place of what was there";
        }
        QDir(path).removeRecursively();
        QFile::remove(path);
        QFile::remove(lock);
        QFile::remove(rmlock);
    }
}

// A process of another program, alive for the test: its id makes a lock
// QLockFile takes for a live one.
class LiveProcess {
public:
    LiveProcess() {
        m_process.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        m_process.waitForStarted(5000);
    }
    ~LiveProcess() {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    qint64 Id() const { return m_process.processId(); }

private:
    QProcess m_process;
};

// A process id nobody has now: that of a process that has ended.
qint64 EndedProcessId() {
    QProcess process;
    process.start(QStringLiteral("true"), {});
    process.waitForFinished(5000);
    return process.processId() > 0 ? process.processId() : 999999;
}

QByteArray LockText(qint64 pid, const char* program) {
    return QByteArray::number(pid) + '\n' + program + '\n' + QSysInfo::machineHostName().toUtf8() + '\n';
}

// What a crash or a hand leaves behind is removed once it is older than a
// moment; a lock that may still be in use holds the save back for about a
// second and ends it with a message. A read never waits for the lock.
TEST_F(StoreAccessTest, ALockIsWaitedForABoundedTime) {
    LiveProcess other;
    ASSERT_GT(other.Id(), 0);
    const struct {
        const char* what;
        QByteArray text;
        int ageSeconds;
        bool saved;
    } cases[] = {
        {"an empty lock, just made", "", 0, false},
        {"an empty lock, left an hour ago", "", 3600, true},
        {"the lock of a live program, just made", LockText(other.Id(), "sleep"), 0, false},
        {"the lock of a live program, an hour old", LockText(other.Id(), "sleep"), 3600, true},
        {"the lock of a process that has ended", LockText(EndedProcessId(), "lagwell"), 0, true},
    };
    const QString lock = FilePath() + ".lock";
    const QString lockedMessage =
        QStringLiteral("settings file %1 is locked by another program (%2); nothing was written").arg(FilePath(), lock);
    const QByteArray stored = "[lab2]\nDelayMS=1\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(stored);
        {
            QFile file(lock);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(c.text);
        }
        if (c.ageSeconds > 0) SetAge(lock, c.ageSeconds);

        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(m_store.Load("lab2").impairments.l2r.delayMs, 1);
        EXPECT_EQ(m_store.LastError(), "");
        EXPECT_LT(clock.elapsed(), 500) << "a read takes no lock";

        clock.restart();
        const bool saved = m_store.Save("lab2", Distinct(1));
        const qint64 saveMs = clock.elapsed();
        EXPECT_EQ(saved, c.saved);
        if (c.saved) {
            EXPECT_EQ(m_store.LastError(), "");
            EXPECT_LT(saveMs, 900);
            EXPECT_FALSE(QFile::exists(lock)) << "the stale lock is gone";
        } else {
            EXPECT_EQ(m_store.LastError(), lockedMessage.toStdString());
            EXPECT_GE(saveMs, 900) << "a writer gets about a second to finish";
            EXPECT_LT(saveMs, kCallLimitMs);
            EXPECT_EQ(FileText(), stored) << "nothing was written";
            EXPECT_TRUE(QFile::exists(lock)) << "a lock that may be in use stays";
        }
        QFile::remove(lock);
    }
}

TEST_F(StoreAccessTest, ALockLetGoWithinTheWaitLetsTheSaveThrough) {
    LiveProcess other;
    WriteFile("");
    const QString lock = FilePath() + ".lock";
    {
        QFile file(lock);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(LockText(other.Id(), "sleep"));
    }
    std::thread release([lock] {
        std::this_thread::sleep_for(300ms);
        QFile::remove(lock);
    });
    QElapsedTimer clock;
    clock.start();
    const bool saved = m_store.Save("lab2", Distinct(1));
    const qint64 saveMs = clock.elapsed();
    release.join();
    EXPECT_TRUE(saved) << m_store.LastError();
    EXPECT_GE(saveMs, 250);
    EXPECT_LT(saveMs, kCallLimitMs);
    EXPECT_EQ(m_store.Load("lab2"), Distinct(1));
}

// A save writes the new file aside and puts it in place whole, once: a
// reader sees the old file or the new one, never a part.
TEST_F(StoreAccessTest, EachSaveReplacesTheFileOnce) {
    const QFileInfo file(FilePath());
    ASSERT_TRUE(QDir().mkpath(file.path()));
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(
        ::inotify_add_watch(watch, QFile::encodeName(file.path()).constData(), IN_CREATE | IN_MOVED_TO | IN_MODIFY), 0);
    // A whole file made or renamed under the file's name, and writes to it
    // in place.
    const auto replacements = [&] {
        int count = 0;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
            for (char* at = buffer; at < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if (event->len > 0 && file.fileName() == QFile::decodeName(event->name)) {
                    EXPECT_FALSE(event->mask & IN_MODIFY) << "the file is never written in place";
                    ++count;
                }
                at += sizeof(inotify_event) + event->len;
            }
        }
        return count;
    };
    for (int seed = 0; seed < 3; ++seed) {
        ASSERT_TRUE(m_store.Save("lab" + std::to_string(seed % 2), Distinct(seed)));
        EXPECT_EQ(replacements(), 1) << "save " << seed;
    }
    ::close(watch);
}

}  // namespace

}  // namespace lagwell
