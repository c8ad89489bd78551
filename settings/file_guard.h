// Checks made before QSettings touches the settings file, so that no call of
// the store can stall a run. QSettings opens the file with a blocking open
// (a FIFO there holds it for good, a device never ends), and before a write
// it takes "<file>.lock" with a QLockFile that waits until that lock is 30 s
// old, or for as long as a live program holds it.
//
// Each function gives the empty text when the store may go on, else the
// message for the user, which ends with what was not done ("nothing was
// read" or "nothing was written").
#pragma once

#include <QString>

namespace lagwell {

enum class StoreAccess { kRead, kWrite };

// A path that is missing is fine (there is nothing to read yet, or the write
// makes it); anything but a regular file, after symbolic links, is refused.
QString RefuseIfNotRegularFile(const QString& path, StoreAccess access);

// Waits about a second at most for "<file>.lock". QSettings holds that lock
// only for the milliseconds of a write, so one older than two seconds is
// left over (by a crash, or by hand) and is removed. The lock is let go at
// once: QSettings takes it again for its write.
QString WaitForWriteLock(const QString& path);

}  // namespace lagwell
