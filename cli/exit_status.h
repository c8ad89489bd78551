// The exit statuses of lagwell-cli, as scripts rely on them; those above 63
// follow sysexits.h.
#pragma once

namespace lagwell {

constexpr int kExitOk = 0;             // SIGINT, SIGTERM, --duration or a stop command ended the run with STOP
constexpr int kExitStartFailed = 2;    // START failed
constexpr int kExitCaptureFailed = 3;  // the client capture failed
constexpr int kExitWorkerError = 4;    // a relay error ended the run
constexpr int kExitUsage = 64;         // bad usage, a bad --schedule file among it; nothing was opened
constexpr int kExitDataError = 65;     // --plot: a line of the run's file is not a report
constexpr int kExitNoInput = 66;       // the file of --plot, --list or --schedule cannot be read
constexpr int kExitInternal = 70;      // the program could not set up its own means to run
constexpr int kExitCannotCreate = 73;  // --plot: the picture cannot be written; the --capture file neither

}  // namespace lagwell
