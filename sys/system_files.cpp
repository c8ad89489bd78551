// The real System's files read whole before a run: open, fstat, read,
// close.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "sys/system.h"

namespace lagwell {

int System::OpenToRead(const std::string& path) {
    return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

int System::FileKindOf(int fd, FileKind& kind) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) return -1;
    if (S_ISREG(status.st_mode)) {
        kind = FileKind::kRegular;
    } else if (S_ISDIR(status.st_mode)) {
        kind = FileKind::kFolder;
    } else if (S_ISFIFO(status.st_mode)) {
        kind = FileKind::kFifo;
    } else if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) {
        kind = FileKind::kDevice;
    } else if (S_ISSOCK(status.st_mode)) {
        kind = FileKind::kSocket;
    } else {
        kind = FileKind::kOther;
    }
    return 0;
}

long System::ReadFile(int fd, void* buffer, std::size_t length) {
    ssize_t n;
    do {
        n = ::read(fd, buffer, length);
    } while (n < 0 && errno == EINTR);
    return static_cast<long>(n);
}

void System::CloseFile(int fd) { ::close(fd); }

}  // namespace lagwell
