// Where --plot puts its picture, whole or not at all.
//
// A file (or a name not yet taken) is replaced: the picture is written to a
// temporary file in the same folder and renamed over the name, so a reader
// never sees half a picture, a failed write leaves the old file as it was,
// and a symbolic link is itself replaced, never the file it points to.
// What is no regular file (a FIFO, a terminal, a device), and every name in
// /dev and /proc (/dev/stdout, /dev/fd/3: a descriptor of this process,
// whatever it leads to), is written in place: it is no file to replace.
//
// SIGINT and SIGTERM are held off while a temporary file exists, so that
// they end the program only once it has been renamed or removed.
#pragma once

#include <string>

namespace lagwell {

// Writes data to path ("-": standard output). False when it could not,
// with why (strerror's text).
bool WritePicture(const std::string& path, const std::string& data, std::string& why);

// Whether writing path would replace the run's file at runPath ("-": standard
// input): the same name, or both name the same regular file (device and
// inode), through links or not.
bool PictureReplacesRun(const std::string& runPath, const std::string& path);

}  // namespace lagwell
