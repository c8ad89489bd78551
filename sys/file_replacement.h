// The rules by which a file the user names is replaced whole, shared by
// --plot's picture and the packet capture: the new contents go to a
// temporary file in the same folder, which is then renamed over the name.
// So a reader never finds the name half written, a failure leaves the old
// file as it was, and a symbolic link is itself replaced, never the file it
// points to.
//
// The temporary file is created as any new file (0666 less the umask, and a
// folder's default ACL), never through mkstemp's private mode and a umask
// read by setting it, which another thread could see. Every function may be
// called from any thread.
#pragma once

#include <string>
#include <string_view>

namespace lagwell {

// Creates a new file for writing beside path (in its folder: path's text up
// to its last '/'), named prefix followed by six random letters and digits,
// close-on-exec. Its descriptor, with its name in temporary; -1 with errno
// when it cannot be made (ENOENT: no such folder, EACCES, EROFS...).
int CreateFileBeside(const std::string& path, std::string_view prefix, std::string& temporary);

// Writes all of data, retrying partial writes and EINTR; false with errno
// set when it could not.
bool WriteAll(int fd, std::string_view data);

// Closes fd after the writes that ok tells of: false with why (strerror's
// text) when they or the close failed, as a file system may tell of a failed
// write only there. ok false: errno is still that of the failed write.
bool Closed(int fd, bool ok, std::string& why);

}  // namespace lagwell
