// The lines lagwell-cli tells on standard error of where its run stands,
// beside the window's boxes: the wait for the client, a START failure in
// plain words, a run that ended before any client came, and the summary of
// each direction after a run that captured one.
#pragma once

#include <string>
#include <vector>

#include "relay/endpoints.h"
#include "relay/figures.h"
#include "relay/steps.h"

namespace lagwell {

// After the box of a run that ended by STOP (a stop command, a signal,
// --duration) before a client was captured.
inline constexpr const char* kNothingCapturedLine =
    "lagwell-cli: the run ended before a client came: nothing was captured";

// After a START that succeeded: "lagwell-cli: waiting for the client on
// 127.0.0.1:9000".
std::string WaitingLine(const RelayEndpoints& endpoints);

// After the box of a START that failed, which stays as the window's: which
// address and port could not be bound or reached, and why, in plain words:
// "lagwell-cli: START could not listen on 192.0.2.1:9000, the local
// address: this machine has no such address". An address from the store
// may hold anything: it is shown with its control characters escaped and
// cut to a line's width.
std::string StartFailureLine(const StepResult& failed, const RelayEndpoints& endpoints);

// One line a direction, from the totals of the run's last report (since
// the capture, or the last reset): the datagrams read and written as the
// report counts them (the capture is written, not read), those dropped by
// each cause, and the loss, dropped in percent of read ("-" when none was
// read): "lagwell-cli: L->R summary: read 999, written 650, dropped 350
// (drop pattern 0, queue 350), loss 35.04 %".
std::vector<std::string> SummaryLines(const Figures& last);

}  // namespace lagwell
