/*
 * Picks by path how a picture's bytes go out: to standard output, straight into what the name
 * leads to, or through a temporary file renamed over it. WritePicture makes that choice and passes
 * on the helper's verdict. PictureReplacesRun is a separate check that writes nothing: it compares
 * the names first, then device and inode.
 */
#include "cli/picture_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sys/file_replacement.h"

namespace lagwell {

namespace {

// Holds SIGINT and SIGTERM off on this thread (the only one of --plot)
// while it lives; one that came meanwhile ends the program on the way out.
class StopSignalsHeldOff {
public:
    StopSignalsHeldOff() {
        sigset_t stop;
        sigemptyset(&stop);
        sigaddset(&stop, SIGINT);
        sigaddset(&stop, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &stop, &m_previous);
    }
    ~StopSignalsHeldOff() { pthread_sigmask(SIG_SETMASK, &m_previous, nullptr); }
    StopSignalsHeldOff(const StopSignalsHeldOff&) = delete;
    StopSignalsHeldOff& operator=(const StopSignalsHeldOff&) = delete;

private:
    // The mask from before, put back as it was, so a signal the caller had already blocked stays
    // blocked.
    sigset_t m_previous;
};

bool WrittenInPlace(const std::string& path) {
    if (path.starts_with("/dev/") || path.starts_with("/proc/")) return true;
    struct stat target {};
    // A name that can't be looked up, such as a new one, gives false and goes to Replace; so does
    // a directory, which rename then refuses.
    return ::stat(path.c_str(), &target) == 0 && !S_ISREG(target.st_mode) && !S_ISDIR(target.st_mode);
}

bool WriteInPlace(const std::string& path, const std::string& data, std::string& why) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    return Closed(fd, WriteAll(fd, data), why);
}

bool Replace(const std::string& path, const std::string& data, std::string& why) {
    // Declared first, so it is destroyed last, after the rename or unlink.
    const StopSignalsHeldOff heldOff;
    std::string temporary;
    const int fd = CreateFileBeside(path, ".lagwell-cli-plot-", temporary);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    // The data is flushed before the rename, so a crash soon after can't leave the name on an
    // unwritten file.
    bool ok = Closed(fd, WriteAll(fd, data) && ::fsync(fd) == 0, why);
    if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) {
        ok = false;
        why = std::strerror(errno);
    }
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

}  // namespace

bool WritePicture(const std::string& path, const std::string& data, std::string& why) {
    if (path == "-") {
        if (WriteAll(STDOUT_FILENO, data)) return true;
        why = std::strerror(errno);
        return false;
    }
    return WrittenInPlace(path) ? WriteInPlace(path, data, why) : Replace(path, data, why);
}

bool PictureReplacesRun(const std::string& runPath, const std::string& path) {
    if (path == "-") return false;
    if (path == runPath) return true;
    struct stat run {};
    struct stat picture {};
    // Standard input has no name to look up, but its descriptor still gives the inode of a file
    // redirected into it.
    const int got = runPath == "-" ? ::fstat(STDIN_FILENO, &run) : ::stat(runPath.c_str(), &run);
    return got == 0 && S_ISREG(run.st_mode) && ::stat(path.c_str(), &picture) == 0 && picture.st_dev == run.st_dev &&
           picture.st_ino == run.st_ino;
}

}  // namespace lagwell
