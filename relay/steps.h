// The steps of START and of the client capture, and how an operation that
// can fail tells its outcome.
#pragma once

#include <string>

namespace lagwell {

enum class Step : int {
    // Client capture.
    kCaptureNoFreePacket = 1,
    kCaptureRead = 2,
    kCaptureConnect = 3,
    kCaptureWorkerStart = 4,
    // START.
    kCreateLocalSocket = 11,
    kBindLocal = 14,
    kCreateRemoteSocket = 21,
    kConnectRemote = 22,
    kDone = 999,
};

struct StepResult {
    Step step = Step::kDone;
    std::string text;  // the step's own text, with the error number in it
    int error = 0;     // errno of the failed call; 0 when nothing failed

    bool ok() const { return step == Step::kDone; }
};

// The box text of a failed step: "ERROR on step N !!!\r\n" and the text.
std::string StepFailureMessage(const StepResult& result);

}  // namespace lagwell
