#include "pcap/capture_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sys/file_replacement.h"

namespace lagwell {

namespace {

constexpr char kNotARegularFile[] = "Not a regular file";

// Why path may not take a capture, or empty when it may: a name that does
// not exist yet, a regular file, or a link to one (or to nothing).
std::string Refusal(const std::string& path) {
    if (path.empty()) return std::strerror(ENOENT);
    if (path.starts_with("/dev/") || path.starts_with("/proc/")) return kNotARegularFile;
    struct stat entry {};
    if (::lstat(path.c_str(), &entry) != 0) return {};
    if (S_ISLNK(entry.st_mode) && ::stat(path.c_str(), &entry) != 0) return {};
    if (S_ISDIR(entry.st_mode)) return std::strerror(EISDIR);
    if (!S_ISREG(entry.st_mode)) return kNotARegularFile;
    return {};
}

}  // namespace

CaptureFile::~CaptureFile() {
    std::string why;
    Close(why);
}

bool CaptureFile::Create(const std::string& path, std::string& why) {
    if (IsOpen()) {
        why = std::strerror(EBUSY);
        return false;
    }
    why = Refusal(path);
    if (!why.empty()) return false;
    m_fd = CreateFileBeside(path, ".lagwell-capture-", m_temporary);
    if (m_fd < 0) {
        why = std::strerror(errno);
        m_temporary.clear();
        return false;
    }
    m_path = path;
    return true;
}

bool CaptureFile::Write(std::string_view data, std::string& why) {
    if (m_system.WriteFile(m_fd, data.data(), data.size()) == 0) return true;
    why = std::strerror(errno);
    return false;
}

bool CaptureFile::Replace(std::string& why) {
    if (m_temporary.empty() || ::rename(m_temporary.c_str(), m_path.c_str()) != 0) {
        why = std::strerror(m_temporary.empty() ? EBADF : errno);
        return false;
    }
    m_temporary.clear();
    return true;
}

bool CaptureFile::Close(std::string& why) {
    if (!IsOpen()) return true;
    const bool ok = Closed(m_fd, true, why);
    m_fd = -1;
    if (!m_temporary.empty()) ::unlink(m_temporary.c_str());
    m_temporary.clear();
    return ok;
}

}  // namespace lagwell
