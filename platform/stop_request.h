// A stop asked for from outside the program (Ctrl+C, a termination request),
// for the headless front end. The handlers only set a flag; the window thread
// polls it between batches of messages.
#pragma once

// Catches SIGINT and SIGTERM from now on.
void InstallStopRequestHandlers();
// True once a stop has been asked for; the signal's number in *signal.
bool StopRequested(int* signal = nullptr);
