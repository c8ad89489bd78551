/*
 * Looks at the settings file and its lock files with stat, which opens nothing and so cannot block
 * on a FIFO, and words a refusal for the user. The store runs RefuseIfNotRegularFile before it
 * opens the file; a save then runs WaitForWriteLock, which proves that the lock can be had by
 * taking it.
 */
#include "settings/file_guard.h"

#include <sys/stat.h>

#include <QFile>
#include <QLockFile>
#include <chrono>

namespace lagwell {

namespace {

using namespace std::chrono_literals;

constexpr auto kLockWait = 1000ms;
// Longer than the wait, so a lock made as the wait starts is not yet stale by age when it ends;
// one already 1.5 s old becomes so.
constexpr auto kStaleLockAge = 2000ms;

QString NothingDone(StoreAccess access) {
    return access == StoreAccess::kRead ? QStringLiteral("nothing was read") : QStringLiteral("nothing was written");
}

// What the file is, for the message; empty for a regular file or none.
QString KindOfNonRegular(const QString& path) {
    struct stat info {};
    // A failed stat counts as no file, so a missing path or a dangling link passes.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return {};
    switch (info.st_mode & S_IFMT) {
        case S_IFREG:
            return {};
        case S_IFDIR:
            return QStringLiteral("a folder");
        case S_IFIFO:
            return QStringLiteral("a FIFO");
        case S_IFCHR:
        case S_IFBLK:
            return QStringLiteral("a device");
        case S_IFSOCK:
            return QStringLiteral("a socket");
        default:
            return QStringLiteral("a special file");
    }
}

}  // namespace

QString RefuseIfNotRegularFile(const QString& path, StoreAccess access) {
    const QString kind = KindOfNonRegular(path);
    if (kind.isEmpty()) return {};
    // One arg call with three texts replaces in a single pass, so a path that contains "%2" stays
    // as it is.
    return QStringLiteral("settings file %1 is %2, not a regular file; %3").arg(path, kind, NothingDone(access));
}

QString WaitForWriteLock(const QString& path) {
    const QString lockPath = path + QStringLiteral(".lock");
    // QLockFile reads a lock it finds (and the ".rmlock" it takes to remove
    // a stale one) with a blocking open too.
    for (const QString& file : {lockPath, lockPath + QStringLiteral(".rmlock")}) {
        const QString kind = KindOfNonRegular(file);
        if (!kind.isEmpty()) {
            return QStringLiteral("settings lock file %1 is %2, not a regular file; nothing was written")
                .arg(file, kind);
        }
    }
    QLockFile lock(lockPath);
    lock.setStaleLockTime(kStaleLockAge);
    if (lock.tryLock(kLockWait)) {
        lock.unlock();
        return {};
    }
    // This error means the lock is held; others, such as a folder without write permission, get
    // the message below.
    if (lock.error() == QLockFile::LockFailedError) {
        return QStringLiteral("settings file %1 is locked by another program (%2); nothing was written")
            .arg(path, lockPath);
    }
    return QStringLiteral("settings file %1 cannot be locked: %2 cannot be made; nothing was written")
        .arg(path, lockPath);
}

}  // namespace lagwell
