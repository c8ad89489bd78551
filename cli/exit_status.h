// The exit statuses of lagwell-cli, as scripts rely on them.
#pragma once

constexpr int kExitOk = 0;             // SIGINT, SIGTERM or --duration ended the run with STOP
constexpr int kExitStartFailed = 2;    // START failed
constexpr int kExitCaptureFailed = 3;  // the client capture failed
constexpr int kExitWorkerError = 4;    // a relay error ended the run
constexpr int kExitUsage = 64;         // bad usage; nothing was opened
constexpr int kExitInternal = 70;      // the program could not set up its own means to run
