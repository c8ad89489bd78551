/*
 * Maps each run box to a fixed caption or to the caller's.
 */
#include "present/box_captions.h"

namespace lagwell {

const char* BoxCaption(RunBox box, const char* applicationCaption) {
    switch (box) {
        case RunBox::kStartFailed:
            return "START";
        case RunBox::kCaptureFailed:
            return "Init SRT client connection";
        case RunBox::kWorkerFailed:
            return "Lagwell ERROR";
        // No default case, so compiler warnings can point out a RunBox value added without one.
        case RunBox::kLoopStarted:
            break;
    }
    return applicationCaption;
}

}  // namespace lagwell
