#include "sys/file_replacement.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace lagwell {

namespace {

// Tries enough names that only a folder full of them, or one that is no
// folder, fails.
constexpr int kNameTries = 100;

std::string RandomLetters() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device source;
    std::uniform_int_distribution<std::size_t> pick(0, sizeof(kLetters) - 2);
    std::string letters(6, '\0');
    for (char& letter : letters) letter = kLetters[pick(source)];
    return letters;
}

}  // namespace

int CreateFileBeside(const std::string& path, std::string_view prefix, std::string& temporary) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        temporary = folder + std::string(prefix) + RandomLetters();
        // O_EXCL: a name that exists, a link among them, is never opened.
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t put = ::write(fd, data.data(), data.size());
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return false;
        data.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

bool Closed(int fd, bool ok, std::string& why) {
    if (!ok) why = std::strerror(errno);
    if (::close(fd) != 0 && ok) {
        why = std::strerror(errno);
        return false;
    }
    return ok;
}

}  // namespace lagwell
